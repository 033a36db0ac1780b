// Tablet reports as they arrive on the tablet channel: any bytes, some with line errors, perhaps
// more than the receive buffer holds, read line by line through the serial channel of a simulated
// port and split into reports. The only failures are 57 after a line error and 69 after an
// overflow; every report's position is a finite number within the five-digit counts.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "digitize/tablet.h"
#include "serial/receive_buffer.h"
#include "serial/serial_channel.h"
#include "serial/serial_options.h"
#include "serial/serial_port_sim.h"
#include "testing/fake_clock.h"
#include "textio/channels.h"
#include "textio/device.h"
#include "textio/failure.h"
#include "textio/field_reader.h"

namespace {

namespace serial = mapsheet::serial;
namespace textio = mapsheet::textio;

constexpr std::size_t longest_input = 600;
constexpr char line_error_toggle = '\xfe';  // in the input: the following bytes come with (or without) an error
constexpr double largest_position = 99'999 * mapsheet::digitize::tablet_unit_per_count;

mapsheet::testing::FakeClock fake_clock;
std::shared_ptr<serial::SimulatedLine> tablet_line;
serial::SerialChannel* tablet = nullptr;

// The tablet channel, opened at the first input and kept open for the fuzzer's life: opening one
// starts its sending thread, and a thread started and stopped per input costs more than the input.
// Each input starts from a channel with nothing received and no failure pending.
void open_tablet_once() {
  static const bool opened = [] {
    textio::set_device_opener([](std::string_view, std::string_view options, int) -> std::unique_ptr<textio::DeviceLink> {
      tablet_line = std::make_shared<serial::SimulatedLine>(fake_clock);
      tablet_line->set_lines({true, true, true});
      auto channel = std::make_unique<serial::SerialChannel>(serial::make_simulated_port(tablet_line),
                                                             serial::parse_serial_options(options), fake_clock);
      tablet = channel.get();
      return channel;
    });
    textio::open_channel(mapsheet::digitize::tablet_channel, mapsheet::digitize::tablet_device, textio::OpenMode::device);
    return true;
  }();
  (void)opened;
  tablet->discard_input();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > longest_input) return 0;
  open_tablet_once();
  // The first byte's three low bits ask for an overflow (1) or a full buffer (2), or for neither;
  // the rest arrives as it stands, toggles aside.
  const bool overflow = (data[0] & 7) == 1;
  const bool fill = (data[0] & 7) == 2;
  bool line_error = false;
  std::size_t received = 0;
  std::size_t segments = 1;
  std::size_t carriage_returns = 0;
  std::size_t line_feeds = 0;
  std::string segment;
  auto deliver = [&] {
    tablet_line->receive(segment, line_error);
    received += segment.size();
    segment.clear();
  };
  for (std::size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == line_error_toggle) {
      deliver();
      line_error = !line_error;
      ++segments;
    } else {
      segment += c;
      if (c == '\r') ++carriage_returns;
      if (c == '\n') ++line_feeds;
    }
  }
  deliver();
  // Reads enough for every line received (a line longer than a read takes several), a failure for
  // each segment and the overflow, and at least one of the report ends below.
  const std::size_t reads = carriage_returns + received / textio::max_line_length + segments + 2;
  // Then report ends: enough for every read to find its CR, so that none waits for ever (one a
  // read, and one more for each LF received, since a CR just after an LF is kept in the line); or,
  // as the first byte's next bit asks, up to a full buffer (its last slot taken), and one past it
  // for an overflow. Only those two fill the whole buffer: a few thousand characters through it per
  // input, and a read of each, were most of an execution's time.
  // received + reads + line_feeds <= 3 * size + 1: the ends always fit.
  static_assert(3 * longest_input + 1 <= serial::receive_buffer_size, "the reads' report ends fit the buffer");
  const std::size_t room = serial::receive_buffer_size - received;
  line_error = false;
  segment.assign(overflow ? room + 1 : fill ? room : reads + line_feeds, '\r');
  deliver();

  for (std::size_t i = 0; i < reads; ++i) {
    try {
      const mapsheet::digitize::TabletReport report =
          mapsheet::digitize::split_tablet_report(textio::read_line(mapsheet::digitize::tablet_channel));
      if (report.key.size() > 1) std::abort();
      if (!(std::fabs(report.x) <= largest_position) || !(std::fabs(report.y) <= largest_position)) std::abort();
    } catch (const textio::UntrappedFailure& failure) {
      if (failure.code != textio::failure_codes::device_io_error &&
          failure.code != textio::failure_codes::communication_buffer_overflow)
        std::abort();
    }
  }
  return 0;
}
