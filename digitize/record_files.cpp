#include "digitize/record_files.h"

#include "digitize/record_line.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/host_names.h"
#include "textio/text_file_writer.h"

namespace mapsheet::digitize {
namespace {

// A newly created file survives a power cut only once its directory entry is on the disk too.
// Best effort: a file system that cannot sync a directory still has the file's own syncs.
void sync_directory_of(std::string_view name) {
  const textio::ChannelName parsed = textio::parse_channel_name(name);
  textio::sync_directory(textio::drive_directory(parsed.drive));
}

void write_record_file_line(int channel, std::string_view line) {
  textio::put_item(textio::channel(channel), line, true);
}

}  // namespace

RecordFileNames record_file_names(std::string_view base_name) {
  const std::string base(base_name);
  return {base + std::string(point_file_extension), base + std::string(outline_file_extension),
          base + std::string(corner_file_extension)};
}

void open_record_file(int channel, std::string_view name, bool as_new) {
  // A device name would make a record file a port, the printer or the screen, and the digitized
  // lines would be stored nowhere: record files are disk files (with or without a drive letter).
  textio::parse_disk_file_name(name);
  textio::open_channel(channel, name, as_new ? textio::OpenMode::write : textio::OpenMode::append);
  // Hours of an operator's work: no line may wait in a buffer of ours when the run ends abruptly.
  textio::set_write_through(channel, true);
  sync_directory_of(name);
}

void write_point_record(int channel, std::string_view record_line) { write_record_file_line(channel, record_line); }

void write_identifier_line(int channel, std::string_view identifier) {
  // Exactly five characters, as in the point record, so readers can match the two.
  std::string line(identifier.substr(0, record_identifier_columns));
  line.resize(record_identifier_columns, ' ');
  write_record_file_line(channel, line);
}

void write_outline_line(int channel, std::string_view record_line) { write_record_file_line(channel, record_line); }

void write_end_of_data_line(int channel) { write_record_file_line(channel, end_of_data_text); }

void finish_feature(int point_channel, int outline_channel) {
  textio::sync_channel(point_channel);
  textio::sync_channel(outline_channel);
}

}  // namespace mapsheet::digitize
