// A disk file of any bytes read through a channel: read_fields of every kind, read_line,
// read_one_field, and channel positions, mixed in an order the input picks. Reading on from a
// position taken earlier gives again what was read from it; the only failures are 62 at the end
// and 6 for a number beyond its kind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support.h"
#include "fuzz/memory_files.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace {

namespace textio = mapsheet::textio;
using textio::Value;
using textio::ValueKind;

constexpr int file_channel = 1;
constexpr int most_steps = 64;

// One step's reading, the text of what it gave; false at the end of the file.
bool read_step(unsigned choice, std::string& got) {
  static constexpr ValueKind kinds[] = {ValueKind::integer, ValueKind::single, ValueKind::double_, ValueKind::text};
  try {
    switch (choice % 4) {
      case 0: got = textio::read_line(file_channel); break;
      case 1: {
        const Value value = textio::read_one_field(file_channel, kinds[(choice / 4) % 4]);
        got = std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "#";
        break;
      }
      default: {
        const std::vector<Value> values =
            textio::read_fields(file_channel, {kinds[(choice / 4) % 4], kinds[(choice / 16) % 4], ValueKind::text});
        got = std::get<std::string>(values[2]);
        break;
      }
    }
  } catch (const textio::UntrappedFailure& failure) {
    if (failure.code == textio::failure_codes::input_past_end) return false;
    if (failure.code != textio::failure_codes::overflow) std::abort();
    got = "overflow";
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte seeds the order of the steps, the rest is the file.
  unsigned seed = data[0];
  mapsheet::fuzz::scratch_directory();
  mapsheet::fuzz::use_memory_files();
  mapsheet::fuzz::put_memory_file("FUZZ.TXT", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  textio::open_channel(file_channel, "FUZZ.TXT", textio::OpenMode::read);
  for (int step = 0; step < most_steps; ++step) {
    seed = seed * 1103515245u + 12345u;
    const unsigned choice = seed >> 16;
    const std::uint64_t position = textio::channel_position(file_channel);
    std::string first;
    if (!read_step(choice, first)) break;
    if (choice & 0x100) {  // again from the position before the step: the same text
      textio::seek_channel(file_channel, position);
      std::string again;
      if (!read_step(choice, again) || again != first) std::abort();
    }
  }
  textio::close_all_channels();
  mapsheet::fuzz::release_memory_files();
  return 0;
}
