// The number reader of each kind on any text: a value, or 6 "Overflow" and nothing else;
// try_scan_number agrees with scan_number; and where the number rules and the C library's
// coincide (a plain decimal: optional minus, digits, point, E exponent, nothing else) the value is
// the one strtod, from_chars<float> and from_chars<int> give.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/number_text.h"

namespace {

using mapsheet::textio::NumberScan;
using mapsheet::textio::Value;
using mapsheet::textio::ValueKind;

// The scan, or no value for an overflow; any other failure is a fault.
std::optional<NumberScan> scan_or_overflow(std::string_view text, ValueKind kind) {
  try {
    return mapsheet::textio::scan_number(text, kind);
  } catch (const mapsheet::textio::UntrappedFailure& failure) {
    if (failure.code != mapsheet::textio::failure_codes::overflow) std::abort();
    return std::nullopt;
  }
}

bool is_plain_decimal(std::string_view text, bool whole_only) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (whole_only) return digits > 0 && digits <= 5 && i == text.size();
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0 || digits > 40) return false;
  if (i < text.size() && text[i] == 'E') {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0 || exponent_digits > 3) return false;
  }
  return i == text.size();
}

void compare_with_the_c_library(std::string_view text) {
  if (is_plain_decimal(text, false)) {
    const std::string copy(text);
    const double expected = std::strtod(copy.c_str(), nullptr);
    const auto scanned = scan_or_overflow(text, ValueKind::double_);
    const int kind = std::fpclassify(expected);
    if (kind == FP_NORMAL || kind == FP_ZERO) {
      if (!scanned || std::get<double>(scanned->value) != expected || scanned->length != text.size()) std::abort();
    } else if (kind == FP_INFINITE && scanned) {
      std::abort();
    }
    float expected_single = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected_single);
    const auto single = scan_or_overflow(text, ValueKind::single);
    if (error == std::errc() && end == text.data() + text.size() && std::fpclassify(expected_single) == FP_NORMAL) {
      if (!single || std::get<float>(single->value) != expected_single) std::abort();
    }
  }
  if (is_plain_decimal(text, true)) {
    int expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const auto integer = scan_or_overflow(text, ValueKind::integer);
    const bool fits = expected >= -32768 && expected <= 32767;
    if (fits != integer.has_value()) std::abort();
    if (integer && std::get<std::int16_t>(integer->value) != expected) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (ValueKind kind : {ValueKind::integer, ValueKind::single, ValueKind::double_}) {
    const auto scanned = scan_or_overflow(text, kind);
    const auto tried = mapsheet::textio::try_scan_number(text, kind);
    if (scanned.has_value() != tried.has_value()) std::abort();
    if (scanned && (scanned->value != tried->value || scanned->length != tried->length)) {
      // NaN never comes out of the number rules, so values compare equal to themselves.
      std::abort();
    }
    if (scanned && scanned->length > text.size()) std::abort();
    if (scanned && std::get_if<std::string>(&scanned->value)) std::abort();
  }
  compare_with_the_c_library(text);
  return 0;
}
