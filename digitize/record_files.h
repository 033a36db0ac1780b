#pragma once
// The point file and outline file of a run: their names and channels, opening them new or for
// appending, and writing their features. A feature's lines reach the disk together once it is
// finished, and each finished feature is passed to stable storage, so a crash, a kill or a power cut
// loses at most the feature in progress; the next run removes what an interrupted write left and
// appends after it.

#include <string>
#include <span>
#include <string_view>

#include "textio/user_facts.h"

namespace mapsheet::digitize {

// Fixed channel numbers of the run (channel 1 is the tablet).
inline constexpr int point_file_channel = 2;
inline constexpr int outline_file_channel = 3;
inline constexpr int corner_file_channel = 4;

using textio::corner_file_extension;
using textio::outline_file_extension;
using textio::point_file_extension;

// The three file names of a base name: the base name exactly as typed, then the extension.
struct RecordFileNames {
  std::string point_file;
  std::string outline_file;
  std::string corner_file;
};

// Forms the names; never fails (a name the disk cannot take fails when it is opened).
RecordFileNames record_file_names(std::string_view base_name);

// Opens a record file on `channel`: as a new, empty file (any old one discarded) when `as_new`,
// otherwise for appending after its last line (a missing file is created empty). The file's
// directory entry is made durable. A device name (LPT1:, COM2:, SCRN: ...) raises 52 "Bad file
// number": record files are disk files. Otherwise fails as open_channel does (52 for a bad name, 55,
// 67, 70, 71, 72).
//
// Appending first removes a tail that an earlier run left torn (killed, out of power or out of
// space in the middle of a feature), so that a feature is in each file whole or not at all: the
// point file is cut back to the end of its last whole line, and the outline file (`outline_file`)
// to the end of its last whole "EOD" line when outline lines or a cut line follow it. Since an
// outline is written before its point record, a torn outline has no point record: nothing finished
// is lost, and a fragment can never stand under the identifier of the feature redone after it.
// The cut is synced, and the printer log says what was removed ("REPAIRED <name>: ..."), then
// shows the removed lines as they stood (control characters as "?").
void open_record_file(int channel, std::string_view name, bool as_new, bool outline_file = false);

// Opens the point file and the outline file of `names` on their channels (point_file_channel,
// outline_file_channel) as open_record_file does, and on appending, once each torn tail is removed,
// also the outline of a feature that a run cut off before its point record: when the outlines,
// paired in order with the point records that name them, leave exactly the last one unpaired, it
// is cut off with the note "REPAIRED <name>: UNFINISHED OUTLINE ..." and its lines on the printer
// log. The point file is locked for as long as it is open (one run writes a sheet at a time):
// when another run holds it, 55 "File already open" with a note naming the sheet, before either
// file is touched. Fails otherwise as open_record_file does.
void open_record_files(const RecordFileNames& names, bool as_new);

// Writes one finished feature, as whole as the host allows: its outline (the identifier line, the
// outline lines and "EOD", when there are outline lines) in one write to the outline file and that
// file synced, then its point record in one write to the point file and that file synced. A kill or
// power cut therefore leaves either the whole feature, or its whole outline without its point
// record (removed by the next append, see open_record_files), or nothing of it. A break that comes
// meanwhile ends the run only once the point record is synced. The identifier line holds exactly
// five characters.
// Fails with 61, 70, 71 or 72 (54 or 52 for a channel that is no record file).
void write_feature_lines(int point_channel, int outline_channel, std::string_view point_record,
                         std::string_view identifier, std::span<const std::string> outline_records);

// The printer-log notes of repairs on opening for appending: "REPAIRED <name>: CUT LAST LINE
// REMOVED", or "REPAIRED <name>: UNFINISHED OUTLINE <identifier> REMOVED (<n> LINES)".
inline constexpr std::string_view repaired_note = "REPAIRED ";
inline constexpr std::string_view cut_line_removed = ": CUT LAST LINE REMOVED";
inline constexpr std::string_view unfinished_outline_removed = ": UNFINISHED OUTLINE ";

}  // namespace mapsheet::digitize
