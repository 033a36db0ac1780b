#pragma once
// The point file and outline file of a run: their names and channels, opening them new or for
// appending, and writing their lines. Every line reaches the operating system as it is written,
// and each finished feature is passed to stable storage, so a crash, a kill or a power cut loses at
// most the feature in progress; the next run appends after the last line that reached the disk.

#include <string>
#include <string_view>

namespace mapsheet::digitize {

// Fixed channel numbers of the run (channel 1 is the tablet).
inline constexpr int point_file_channel = 2;
inline constexpr int outline_file_channel = 3;
inline constexpr int corner_file_channel = 4;

inline constexpr std::string_view point_file_extension = ".PNT";
inline constexpr std::string_view outline_file_extension = ".SAF";
inline constexpr std::string_view corner_file_extension = ".DEF";

// The three file names of a base name: the base name exactly as typed, then the extension.
struct RecordFileNames {
  std::string point_file;
  std::string outline_file;
  std::string corner_file;
};

// Forms the names; never fails (a name the disk cannot take fails when it is opened).
RecordFileNames record_file_names(std::string_view base_name);

// Opens a record file on `channel`: as a new, empty file (any old one discarded) when `as_new`,
// otherwise for appending after its last line (a missing file is created empty). Write-through is
// turned on and the file's directory entry is made durable. A device name (LPT1:, COM2:, SCRN: ...)
// raises 52 "Bad file number": record files are disk files. Otherwise fails as open_channel does
// (52 for a bad name, 55, 67, 70, 71, 72).
void open_record_file(int channel, std::string_view name, bool as_new);

// Writes one point record (a 32-character record line) and its line end. Fails with 61, 54 or 52.
void write_point_record(int channel, std::string_view record_line);
// Writes the identifier line that starts a feature's outline. Fails as write_point_record.
void write_identifier_line(int channel, std::string_view identifier);
// Writes one outline line (a record line with blank identifier columns). Fails as write_point_record.
void write_outline_line(int channel, std::string_view record_line);
// Writes the "EOD" line that ends an outline. Fails as write_point_record.
void write_end_of_data_line(int channel);

// Passes everything written on both record files to stable storage: call once a feature's lines
// are all written, before the next feature starts. Fails with 61 or 72.
void finish_feature(int point_channel, int outline_channel);

}  // namespace mapsheet::digitize
