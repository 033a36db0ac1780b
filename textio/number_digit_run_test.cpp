// The digit run against the general number reader: every run it reads must give the very double
// the general scan and std::from_chars give, and everything else must be left to the scan.

#include "textio/number_digit_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "textio/number_text.h"

namespace mapsheet::textio {
namespace {

std::optional<double> digit_run(std::string_view text) {
  double value = 0;
  if (!read_digit_run(text.data(), text.data() + text.size(), value)) return std::nullopt;
  return value;
}

// The general scan itself: an exponent keeps the text off every fast road.
double general_reader(std::string_view text) { return parse_double(std::string(text) + "E0"); }

// The correctly rounded double of the text with its blanks taken out (a leading zero added for
// a text that starts with its point).
double from_chars_reader(std::string_view text) {
  std::string digits = "0";
  for (const char c : text)
    if (c != ' ') digits += c;
  double value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// Bit for bit, so that a zero of the other sign would be caught too.
void expect_same_as_the_general_reader(std::string_view text) {
  SCOPED_TRACE(std::string("text \"") + std::string(text) + "\"");
  const std::optional<double> value = digit_run(text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(general_reader(text)));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(from_chars_reader(text)));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(parse_double(text)));
}

TEST(read_digit_run, gives_the_general_readers_double_for_record_columns_and_edge_cases) {
  const char* const texts[] = {
      // Column forms: whole degrees and minutes, seconds with thousandths.
      "0", "00", "000", "38", "077", "59", "00.000", "59.999", "23.891", "05.471", "60.000",
      // Leading, inner and trailing blanks, as the scan skips them.
      " 5", "  5", " 38", "5 ", " 5 ", "3 8", " 9.999", "59. 999", "59 .999", ".5  ",
      // Fraction digits up to the column width and beyond it.
      ".1", ".12", ".123", ".1234", ".12345", ".123456", "0.0001", "00.001", "5.", "0.",
      // Decimal-to-binary rounding that is easy to get wrong.
      "0.1", "0.2", "0.3", "0.7", "1.005", "2.675", "9.995", "0.0005", "59.9995", "4.35", "8.589973",
      // The longest runs: 15 digits.
      "999999999999999", "9007199254740.99", ".123456789012345", "0.00000000000001", "123456789.012345"};
  for (const char* text : texts) expect_same_as_the_general_reader(text);
}

TEST(read_digit_run, leaves_everything_else_to_the_general_scan) {
  const char* const texts[] = {"",   " ",    ".",     " . ",   "-5",    "+5",    "1e5",  "1D2",  "1.2.3",
                               "5\t", "\t5", "5\n",   "12,5",  "5N",    "&H10",  "0x10", "1234567890123456",
                               "00000000000000001", "12345678901234567"};
  for (const char* text : texts) {
    SCOPED_TRACE(std::string("text \"") + text + "\"");
    EXPECT_FALSE(digit_run(text).has_value());
  }
}

TEST(read_digit_run, agrees_with_the_general_reader_on_random_runs) {
  std::mt19937_64 random(20240517);
  std::uniform_int_distribution<int> length_of(1, 16);
  std::uniform_int_distribution<int> character_of(0, 13);  // ten digits, blank, point (twice more digits)
  int read = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const int length = length_of(random);
    bool has_point = false;
    for (int k = 0; k < length; ++k) {
      const int pick = character_of(random);
      if (pick == 10) {
        text += ' ';
      } else if (pick == 11 && !has_point) {
        text += '.';
        has_point = true;
      } else {
        text += static_cast<char>('0' + pick % 10);
      }
    }
    if (!digit_run(text)) continue;
    ++read;
    expect_same_as_the_general_reader(text);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(read, 100000);  // the draw gives mostly readable runs: the comparison is not vacuous
}

TEST(read_digit_run, agrees_with_the_general_reader_on_every_seconds_column) {
  // Every seconds field a record can hold, "00.000" to "59.999", and the same with a blank for a
  // leading zero.
  for (int whole = 0; whole < 60; ++whole) {
    for (int thousandths = 0; thousandths < 1000; ++thousandths) {
      char text[16];
      std::snprintf(text, sizeof text, "%02d.%03d", whole, thousandths);
      expect_same_as_the_general_reader(text);
      if (text[0] == '0') {
        text[0] = ' ';
        expect_same_as_the_general_reader(text);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace mapsheet::textio
