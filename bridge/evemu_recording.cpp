#include "bridge/evemu_recording.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace mapsheet::bridge {
namespace {

bool read_hex(std::istream& in, unsigned& value) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(word.c_str(), &end, 16);
  if (*end != '\0' || parsed > 0xffffffffUL) return false;
  value = static_cast<unsigned>(parsed);
  return true;
}

// "sec.usec type code value": type and code in hexadecimal, the value in decimal.
bool read_event(std::istringstream& in, RecordedEvent& recorded) {
  std::string time;
  unsigned type = 0, code = 0;
  long value = 0;
  if (!(in >> time) || !read_hex(in, type) || !read_hex(in, code) || !(in >> value)) return false;
  char* end = nullptr;
  recorded.seconds = std::strtod(time.c_str(), &end);
  constexpr double longest_recording_seconds = 1e9;  // about 30 years: anything beyond is no time
  if (*end != '\0' || !(recorded.seconds >= 0) || recorded.seconds > longest_recording_seconds || type > EV_MAX ||
      code > 0xffff || value < INT32_MIN || value > INT32_MAX)
    return false;
  recorded.event.type = static_cast<__u16>(type);
  recorded.event.code = static_cast<__u16>(code);
  recorded.event.value = static_cast<__s32>(value);
  const double whole = static_cast<double>(static_cast<long>(recorded.seconds));
  recorded.event.input_event_sec = static_cast<long>(whole);
  recorded.event.input_event_usec = static_cast<long>((recorded.seconds - whole) * 1e6 + 0.5);
  return true;
}

}  // namespace

bool is_evemu_header(const std::string& first_line) { return first_line.starts_with("# EVEMU "); }

std::optional<EvemuRecording> read_evemu_recording(std::istream& in, std::string& why) {
  EvemuRecording recording;
  recording.device.reset(libevdev_new());
  libevdev* device = recording.device.get();
  std::map<unsigned, std::vector<unsigned>> masks;  // the B: bytes of each event type, in order
  std::map<unsigned, input_absinfo> axes;
  std::string line;
  int number = 0;
  const auto bad = [&](const std::string& what) {
    why = "line " + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1 && !is_evemu_header(line)) return bad("not an evemu recording (it starts with \"# EVEMU\")");
    const std::size_t comment = line.find('#');
    const std::string content = line.substr(0, comment);
    if (content.find_first_not_of(" \t") == std::string::npos) continue;
    if (content.size() < 2 || content[1] != ':') return bad("not a recording line: " + line);
    std::istringstream fields(content.substr(2));
    switch (content[0]) {
      case 'N': {
        const std::size_t start = content.find_first_not_of(' ', 2);
        libevdev_set_name(device, start == std::string::npos ? "" : content.c_str() + start);
        break;
      }
      case 'I': {
        unsigned bus = 0, vendor = 0, product = 0, version = 0;
        if (!read_hex(fields, bus) || !read_hex(fields, vendor) || !read_hex(fields, product) ||
            !read_hex(fields, version))
          return bad("I: needs bus, vendor, product and version in hexadecimal");
        libevdev_set_id_bustype(device, static_cast<int>(bus));
        libevdev_set_id_vendor(device, static_cast<int>(vendor));
        libevdev_set_id_product(device, static_cast<int>(product));
        libevdev_set_id_version(device, static_cast<int>(version));
        break;
      }
      case 'P':
      case 'L':
      case 'S':
        break;  // properties and LED and switch states do not matter to a tablet's reports
      case 'B': {
        unsigned type = 0, byte = 0;
        if (!read_hex(fields, type) || type > EV_MAX) return bad("B: needs an event type in hexadecimal");
        std::vector<unsigned>& mask = masks[type];
        while (read_hex(fields, byte)) {
          if (byte > 0xff) return bad("B: mask bytes are two hexadecimal digits");
          mask.push_back(byte);
        }
        break;
      }
      case 'A': {
        unsigned code = 0;
        input_absinfo info{};
        if (!read_hex(fields, code) || code > ABS_MAX || !(fields >> info.minimum >> info.maximum >> info.fuzz >> info.flat))
          return bad("A: needs an axis code and its minimum, maximum, fuzz and flat");
        if (!(fields >> info.resolution)) info.resolution = 0;  // recordings before evemu 1.2 have none
        axes[code] = info;
        break;
      }
      case 'E': {
        RecordedEvent recorded;
        if (!read_event(fields, recorded)) return bad("E: needs a time, type, code and value: " + line);
        recording.events.push_back(recorded);
        break;
      }
      default:
        return bad("not a recording line: " + line);
    }
  }
  if (number == 0) {
    why = "empty: not an evemu recording";
    return std::nullopt;
  }
  for (const auto& [type, mask] : masks) {
    if (type != EV_KEY && type != EV_ABS && type != EV_REL) continue;  // nothing else matters to reports
    for (std::size_t byte = 0; byte < mask.size(); ++byte)
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(mask[byte] & (1u << bit))) continue;
        const unsigned code = static_cast<unsigned>(byte * 8 + bit);
        const auto axis = axes.find(code);
        const void* data = type == EV_ABS && axis != axes.end() ? &axis->second : nullptr;
        if (type == EV_ABS && !data) continue;  // an axis without its A: line has no range
        libevdev_enable_event_code(device, type, code, data);
      }
  }
  return recording;
}

}  // namespace mapsheet::bridge
