#pragma once
// The seam between the text layer and serial devices: open_channel hands COM1:/COM2: names to an
// opener that the serial layer registers, and then reads and writes the channel through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace mapsheet::textio {

// How far the bytes written to a device have gone: every byte given to write, and those of them not
// yet sent (in the send queue or the port's own buffer).
struct DeviceCounts {
  std::uint64_t written = 0;
  std::uint64_t unsent = 0;
};

// An open serial device as the text layer sees it.
struct DeviceLink {
  virtual ~DeviceLink() = default;
  // The next received character, waiting while none has arrived (never an end of file).
  // Raises 69 after an overflow, 57 after a line error; a break ends the run.
  virtual char read_char() = 0;
  // Returns one character so that the next read_char gives it again (the field reader's look-ahead).
  virtual void put_back(char c) = 0;
  // Sends the bytes (a line end is passed as CR; the device adds LF when opened with LF).
  // Raises 24 when a watched handshake line stays down for its time-out.
  virtual void write(std::string_view bytes) = 0;
  // Waits for the send queue to empty, then releases the port. Never throws.
  virtual void close() noexcept = 0;
  // The counts so far (for a progress display); a device that keeps none tells zeros.
  virtual DeviceCounts counts() { return {}; }
};

// Opens `port` ("COM1" or "COM2", upper case) with the option text after the colon for channel
// `number`. Raises 64, 68, 55 or 24.
using DeviceOpener = std::function<std::unique_ptr<DeviceLink>(std::string_view port, std::string_view options, int number)>;

// Registers the opener for COM names; without one, opening COM1:/COM2: raises 68.
void set_device_opener(DeviceOpener opener);

}  // namespace mapsheet::textio
