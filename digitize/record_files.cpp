#include "digitize/record_files.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

#include "records/disk_bytes.h"
#include "records/outline_file.h"
#include "records/record_tail.h"
#include "records/record_line.h"
#include "textio/break_watch.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/host_names.h"
#include "textio/text_file_writer.h"

namespace mapsheet::digitize {
namespace {

// A newly created file survives a power cut only once its directory entry is on the disk too.
// Best effort: a file system that cannot sync a directory still has the file's own syncs.
void sync_directory_of(const textio::ChannelName& parsed) {
  textio::sync_directory(textio::drive_directory(parsed.drive));
}

void put_record_line(int channel, std::string_view line) { textio::put_item(textio::channel(channel), line, true); }

// A removed line as the printer log shows it: control characters would act on the printer.
std::string printable(std::string_view line) {
  std::string shown(line);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return shown;
}

// What the printer log says was removed: the unfinished outline (named by its identifier line) or
// the cut line.
std::string removal_note(std::string_view name, const records::TornTail& tail) {
  std::string note = std::string(repaired_note) + std::string(name);
  if (!tail.unfinished_outline) return note + std::string(cut_line_removed);
  const std::size_t lines = tail.removed.size();
  return note + std::string(unfinished_outline_removed) + printable(tail.identifier_line) + " REMOVED (" +
         std::to_string(lines) + (lines == 1 ? " LINE)" : " LINES)");
}

// Cuts the file on `channel` back to where `tail` says the whole part ends, syncs the cut, and notes
// on the printer log what was removed, line by line, so that the operator can redo it.
void cut_and_note(int channel, std::string_view name, const records::TornTail& tail) {
  textio::cut_channel(channel, tail.whole_to);
  textio::sync_channel(channel);
  textio::put_item(textio::printer, removal_note(name, tail), true);
  for (const std::string& line : tail.removed) textio::put_item(textio::printer, printable(line), true);
}

// Removes a torn tail on `channel`, just opened for appending to `name`, and notes on the printer
// log what was removed, line by line, so that the operator can redo it.
void remove_torn_tail(int channel, std::string_view name, const textio::ChannelName& parsed, bool outline_file) {
  std::optional<records::TornTail> tail;
  try {
    records::DiskBytes bytes(textio::host_path(parsed));
    tail = outline_file ? records::torn_outline_tail(bytes) : records::torn_point_tail(bytes);
  } catch (const textio::UntrappedFailure& failure) {
    if (failure.code == textio::failure_codes::file_not_found) return;  // created just now: nothing torn
    throw;
  }
  if (tail) cut_and_note(channel, name, *tail);
}

// A feature is finished once its point record is on the disk: its outline goes first, so a run
// cut off between the two (killed, out of power, out of space) leaves a whole outline that no point
// record names, which would stand before the outline of the feature redone under its identifier.
// It is removed as a torn tail is (records::unfinished_feature says which it is).
void remove_unfinished_feature(const RecordFileNames& names) {
  records::DiskBytes points(textio::host_path(textio::parse_disk_file_name(names.point_file)));
  records::DiskBytes outlines(textio::host_path(textio::parse_disk_file_name(names.outline_file)));
  if (const std::optional<records::TornTail> tail = records::unfinished_feature(points, outlines))
    cut_and_note(outline_file_channel, names.outline_file, *tail);
}

// open_record_file; with `held_note`, the file is locked for the run (open_locked_channel).
void open_record_channel(int channel, std::string_view name, bool as_new, bool outline_file,
                         const std::optional<std::string>& held_note = std::nullopt) {
  // A device name would make a record file a port, the printer or the screen, and the digitized
  // lines would be stored nowhere: record files are disk files (with or without a drive letter).
  const textio::ChannelName parsed = textio::parse_disk_file_name(name);
  const textio::OpenMode mode = as_new ? textio::OpenMode::write : textio::OpenMode::append;
  if (held_note) textio::open_locked_channel(channel, name, mode, *held_note);
  else textio::open_channel(channel, name, mode);
  sync_directory_of(parsed);
  if (!as_new) remove_torn_tail(channel, name, parsed, outline_file);
}

// The note of a sheet that another run is writing: its base name and where its point file is.
std::string sheet_held_note(const RecordFileNames& names) {
  const std::string path = textio::host_path(textio::parse_disk_file_name(names.point_file));
  std::error_code error;
  const std::filesystem::path place = std::filesystem::absolute(path, error);
  const std::string base = names.point_file.substr(0, names.point_file.size() - point_file_extension.size());
  return "sheet " + base + " (" + (error ? path : place.lexically_normal().string()) +
         ") is being written by another digitize run: run again once it has ended";
}

}  // namespace

RecordFileNames record_file_names(std::string_view base_name) {
  const std::string base(base_name);
  return {base + std::string(point_file_extension), base + std::string(outline_file_extension),
          base + std::string(corner_file_extension)};
}

void open_record_file(int channel, std::string_view name, bool as_new, bool outline_file) {
  open_record_channel(channel, name, as_new, outline_file);
}

void open_record_files(const RecordFileNames& names, bool as_new) {
  // The point file's lock keeps a second run off the whole sheet: it is taken before anything of
  // the sheet is touched and held until the point file is closed.
  open_record_channel(point_file_channel, names.point_file, as_new, false, sheet_held_note(names));
  open_record_channel(outline_file_channel, names.outline_file, as_new, true);
  if (!as_new) remove_unfinished_feature(names);
}

void write_feature_lines(int point_channel, int outline_channel, std::string_view point_record,
                         std::string_view identifier, std::span<const std::string> outline_records) {
  // The channels are buffered: the lines gather and leave in one write at the sync. The outline
  // goes first, so a point record never names an outline that is not whole on the disk. A break
  // (Ctrl-C, SIGTERM, SIGHUP) that comes meanwhile waits for the point record, which finishes the
  // feature: the run then ends between features, never between a feature's two files.
  {
    const textio::BreakHold hold;
    if (!outline_records.empty()) {
      put_record_line(outline_channel, records::format_identifier_line(identifier));
      for (const std::string& line : outline_records) put_record_line(outline_channel, line);
      put_record_line(outline_channel, records::end_of_data_text);
      textio::sync_channel(outline_channel);
    }
    put_record_line(point_channel, point_record);
    textio::sync_channel(point_channel);
  }
  textio::check_break();
}

}  // namespace mapsheet::digitize
