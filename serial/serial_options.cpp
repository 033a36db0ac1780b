/*
 * Turns the option text into SerialSettings, starting from the struct's defaults. The text is
 * first normalised and split at commas; the first four fields are read by position, and those from
 * the fifth on are applied one after another as named options. Data bits and parity are checked
 * against each other once both are known. Whatever does not fit raises the same failure, so a
 * caller gets complete settings or none.
 */
#include "serial/serial_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "textio/failure.h"

namespace mapsheet::serial {
namespace {

// Keep in step with speed_code in the host port, whose default is 300: a speed added only here
// would be accepted but run at 300.
constexpr std::array<int, 10> supported_speeds = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600};
// Five digits are enough for 65535 and keep the value at 99999 or less, so it cannot overflow an
// int. Leading zeros count: "01200" is 1200, "009600" is refused.
constexpr std::size_t max_number_digits = 5;

[[noreturn]] void bad_options() { textio::raise_failure(textio::failure_codes::bad_file_name); }

// A decimal number of one to five digits, or nothing when the text is anything else.
std::optional<int> decimal(std::string_view text) {
  if (text.empty() || text.size() > max_number_digits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The time-out after CS, DS or CD: none given means 0 (not watched).
int line_timeout(std::string_view digits) {
  // "CS" alone turns the watch off, which differs from leaving CS out: then the default of 1000 ms
  // stays.
  if (digits.empty()) return 0;
  std::optional<int> value = decimal(digits);
  if (!value || *value > max_line_timeout_ms) bad_options();
  return *value;
}

// Blanks dropped, letters upper case, split at every comma.
std::vector<std::string> fields_of(std::string_view options) {
  // Starts with one field, so empty text gives one empty field and a trailing comma adds another.
  std::vector<std::string> fields(1);
  for (char c : options) {
    // Blanks go even inside a number: "9 600" reads as 9600.
    if (c == ' ') continue;
    if (c == ',') {
      fields.emplace_back();
      continue;
    }
    fields.back() += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return fields;
}

void apply_option(const std::string& option, SerialSettings& settings) {
  std::string_view name = std::string_view(option).substr(0, 2);
  // The min keeps substr from throwing on an empty or one-letter option; such an option matches no
  // name below and fails as bad options.
  std::string_view rest = std::string_view(option).substr(std::min<std::size_t>(2, option.size()));
  if (name == "RS" && rest.empty()) {
    settings.rts_low = true;
    // RS also clears the CTS time-out, so order matters: "RS,CS65535" ends with 65535,
    // "CS65535,RS" with 0.
    settings.cts_timeout_ms = 0;
  } else if (name == "CS") {
    settings.cts_timeout_ms = line_timeout(rest);
  } else if (name == "DS") {
    settings.dsr_timeout_ms = line_timeout(rest);
  } else if (name == "CD") {
    settings.cd_timeout_ms = line_timeout(rest);
  } else if (name == "LF" && rest.empty()) {
    settings.lf_after_cr = true;
  } else if (name == "PE" && rest.empty()) {
    settings.report_parity_errors = true;
  } else {
    bad_options();
  }
}

}  // namespace

SerialSettings parse_serial_options(std::string_view options) {
  SerialSettings settings;
  std::vector<std::string> fields = fields_of(options);
  // A field that was not written reads as empty, the same as one left blank between commas. The
  // views point into the fields vector, which must not change while they are in use.
  auto field = [&](std::size_t index) -> std::string_view {
    return index < fields.size() ? std::string_view(fields[index]) : std::string_view();
  };

  if (!field(0).empty()) {
    std::optional<int> speed = decimal(field(0));
    if (!speed || std::find(supported_speeds.begin(), supported_speeds.end(), *speed) == supported_speeds.end())
      bad_options();
    settings.speed = *speed;
  }
  // The slow speeds default to two stop bits; an explicit stop-bit field below overrides it.
  if (settings.speed == 75 || settings.speed == 110) settings.stop_bits = 2;

  if (std::string_view parity = field(1); !parity.empty()) {
    if (parity.size() != 1) bad_options();
    switch (parity[0]) {
      case 'N': settings.parity = Parity::none; break;
      case 'E': settings.parity = Parity::even; break;
      case 'O': settings.parity = Parity::odd; break;
      case 'M': settings.parity = Parity::mark; break;
      case 'S': settings.parity = Parity::space; break;
      default: bad_options();
    }
  }
  if (std::string_view data = field(2); !data.empty()) {
    if (data.size() != 1 || data[0] < '4' || data[0] > '8') bad_options();
    settings.data_bits = data[0] - '0';
  }
  if (std::string_view stop = field(3); !stop.empty()) {
    if (stop != "1" && stop != "2") bad_options();
    settings.stop_bits = stop[0] - '0';
  }
  // A parity bit leaves room for at most 7 data bits; without one a word has at least 5.
  bool framing_ok = settings.parity == Parity::none ? settings.data_bits >= 5 : settings.data_bits <= 7;
  // Checked after both fields because either may be a default: "2400,,8" fails, as the default
  // even parity does not go with 8 data bits.
  if (!framing_ok) bad_options();

  // The four leading places must be filled or left blank first: in "9600,N,8,RS" the RS is read as
  // stop bits and fails.
  for (std::size_t i = 4; i < fields.size(); ++i) apply_option(fields[i], settings);
  return settings;
}

}  // namespace mapsheet::serial
