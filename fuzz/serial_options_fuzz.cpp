// The serial option string (the text after "COM1:" or "COM2:"): settings within their ranges, or
// 64 "Bad file name" and nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "serial/serial_options.h"
#include "textio/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace serial = mapsheet::serial;
  try {
    const serial::SerialSettings settings =
        serial::parse_serial_options(std::string_view(reinterpret_cast<const char*>(data), size));
    if (settings.speed <= 0 || settings.data_bits < 4 || settings.data_bits > 8) std::abort();
    if (settings.stop_bits < 1 || settings.stop_bits > 2) std::abort();
    for (int timeout : {settings.cts_timeout_ms, settings.dsr_timeout_ms, settings.cd_timeout_ms})
      if (timeout < 0 || timeout > serial::max_line_timeout_ms) std::abort();
  } catch (const mapsheet::textio::UntrappedFailure& failure) {
    if (failure.code != mapsheet::textio::failure_codes::bad_file_name) std::abort();
  }
  return 0;
}
