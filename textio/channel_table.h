#pragma once
// The run's channels as the channel operations (channels.cpp) and the readers' character sources
// (channel_sources.cpp) share them: what each open number is attached to, and the printer ports.
// Inside the text layer only; the text layer is used from one thread only.

#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "textio/device.h"
#include "textio/failure.h"
#include "textio/printer.h"
#include "textio/text_file_reader.h"
#include "textio/text_file_writer.h"

namespace mapsheet::textio {

inline constexpr int first_channel = 1;
inline constexpr int last_channel = 127;
inline constexpr int printer_ports = 3;

enum class ChannelKind { disk_read, disk_write, device, printer, screen, keyboard };

struct Channel {
  ChannelKind kind = ChannelKind::disk_read;
  std::optional<TextFileReader> reader;
  std::optional<TextFileWriter> writer;
  std::unique_ptr<DeviceLink> link;
  int printer_port = 0;            // 0 to 2 for LPT1 to LPT3
  std::optional<char> put_back;    // the readers' look-ahead on disk files and the keyboard
  off_t put_back_offset = 0;       // where a disk file's look-ahead character stands
  // A replacement (OpenMode::replace): the file it replaces and the temporary file written instead.
  std::string replaced_path;
  std::string temporary_path;
};

struct ChannelTable {
  std::array<std::unique_ptr<Channel>, last_channel + 1> numbered;
  std::array<PrinterPort, printer_ports> printers;
  ChannelTable();
  // A program that leaves without closing its channels (exit() past run_program) still gets its
  // buffered lines and end marks on disk.
  ~ChannelTable();
};

// Inline, as every read and write of a field or line looks its channel up.
// The run's channels.
inline ChannelTable& channel_table() {
  static ChannelTable channels;
  return channels;
}
// True for a channel number from 1 to 127.
inline bool channel_in_range(int number) { return number >= first_channel && number <= last_channel; }
// The channel open under `number`; raises 52 when the number is out of range or not open.
inline Channel& open_numbered(int number) {
  ChannelTable& channels = channel_table();
  if (!channel_in_range(number) || !channels.numbered[number]) raise_failure(failure_codes::bad_file_number);
  return *channels.numbered[number];
}

}  // namespace mapsheet::textio
