#include "digitize/record_files.h"

#include <optional>
#include <string>

#include "records/outline_file.h"
#include "records/record_line.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/host_names.h"
#include "textio/text_file_reader.h"
#include "textio/text_file_writer.h"

namespace mapsheet::digitize {
namespace {

// A newly created file survives a power cut only once its directory entry is on the disk too.
// Best effort: a file system that cannot sync a directory still has the file's own syncs.
void sync_directory_of(const textio::ChannelName& parsed) {
  textio::sync_directory(textio::drive_directory(parsed.drive));
}

void put_record_line(int channel, std::string_view line) { textio::put_item(textio::channel(channel), line, true); }

// What a reader finds at the end of a record file's text, as an interrupted write leaves it.
struct TornTail {
  bool cut_line = false;      // the last line has no line end
  bool ends_after_cr = false;  // ... and is cut between its CR and LF
  bool open_outline = false;  // lines after the last "EOD" (outline files only)
};

// The first characters of a line as the field reader takes it: leading blanks and tabs dropped.
std::string_view field_start(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{} : line.substr(first);
}

// Reads the whole text of the file (what every reader sees: up to the end mark, NULs skipped).
TornTail examine_tail(const std::string& path, bool outline_file) {
  textio::TextFileReader reader = textio::open_text_reader(path);
  TornTail tail;
  std::string line;
  bool after_cr = false;
  bool any_text = false;
  bool outline_open = false;
  for (std::optional<char> c = textio::next_text_char(reader); c; c = textio::next_text_char(reader)) {
    any_text = true;
    if (*c == '\r') {
      if (!field_start(line).empty()) outline_open = !records::is_end_of_data(field_start(line));
      line.clear();
      after_cr = true;
      continue;
    }
    if (*c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = false;
    line += *c;
  }
  tail.cut_line = any_text && !line.empty();
  if (tail.cut_line && !field_start(line).empty()) outline_open = !records::is_end_of_data(field_start(line));
  // A text ending in CR alone lost its LF: the readers end the line at the CR already.
  tail.ends_after_cr = after_cr;
  tail.open_outline = outline_file && outline_open;
  return tail;
}

void note_repair(std::string_view name, std::string_view what) {
  textio::put_item(textio::printer, std::string(repaired_note) + std::string(name) + std::string(what), true);
}

// Repairs a torn tail on `channel`, just opened for appending to `name`.
void repair_torn_tail(int channel, std::string_view name, const textio::ChannelName& parsed, bool outline_file) {
  const std::string path = textio::host_path(parsed);
  TornTail tail;
  try {
    tail = examine_tail(path, outline_file);
  } catch (const textio::UntrappedFailure& failure) {
    if (failure.code == textio::failure_codes::file_not_found) return;  // created just now: nothing torn
    throw;
  }
  if (!tail.cut_line && !tail.ends_after_cr && !tail.open_outline) return;
  if (tail.ends_after_cr) textio::put_item(textio::channel(channel), "\n");
  if (tail.cut_line) textio::end_line(textio::channel(channel));
  if (tail.open_outline) put_record_line(channel, records::end_of_data_text);
  textio::sync_channel(channel);
  if (tail.cut_line || tail.ends_after_cr) note_repair(name, cut_line_repair);
  if (tail.open_outline) note_repair(name, open_outline_repair);
}

}  // namespace

RecordFileNames record_file_names(std::string_view base_name) {
  const std::string base(base_name);
  return {base + std::string(point_file_extension), base + std::string(outline_file_extension),
          base + std::string(corner_file_extension)};
}

void open_record_file(int channel, std::string_view name, bool as_new, bool outline_file) {
  // A device name would make a record file a port, the printer or the screen, and the digitized
  // lines would be stored nowhere: record files are disk files (with or without a drive letter).
  const textio::ChannelName parsed = textio::parse_disk_file_name(name);
  textio::open_channel(channel, name, as_new ? textio::OpenMode::write : textio::OpenMode::append);
  sync_directory_of(parsed);
  if (!as_new) repair_torn_tail(channel, name, parsed, outline_file);
}

void write_feature_lines(int point_channel, int outline_channel, std::string_view point_record,
                         std::string_view identifier, std::span<const std::string> outline_records) {
  // The channels are buffered: the lines gather and leave in one write at the sync. The outline
  // goes first, so a point record never names an outline that is not whole on the disk.
  if (!outline_records.empty()) {
    put_record_line(outline_channel, records::format_identifier_line(identifier));
    for (const std::string& line : outline_records) put_record_line(outline_channel, line);
    put_record_line(outline_channel, records::end_of_data_text);
    textio::sync_channel(outline_channel);
  }
  put_record_line(point_channel, point_record);
  textio::sync_channel(point_channel);
}

}  // namespace mapsheet::digitize
