#pragma once
// The character sources the field and line readers (field_reader.h) take a channel's input from:
// a disk file, a serial device, the keyboard.

#include <optional>

#include "textio/channel_table.h"
#include "textio/field_reader.h"

namespace mapsheet::textio {

// A disk channel open for reading; its look-ahead character is kept with the channel, which also
// tells where that character stands in the file. In a file of LF line ends each LF reads as CR.
struct DiskSource final : CharSource {
  explicit DiskSource(Channel& channel) : channel(channel) {}
  std::optional<char> next() override;
  void put_back(char c) override;
  bool is_serial() const override { return false; }
  // The reader's buffer in place, while no look-ahead character is held.
  std::string_view buffered() const override;
  void take_buffered(std::size_t count) override;
  Channel& channel;
};

// A COM1:/COM2: channel.
struct DeviceSource final : CharSource {
  explicit DeviceSource(DeviceLink& link) : link(link) {}
  std::optional<char> next() override { return link.read_char(); }
  void put_back(char c) override { link.put_back(c); }
  bool is_serial() const override { return true; }
  DeviceLink& link;
};

// KYBD: standard input through the console's one reader (terminal.h), so that what the console's
// prompts and KYBD: read is never lost to the other; an Enter (LF, CR or CR LF) reads as CR. Like a
// serial device it leaves nothing after a CR to look ahead at, so a read never waits for a key after
// Enter. The end of the input is the end of the file (62); a break ends the run.
struct KeyboardSource final : CharSource {
  explicit KeyboardSource(Channel& channel) : channel(channel) {}
  std::optional<char> next() override;
  void put_back(char c) override { channel.put_back = c; }
  bool is_serial() const override { return true; }
  Channel& channel;
};

}  // namespace mapsheet::textio
