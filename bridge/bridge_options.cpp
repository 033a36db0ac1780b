#include "bridge/bridge_options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace mapsheet::bridge {
namespace {

std::optional<long> whole_number(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> positive_number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value > 0) || value > 1e9) return std::nullopt;
  return value;
}

// \s a space, \t a tab, \\ a backslash; anything else stands for itself.
std::optional<std::string> separator_text(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    if (text[i] == 's') out += ' ';
    else if (text[i] == 't') out += '\t';
    else if (text[i] == '\\') out += '\\';
    else return std::nullopt;
  }
  if (out.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace

std::optional<BridgeOptions> parse_bridge_options(const tools::ToolArguments& arguments, std::string& why) {
  BridgeOptions options;
  int roads = 0;
  // Layout settings wait until --format is known, whichever order they come in.
  std::vector<std::function<void(SerialLayout&)>> layout_changes;
  bool layout_settings = false;
  std::optional<std::string> format;
  const auto fail = [&](const std::string& what) {
    why = what;
    return std::nullopt;
  };

  for (const tools::GivenOption& given : arguments.options) {
    const std::string arg(given.name);
    const std::string value(given.value);
    const auto bad = [&] { return fail("bad " + arg + " value: " + value); };
    if (arg == "--no-grab") {
      options.grab = false;
    } else if (arg == "--evdev" || arg == "--serial" || arg == "--replay") {
      ++roads;
      options.road = arg == "--evdev" ? Road::evdev : arg == "--serial" ? Road::serial : Road::replay;
      options.source = value;
    } else if (arg == "--link") {
      options.link = value;
    } else if (arg == "--resolution") {
      const auto number = positive_number(value);
      if (!number) return bad();
      options.units_per_mm = number;
    } else if (arg == "--button") {
      if (!add_button(options.buttons, value)) return bad();
    } else if (arg == "--format") {
      if (!layout_named(value)) return fail("no --format " + value + " (formats: " + std::string(layout_names()) + ")");
      format = value;
    } else if (arg == "--speed") {
      const auto speed = whole_number(value);
      if (!speed || !is_line_speed(*speed)) return bad();
      options.line.speed = *speed;
    } else if (arg == "--parity") {
      if (value != "N" && value != "E" && value != "O") return bad();
      options.line.parity = value[0];
    } else if (arg == "--bits") {
      if (value != "7" && value != "8") return bad();
      options.line.data_bits = value[0] - '0';
    } else if (arg == "--stop-bits") {
      if (value != "1" && value != "2") return bad();
      options.line.stop_bits = value[0] - '0';
    } else if (arg == "--hold-gap") {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 60) return bad();
      options.hold_gap_seconds = seconds;
    } else if (arg == "--order") {
      const auto order = parse_field_order(value);
      if (!order) return bad();
      layout_changes.push_back([order](SerialLayout& layout) { layout.order = *order; });
    } else if (arg == "--separator") {
      const auto separator = separator_text(value);
      if (!separator) return bad();
      layout_changes.push_back([separator](SerialLayout& layout) { layout.separator = *separator; });
    } else if (arg == "--line-end") {
      static const std::map<std::string, LineEnd> ends{{"cr", LineEnd::cr}, {"lf", LineEnd::lf}, {"crlf", LineEnd::lf}};
      const auto end = ends.find(value);
      if (end == ends.end()) return bad();
      layout_changes.push_back([end = end->second](SerialLayout& layout) { layout.line_end = end; });
    } else if (arg == "--count-width") {
      const auto width = whole_number(value);
      if (!width || *width < 1 || *width > 9) return bad();
      layout_changes.push_back([width](SerialLayout& layout) { layout.count_width = static_cast<int>(*width); });
    } else if (arg == "--units-per-inch") {
      const auto units = positive_number(value);
      if (!units) return bad();
      layout_changes.push_back([units](SerialLayout& layout) { layout.units_per_inch = *units; });
    } else if (arg == "--key") {
      SerialLayout probe;
      if (!add_key_code(probe, value)) return bad();
      layout_changes.push_back([value](SerialLayout& layout) { add_key_code(layout, value); });
    }
    if (arg == "--order" || arg == "--separator" || arg == "--line-end" || arg == "--count-width" ||
        arg == "--units-per-inch" || arg == "--key")
      layout_settings = true;
  }

  if (!arguments.operands.empty()) return fail("unexpected argument: " + std::string(arguments.operands.front()));
  if (roads == 0) return fail("no tablet given: --evdev DEVICE, --serial DEVICE or --replay RECORDING");
  if (roads > 1) return fail("give one of --evdev, --serial and --replay");
  if (options.road == Road::serial && !format)
    return fail("--serial needs --format (" + std::string(layout_names()) + ")");
  if (layout_settings && !format) return fail("the layout settings need --format (fields, or a preset to change)");
  if (format) {
    options.layout = layout_named(*format);
    for (const auto& change : layout_changes) change(*options.layout);
    if (options.layout->separator.empty() && options.layout->count_width < 1)
      return fail("a layout without separators needs --count-width");
  }
  return options;
}

}  // namespace mapsheet::bridge
