/*
 * Pins down how numbers become text and how text becomes numbers, mostly through tables of inputs
 * with the exact characters or values expected. The writing tests hold number_text,
 * write_number_text and append_number_text to one format; the scanning tests pass each row to
 * expect_scan, which also checks the raising scan when a row overflows. The parse functions are
 * checked directly and then fed the writer's own output. Two rounding rules meet here: written
 * digits and scanned 16-bit integers round halves away from zero, while text scanned as a float or
 * double rounds an exact half to even.
 */
#include "textio/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::textio {
namespace {

namespace fc = failure_codes;

using mapsheet::testing::failure_of;

TEST(number_text, integers_have_a_sign_position_and_no_leading_zeros) {
  // Every 16-bit value, in all three forms, against the standard digits: the writer picks its
  // path by digit count, so each boundary (9/10, 99/100, ...) is crossed.
  std::string line = "X";
  // Exactly the room for "-32768", with no terminator: the strings built below are bounded by what
  // write_number_text returns, not by a zero byte.
  char text[6];
  // The counter is an int because a std::int16_t could never exceed 32767 to end the loop, and
  // std::abs(-32768) needs a type that holds 32768.
  for (int value = -32768; value <= 32767; ++value) {
    const auto integer = static_cast<std::int16_t>(value);
    const std::string expected = (value < 0 ? "-" : " ") + std::to_string(std::abs(value));
    // ASSERT ends the test at the first wrong value; EXPECT could report tens of thousands of
    // failures from this loop.
    ASSERT_EQ(number_text(integer), expected);
    ASSERT_EQ(std::string(text, write_number_text(text, integer)), expected);
    // Cuts the line back to "X", so each append starts behind existing text and must leave it in
    // place.
    line.resize(1);
    append_number_text(line, integer);
    ASSERT_EQ(line, "X" + expected);
  }
}

// Seven digits also bound the plain layout: 9999999 is written out, but 10000000 needs an eighth
// place and becomes 1E+07. Below one, .0000001 fits in seven decimals while 0.00000015 needs eight
// and becomes 1.5E-07. Negative zero gets the blank of a positive number, and no zero is written
// before a leading point.
TEST(number_text, singles_round_to_seven_digits_of_their_own_value) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1234567.0f, " 1234567"},
      {12.5f, " 12.5"},
      {0.25f, " .25"},
      {-0.5f, "-.5"},
      {0.1f, " .1"},
      {0.2f, " .2"},
      {0.0000001f, " .0000001"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {0.00000015f, " 1.5E-07"},
      {0.00000001f, " 1E-08"},
      {9999999.0f, " 9999999"},
      {45.5f, " 45.5"},
      {-93.25f, "-93.25"},
      // Exact ties at the eighth digit round away from zero, not to the even digit.
      {4194304.5f, " 4194305"},
      {-4194304.5f, "-4194305"},
      {16777205.0f, " 1.677721E+07"},
      {16777215.0f, " 1.677722E+07"},
      {FLT_MAX, " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {1.701411E+38f, " 1.701411E+38"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

// The digits come from the exact binary value, not from the shortest text that reads back: 9.3 is
// stored as 9.30000000000000071..., so its sixteenth digit rounds up to give 9.300000000000001.
// The plain layout reaches sixteen places on either side of the point, so 1e-16 is written out and
// 1e-17 becomes 1D-17. The exponent letter is D here and E for singles.
TEST(number_text, doubles_round_to_sixteen_digits_of_their_own_value) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {0.1, " .1"},
      {45.5, " 45.5"},
      {-93.25, "-93.25"},
      {static_cast<double>(0.2f), " .2000000029802322"},
      {9.3, " 9.300000000000001"},
      {38.5, " 38.5"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {1.5e-20, " 1.5D-20"},
      {0.0012345678, " .0012345678"},
      {1e15, " 1000000000000000"},
      {1234567890123456.0, " 1234567890123456"},
      {1e16, " 1D+16"},
      {1e-16, " .0000000000000001"},
      {1e-17, " 1D-17"},
      {-1.25e-5, "-.0000125"},
      {0.3861021600832838, " .3861021600832838"},
      {2251799813685248.5, " 2251799813685249"},  // an exact tie at the seventeenth digit
      {-2251799813685248.5, "-2251799813685249"},
      {1e100, " 1D+100"},
      {DBL_MAX, " 1.797693134862316D+308"},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
      {1.701411e38, " 1.701411D+38"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(number_text, append_form_adds_the_same_text) {
  std::string line = "X";
  append_number_text(line, std::int16_t{-7});
  append_number_text(line, 12345678.0f);
  append_number_text(line, 1.5e-20);
  // No separator is added between items; the blanks seen here are the sign positions of the two
  // positive numbers.
  EXPECT_EQ(line, "X-7 1.234568E+07 1.5D-20");
  // The longest texts fill the stated room exactly or less.
  char text[number_text_room];
  // This text takes 23 characters: the sign, sixteen digits, the point and the five of "D+308".
  EXPECT_EQ(std::string(text, write_number_text(text, -DBL_MAX)), "-1.797693134862316D+308");
  EXPECT_EQ(std::string(text, write_number_text(text, -0.1234567890123457)), "-.1234567890123457");
  EXPECT_EQ(std::string(text, write_number_text(text, -1e-16 * 1.234567890123456)), "-1.234567890123456D-16");
  EXPECT_EQ(std::string(text, write_number_text(text, -FLT_MIN)), "-1.175494E-38");
  EXPECT_EQ(std::string(text, write_number_text(text, std::int16_t{-32768})), "-32768");
}

// An infinity of either sign counts as an overflow, while a NaN is refused as an illegal argument,
// so the two must stay distinguishable to a caller.
TEST(number_text, values_without_a_number_fail) {
  EXPECT_EQ(failure_of([] { number_text(std::numeric_limits<double>::infinity()); }), fc::overflow);
  EXPECT_EQ(failure_of([] { number_text(-std::numeric_limits<float>::infinity()); }), fc::overflow);
  EXPECT_EQ(failure_of([] { number_text(std::nan("")); }), fc::illegal_function_call);
}

// Expected result of a scan: the value (or an overflow) and the characters taken.
struct ScanCase {
  const char* text;
  ValueKind kind;
  double value;  // compared after conversion to the kind
  // Blanks and a type mark count as taken: "12 # ," gives 5, stopping in front of the comma.
  std::size_t length;
  // When set, value and length are ignored, since a failed scan yields neither.
  bool overflow = false;
};

// Runs one table row. The ASSERT returns only from this helper, so a row that fails to scan does
// not keep the caller's loop from trying the rest.
void expect_scan(const ScanCase& c) {
  const std::string label = std::string("\"") + c.text + "\"";
  const auto scan = try_scan_number(c.text, c.kind);
  if (c.overflow) {
    EXPECT_FALSE(scan.has_value()) << label;
    // The same overflow must come out both ways: an empty result from try_scan_number and a raised
    // failure from scan_number.
    EXPECT_EQ(failure_of([&] { scan_number(c.text, c.kind); }), fc::overflow) << label;
    return;
  }
  ASSERT_TRUE(scan.has_value()) << label;
  EXPECT_EQ(scan->length, c.length) << label;
  // The typed std::get throws when the scan holds another type, so each branch checks the kind of
  // the result along with its value.
  switch (c.kind) {
    case ValueKind::integer:
      EXPECT_EQ(std::get<std::int16_t>(scan->value), static_cast<std::int16_t>(c.value)) << label;
      break;
    case ValueKind::single:
      // The expected double is narrowed here, so a row for a single should give a value a float
      // holds exactly, such as 0.1f; otherwise the test would add a rounding of its own.
      EXPECT_EQ(std::get<float>(scan->value), static_cast<float>(c.value)) << label;
      break;
    default:
      EXPECT_EQ(std::get<double>(scan->value), c.value) << label;
  }
}

constexpr ValueKind I = ValueKind::integer;
constexpr ValueKind S = ValueKind::single;
constexpr ValueKind D = ValueKind::double_;

// Blanks may stand anywhere, even inside a number: " 1 2.5" is 12.5 with all 6 characters taken.
// An incomplete number still takes what it has, so "1E+" is 1 with length 3, but "E5" takes
// nothing because no digit came first. A type mark is consumed without changing the requested
// kind. In the long runs, ':' and '/' are the neighbours of the digits in ASCII, and \xb9 is '9'
// with its high bit set, so a careless digit test over several bytes would accept them.
TEST(scan_number, decimal_text_with_blanks_signs_points_and_exponents) {
  const ScanCase cases[] = {
      {" 1 2.5", D, 12.5, 6},
      {"\t1\n2", D, 12, 4},
      {"1.5D3", D, 1500, 5},
      {"1.5d3", D, 1500, 5},
      {"1.5e+3", D, 1500, 6},
      {"15E-1", D, 1.5, 5},
      {"1 E - 2", D, 0.01, 7},
      {"12X", D, 12, 2},
      {"", D, 0, 0},
      {"   ", D, 0, 3},
      {"X", D, 0, 0},
      {"-", D, 0, 1},
      {".", D, 0, 1},
      {"+5", D, 5, 2},
      {"- 5", D, -5, 3},
      {"  -12.5  ,3", D, -12.5, 9},
      {"1.2.3", D, 1.2, 3},
      {".25", D, 0.25, 3},
      {"1E", D, 1, 2},
      {"1E+", D, 1, 3},
      {"E5", D, 0, 0},
      {"12%", D, 12, 3},
      {"12 # ,", D, 12, 5},
      {"7!", S, 7, 2},
      {"0.1", D, 0.1, 3},
      {"0.1", S, 0.1f, 3},
      {"45.123456", S, 45.123456f, 9},
      {"-93.25", S, -93.25f, 6},
      {"000000000000000000000000001", D, 1, 27},
      {"123456789012345678901234567890", D, 123456789012345678901234567890.0, 30},
      {"0E99999999999", D, 0, 13},
      // Long digit runs, read eight at a time where they are whole: a non-digit, a blank or the
      // end inside the eight must stop or pass exactly where it stands.
      {"1234567890:12", D, 1234567890, 10},
      {"123456789/", D, 123456789, 9},
      {"1234567\xb9", D, 1234567, 7},
      {"1.23456789 012345", D, 1.23456789012345, 17},
      {"98.76543210987654", D, 98.76543210987654, 17},
      {"9007199254740993", D, 9007199254740992.0, 16},
      {"12345678901234567890123", D, 1.2345678901234568e22, 23},
      // Long texts written as std::from_chars reads them, or not quite: a D exponent after a blank,
      // an exponent letter without digits, all 17 digits of a shortest text.
      // Short runs of digits and one point, the record fields: "." alone and 16 digits are not.
      {"23.500", D, 23.5, 6},
      {" 077", D, 77, 4},
      {"5.", D, 5, 2},
      {"123456789012.345", D, 123456789012.345, 16},
      {"1234567890123456", D, 1234567890123456.0, 16},
      {"12345678.5 D2", D, 1234567850, 13},
      {"98765432.125E", D, 98765432.125, 13},
      {"38.123456789012345", D, 38.123456789012345, 18},
      {"-4.1234567890123457", S, -4.1234567890123457f, 19},
  };
  for (const auto& c : cases) expect_scan(c);
}

// The digits form a 16-bit pattern that is read as signed before any conversion: &H8000 is 32768 -
// 65536 = -32768, and &HFFFF is -1 even when a double is asked for. Without an H the digits are
// octal, so "&8" takes only the ampersand. A minus applies afterwards: octal 33260 is 14000,
// giving -14000. Leading zeros are harmless; only a value above 16 bits overflows.
TEST(scan_number, ampersand_forms_give_16_bit_patterns) {
  const ScanCase cases[] = {
      {"&H1F", I, 31, 4},
      {"&h1f", I, 31, 4},
      {"&H1F", D, 31, 4},
      {"&O17", I, 15, 4},
      {"&17", I, 15, 3},
      {"& H 1 F%", I, 31, 8},
      {"&H", I, 0, 2},
      {"&", I, 0, 1},
      {"&8", I, 0, 1},
      {"&H7FFF", I, 32767, 6},
      {"&H8000", I, -32768, 6},
      {"&HFFFF", I, -1, 6},
      {"&HFFFF", D, -1, 6},
      {"&O177777", S, -1, 8},
      {"&O100000", I, -32768, 8},
      {"- &O33260", I, -14000, 9},
      {"&H0000000FFFF", I, -1, 13},
      {"&H10000", I, 0, 0, true},
      {"&O200000", I, 0, 0, true},
  };
  for (const auto& c : cases) expect_scan(c);
}

// The range is tested after rounding, so -32768.4 still fits while -32768.5 would become -32769
// and overflows. A tiny value such as 1E-400 is simply 0. The exponent 99999999999 exceeds 32 bits
// and must still end in an overflow, not wrap round to a small number.
TEST(scan_number, integers_round_halves_away_from_zero_within_16_bits) {
  const ScanCase cases[] = {
      {"2.5", I, 3, 3},
      {"-2.5", I, -3, 4},
      {"2.4999", I, 2, 6},
      {"0.5", I, 1, 3},
      {"0.49", I, 0, 4},
      {".05", I, 0, 3},
      {"1E3", I, 1000, 3},
      {"1E-400", I, 0, 6},
      {"32767", I, 32767, 5},
      {"32767.4999999999999999999", I, 32767, 25},  // exact: no trip through a double
      {"-32768.4", I, -32768, 8},
      {"40000", I, 0, 0, true},
      {"32767.5", I, 0, 0, true},
      {"-32768.5", I, 0, 0, true},
      {"1E99999999999", I, 0, 0, true},
  };
  for (const auto& c : cases) expect_scan(c);
}

// Results too small for the kind become zero without a failure, whereas too large ones overflow.
// The limit is applied after rounding: 3.4028235E38 rounds to FLT_MAX, but 3.4028236E38 lies past
// the midpoint to the next power of two.
TEST(scan_number, floating_kinds_round_correctly_to_their_own_precision) {
  // This is exactly 1 + 2^-53, the midpoint between 1 and the next double.
  const std::string halfway_above_one = "1.00000000000000011102230246251565404236316680908203125";
  const ScanCase cases[] = {
      // Just below and above the half between two singles; a trip through a double would land
      // on the half itself and round to even.
      {"1.000000178813934326171874", S, 1.00000011920928955078125, 26},
      {"1.000000178813934326171876", S, 1.0000002384185791015625, 26},
      {"3.4028235E38", S, FLT_MAX, 12},
      {"1.701411E+38", S, 1.701411E+38f, 12},
      {"1E-50", S, 0, 5},
      {"-1E-50", S, 0, 6},
      {"1E-40", S, 1E-40f, 5},
      {"1.7976931348623157E308", D, DBL_MAX, 22},
      {"1E-400", D, 0, 6},
      {"2.4703282292062328E-324", D, std::numeric_limits<double>::denorm_min(), 23},
      {"3.4028236E38", S, 0, 0, true},
      {"1E39", S, 0, 0, true},
      {"-1E39", S, 0, 0, true},
      {"1E309", D, 0, 0, true},
      {"1.797693134862316D+308", D, 0, 0, true},
      {"1E99999999999", D, 0, 0, true},
  };
  for (const auto& c : cases) expect_scan(c);
  // A digit far beyond the kept ones still breaks the tie between 1 and the next double.
  const std::string beyond = halfway_above_one + std::string(800, '0') + "1";
  EXPECT_EQ(parse_double(beyond), std::nextafter(1.0, 2.0));
  // The bare tie goes to the even neighbour, 1.0, unlike the halves of scanned integers.
  EXPECT_EQ(parse_double(halfway_above_one), 1.0);
}

// The sign bit is inspected because -0.0 == 0.0 holds, so an equality check would let a negative
// zero through. The single case gets to zero by underflow, not from zero digits.
TEST(scan_number, zero_is_never_negative_and_text_kind_is_refused) {
  EXPECT_FALSE(std::signbit(parse_double("-0")));
  EXPECT_FALSE(std::signbit(parse_double("-0.0000000000000")));
  EXPECT_FALSE(std::signbit(parse_single("-1E-60")));
  EXPECT_EQ(failure_of([] { parse_number("1", ValueKind::text); }), fc::illegal_function_call);
}

TEST(parse_number, gives_the_value_of_the_kind_and_ignores_the_rest) {
  EXPECT_EQ(std::get<double>(parse_number("12X", D)), 12.0);
  EXPECT_EQ(std::get<float>(parse_number(" 1 2.5", S)), 12.5f);
  EXPECT_EQ(std::get<std::int16_t>(parse_number("&H1F", I)), 31);
  EXPECT_EQ(parse_integer("-2.5"), -3);
  EXPECT_EQ(parse_single(""), 0.0f);
  EXPECT_EQ(parse_double("1.5D3"), 1500.0);
  EXPECT_EQ(failure_of([] { parse_integer("40000"); }), fc::overflow);
}

// Texts are compared instead of values because sixteen digits do not identify every double, nor
// seven every single: -4194304.5f is written as -4194305 and reads back as that different number,
// which must then give the same text again.
TEST(number_text, reads_back_through_parse_number) {
  // Not DBL_MAX: its sixteen digits, 1.797693134862316D+308, lie beyond it and read as an overflow.
  const double doubles[] = {45.5, -93.25, 1.5e-20, 12345678901234567.0, 0.0012345678, 1.797693134862315e308, 1e-300};
  for (double value : doubles) {
    const double back = parse_double(number_text(value));
    EXPECT_EQ(number_text(back), number_text(value));
  }
  // FLT_MAX can take part, unlike DBL_MAX, because its seven digits round down to 3.402823E+38,
  // which is still in range.
  const float singles[] = {12345678.0f, 0.00000015f, 0.1f, FLT_MAX, -4194304.5f};
  for (float value : singles) EXPECT_EQ(number_text(parse_single(number_text(value))), number_text(value));
}

// The field is ten characters wide, and a minus uses one of them, so -999999.50 just fits while
// -1234567.50 does not and is marked with '%'. Fit is judged after rounding: 9999999.996 becomes
// 10000000.00 and is marked too. In these rows a fixed text of 14 characters is still written out,
// but one of 15 switches to an exponent, with one '#' kept for the sign: 123456789012 becomes
// 123456.79D+06. A value that rounds to zero loses its minus.
TEST(picture_text, fills_the_area_picture) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "AREA =       0.00"},
      {1234.567, "AREA =    1234.57"},
      {0.25, "AREA =       0.25"},
      {-3.5, "AREA =      -3.50"},
      {0.125, "AREA =       0.13"},
      {-0.125, "AREA =      -0.13"},
      {0.004, "AREA =       0.00"},
      {0.005, "AREA =       0.01"},
      {2.675, "AREA =       2.67"},  // its binary value lies below the half
      {-0.001, "AREA =       0.00"},
      {9999999.994, "AREA = 9999999.99"},
      {-999999.5, "AREA = -999999.50"},
      {9999999.996, "AREA = %10000000.00"},
      {12345678.9, "AREA = %12345678.90"},
      {-1234567.5, "AREA = %-1234567.50"},
      {99999999999.99, "AREA = %99999999999.99"},
      {-9999999999.5, "AREA = %-9999999999.50"},
      {123456789012.0, "AREA = % 123456.79D+06"},
      {99999999999.996, "AREA = % 100000.00D+06"},
      {-99999999999.5, "AREA = %-100000.00D+06"},
      {1e300, "AREA = % 100000.00D+295"},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_text("AREA = #######.##", c.value), c.text) << c.value;
}

// A zero before the point appears only if the picture has a '#' there, so "N.##" gives "N.50". A
// picture with no '#' field is refused.
TEST(picture_text, other_pictures_and_refusals) {
  EXPECT_EQ(picture_text("###", 12.5), " 13");
  EXPECT_EQ(picture_text("X ##.# Y", 2.25), "X  2.3 Y");
  EXPECT_EQ(picture_text("N.##", 0.5), "N.50");
  EXPECT_EQ(picture_text(".##", 0.25), ".25");
  EXPECT_EQ(picture_text("#.", 3.0), "3.");
  EXPECT_EQ(failure_of([] { picture_text("AREA", 1.0); }), fc::illegal_function_call);
  EXPECT_EQ(failure_of([] { picture_text("##.##", std::numeric_limits<double>::infinity()); }), fc::overflow);
}

TEST(char_of_code, gives_one_character_for_codes_0_to_255) {
  // Built by count because a "\0" literal would compare as an empty string.
  EXPECT_EQ(char_of_code(0), std::string(1, '\0'));
  EXPECT_EQ(char_of_code(65), "A");
  EXPECT_EQ(char_of_code(26), "\x1a");
  EXPECT_EQ(char_of_code(255), "\xff");
  EXPECT_EQ(failure_of([] { char_of_code(-1); }), fc::illegal_function_call);
  EXPECT_EQ(failure_of([] { char_of_code(256); }), fc::illegal_function_call);
}

}  // namespace
}  // namespace mapsheet::textio
