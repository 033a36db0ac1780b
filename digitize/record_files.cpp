#include "digitize/record_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// What an interrupted write left at the end of a record file's text, and where the whole part ends.
struct TornTail {
  std::uint64_t whole_to = 0;        // file offset after the last line that stays
  std::vector<std::string> removed;  // the lines after it, as they stand (the last one maybe cut)
  bool cut_line = false;             // the last line has no line end
  bool unfinished_outline = false;   // outline lines after the last "EOD" (outline files only)
};

// The first characters of a line as the field reader takes it: leading blanks and tabs dropped.
std::string_view field_start(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{} : line.substr(first);
}

// The first of the lines that holds more than blanks, as the field reader takes it; empty if none.
std::string_view first_filled_line(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (!field_start(line).empty()) return field_start(line);
  return {};
}

// Reads the whole text of the file (what every reader sees: up to the end mark, NULs skipped). A
// line is whole once its line end is all there: CR LF (LF alone in a file that holds no CR, one
// written elsewhere). In an outline file only what ends with a whole "EOD" line stays, since the
// lines of an outline without one are no outline a reader can use.
TornTail examine_tail(const std::string& path, bool outline_file) {
  textio::TextFileReader reader = textio::open_text_reader(path);
  const char line_end = reader.line_feed_ends ? '\n' : '\r';
  TornTail tail;
  std::string line;
  bool after_cr = false;  // the line has its CR, its LF has not come yet
  const auto end_line = [&](std::uint64_t end) {
    if (!outline_file || records::is_end_of_data(field_start(line))) {
      tail.whole_to = end;
      tail.removed.clear();
    } else {
      tail.removed.push_back(line);
    }
    line.clear();
  };
  for (std::optional<char> c = textio::next_text_char(reader); c; c = textio::next_text_char(reader)) {
    if (after_cr) {
      after_cr = false;
      if (*c == '\n') {
        end_line(static_cast<std::uint64_t>(textio::text_position(reader)));
        continue;
      }
      // A CR without its LF inside the text: the readers end the line there all the same.
      end_line(static_cast<std::uint64_t>(textio::text_position(reader) - 1));
    }
    if (*c == line_end) {
      if (line_end == '\n') end_line(static_cast<std::uint64_t>(textio::text_position(reader)));
      else after_cr = true;
      continue;
    }
    line += *c;
  }
  tail.cut_line = after_cr || !line.empty();
  if (tail.cut_line) tail.removed.push_back(line);
  tail.unfinished_outline = outline_file && !first_filled_line(tail.removed).empty();
  return tail;
}

// A removed line as the printer log shows it: control characters would act on the printer.
std::string printable(std::string_view line) {
  std::string shown(line);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return shown;
}

// What the printer log says was removed: the unfinished outline (named by its identifier line) or
// the cut line.
std::string removal_note(std::string_view name, const TornTail& tail) {
  std::string note = std::string(repaired_note) + std::string(name);
  if (!tail.unfinished_outline) return note + std::string(cut_line_removed);
  const std::string_view identifier = first_filled_line(tail.removed);
  const std::size_t lines = tail.removed.size();
  return note + std::string(unfinished_outline_removed) + printable(identifier) + " REMOVED (" +
         std::to_string(lines) + (lines == 1 ? " LINE)" : " LINES)");
}

// Removes a torn tail on `channel`, just opened for appending to `name`, and notes on the printer
// log what was removed, line by line, so that the operator can redo it.
void remove_torn_tail(int channel, std::string_view name, const textio::ChannelName& parsed, bool outline_file) {
  const std::string path = textio::host_path(parsed);
  TornTail tail;
  try {
    tail = examine_tail(path, outline_file);
  } catch (const textio::UntrappedFailure& failure) {
    if (failure.code == textio::failure_codes::file_not_found) return;  // created just now: nothing torn
    throw;
  }
  if (!tail.cut_line && !tail.unfinished_outline) return;
  textio::cut_channel(channel, tail.whole_to);
  textio::sync_channel(channel);
  textio::put_item(textio::printer, removal_note(name, tail), true);
  for (const std::string& line : tail.removed) textio::put_item(textio::printer, printable(line), true);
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
  if (!as_new) remove_torn_tail(channel, name, parsed, outline_file);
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
