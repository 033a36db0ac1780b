#include "digitize/record_files.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

#include "records/outline_file.h"
#include "records/record_line.h"
#include "textio/break_watch.h"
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

// Calls `take(line, end)` for each whole line of the file's text (what every reader sees: up to
// the end mark, NULs skipped), `end` being the file offset after its line end. A line is whole once
// its line end is all there: CR LF (LF alone in a file that holds no CR, one written elsewhere).
// Returns the last line when it has no line end (cut), none otherwise.
template <typename Take>
std::optional<std::string> each_line(const std::string& path, Take take) {
  textio::TextFileReader reader = textio::open_text_reader(path);
  const char line_end = reader.line_feed_ends ? '\n' : '\r';
  std::string line;
  bool after_cr = false;  // the line has its CR, its LF has not come yet
  const auto end_line = [&](off_t end) {
    take(std::string_view(line), static_cast<std::uint64_t>(end));
    line.clear();
  };
  for (std::optional<char> c = textio::next_text_char(reader); c; c = textio::next_text_char(reader)) {
    if (after_cr) {
      after_cr = false;
      if (*c == '\n') {
        end_line(textio::text_position(reader));
        continue;
      }
      // A CR without its LF inside the text: the readers end the line there all the same.
      end_line(textio::text_position(reader) - 1);
    }
    if (*c == line_end) {
      if (line_end == '\n') end_line(textio::text_position(reader));
      else after_cr = true;
      continue;
    }
    line += *c;
  }
  if (after_cr || !line.empty()) return line;
  return std::nullopt;
}

// Reads the whole text of the file. In an outline file only what ends with a whole "EOD" line
// stays, since the lines of an outline without one are no outline a reader can use.
TornTail examine_tail(const std::string& path, bool outline_file) {
  TornTail tail;
  const std::optional<std::string> cut = each_line(path, [&](std::string_view line, std::uint64_t end) {
    if (!outline_file || records::is_end_of_data(field_start(line))) {
      tail.whole_to = end;
      tail.removed.clear();
    } else {
      tail.removed.emplace_back(line);
    }
  });
  tail.cut_line = cut.has_value();
  if (cut) tail.removed.push_back(*cut);
  tail.unfinished_outline = outline_file && !first_filled_line(tail.removed).empty();
  return tail;
}

// The identifier a record line or an identifier line stands for, as readers match the two: its
// first five characters after leading blanks, trailing blanks dropped.
std::string_view identifier_key(std::string_view line) {
  std::string_view key = records::identifier_of(field_start(line));
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  return key;
}

// One outline of an outline file whose text ends with a whole "EOD" line (a torn tail removed).
struct OutlineSpan {
  std::string identifier;
  std::uint64_t start = 0;         // file offset of its identifier line
  std::vector<std::string> lines;  // its lines, the identifier line and "EOD" included
};

std::vector<OutlineSpan> outline_spans(const std::string& path) {
  std::vector<OutlineSpan> outlines;
  bool open = false;
  std::uint64_t line_start = 0;
  each_line(path, [&](std::string_view line, std::uint64_t end) {
    const std::string_view field = field_start(line);
    // A stray "EOD" where an identifier line belongs opens no outline (readers leave it out).
    if (!open && !field.empty() && !records::is_end_of_data(field)) {
      outlines.push_back({std::string(identifier_key(line)), line_start, {}});
      open = true;
    }
    if (open) {
      outlines.back().lines.emplace_back(line);
      if (outlines.back().lines.size() > 1 && records::is_end_of_data(field)) open = false;
    }
    line_start = end;
  });
  return outlines;
}

// The identifiers of the point file's records, in order.
std::vector<std::string> point_identifiers(const std::string& path) {
  std::vector<std::string> identifiers;
  each_line(path, [&](std::string_view line, std::uint64_t) {
    if (!field_start(line).empty()) identifiers.emplace_back(identifier_key(line));
  });
  return identifiers;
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

// Cuts the file on `channel` back to where `tail` says the whole part ends, syncs the cut, and notes
// on the printer log what was removed, line by line, so that the operator can redo it.
void cut_and_note(int channel, std::string_view name, const TornTail& tail) {
  textio::cut_channel(channel, tail.whole_to);
  textio::sync_channel(channel);
  textio::put_item(textio::printer, removal_note(name, tail), true);
  for (const std::string& line : tail.removed) textio::put_item(textio::printer, printable(line), true);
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
  cut_and_note(channel, name, tail);
}

// A feature is finished once its point record is on the disk: its outline goes first, so a run
// cut off between the two (killed, out of power, out of space) leaves a whole outline that no point
// record names, which would stand before the outline of the feature redone under its identifier.
// The outlines pair with the point records in capture order, as the GIS driver pairs them: a
// record takes the next outline when that names it. When exactly the last outline is left
// unpaired it is that unfinished feature, and it is removed as a torn tail is; anything else
// unpaired was not left by a cut-off run of this writer and stays as it is.
void remove_unfinished_feature(const RecordFileNames& names) {
  const std::string outline_path = textio::host_path(textio::parse_disk_file_name(names.outline_file));
  const std::vector<OutlineSpan> outlines = outline_spans(outline_path);
  if (outlines.empty()) return;
  std::size_t paired = 0;
  for (const std::string& identifier : point_identifiers(textio::host_path(textio::parse_disk_file_name(names.point_file))))
    if (paired < outlines.size() && outlines[paired].identifier == identifier) ++paired;
  if (paired + 1 != outlines.size()) return;
  TornTail tail;
  tail.whole_to = outlines.back().start;
  tail.removed = outlines.back().lines;
  tail.unfinished_outline = true;
  cut_and_note(outline_file_channel, names.outline_file, tail);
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
