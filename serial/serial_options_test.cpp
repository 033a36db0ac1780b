/*
 * Checks the option parser with two tables, one of texts it must accept and one of texts it must
 * refuse. Each row becomes a test of its own through googletest's value parameters. Accepted texts
 * are compared with the full settings, defaults included, so an option that disturbs an unrelated
 * setting shows up; refused texts must raise the bad-file-name failure.
 */
#include "serial/serial_options.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/failure.h"

namespace mapsheet::serial {
namespace {

// Rows fill this by position, so the member order is the column order of the table. A setting
// added to SerialSettings needs a member here and a comparison in the test body, or it goes
// unchecked.
struct OptionCase {
  const char* options;
  int speed;
  Parity parity;
  int data_bits;
  int stop_bits;
  bool rts_low;
  int cts, dsr, cd;
  bool lf, pe;
};

// Lets a row name its parity by the letter used in the option text.
constexpr Parity N = Parity::none, E = Parity::even, O = Parity::odd, M = Parity::mark, S = Parity::space;

class ValidOptions : public ::testing::TestWithParam<OptionCase> {};

// Uses EXPECT rather than ASSERT, so one run reports all the settings a row gets wrong.
TEST_P(ValidOptions, give_the_settings) {
  const OptionCase& c = GetParam();
  SerialSettings s = parse_serial_options(c.options);
  EXPECT_EQ(s.speed, c.speed);
  EXPECT_EQ(s.parity, c.parity);
  EXPECT_EQ(s.data_bits, c.data_bits);
  EXPECT_EQ(s.stop_bits, c.stop_bits);
  EXPECT_EQ(s.rts_low, c.rts_low);
  EXPECT_EQ(s.cts_timeout_ms, c.cts);
  EXPECT_EQ(s.dsr_timeout_ms, c.dsr);
  EXPECT_EQ(s.cd_timeout_ms, c.cd);
  EXPECT_EQ(s.lf_after_cr, c.lf);
  EXPECT_EQ(s.report_parity_errors, c.pe);
}

// The 1000, 1000, 0 seen in many rows are the default CTS, DSR and CD time-outs. "110" expects 2
// stop bits from the slow-speed default, while "110,N,8,1" expects the 1 it spells out. "CD500,CD"
// expects 0, because the later option replaces the earlier one.
INSTANTIATE_TEST_SUITE_P(
    table, ValidOptions,
    ::testing::Values(
        // The two strings the programs use.
        OptionCase{"1200,N,8,1", 1200, N, 8, 1, false, 1000, 1000, 0, false, false},
        OptionCase{"9600,N,8,1,RS,CS65535,DS,CD", 9600, N, 8, 1, true, 65535, 0, 0, false, false},
        // Defaults, alone and field by field.
        OptionCase{"", 300, E, 7, 1, false, 1000, 1000, 0, false, false},
        OptionCase{",,,", 300, E, 7, 1, false, 1000, 1000, 0, false, false},
        OptionCase{"110", 110, E, 7, 2, false, 1000, 1000, 0, false, false},
        OptionCase{"75,O", 75, O, 7, 2, false, 1000, 1000, 0, false, false},
        OptionCase{"110,N,8,1", 110, N, 8, 1, false, 1000, 1000, 0, false, false},
        OptionCase{"150,,,2", 150, E, 7, 2, false, 1000, 1000, 0, false, false},
        // Every parity letter, and the edges of the data-bit ranges.
        OptionCase{"600,M,4", 600, M, 4, 1, false, 1000, 1000, 0, false, false},
        OptionCase{"1800,S,7", 1800, S, 7, 1, false, 1000, 1000, 0, false, false},
        OptionCase{"4800,N,5", 4800, N, 5, 1, false, 1000, 1000, 0, false, false},
        // Options in the order written.
        OptionCase{"9600,N,8,1,RS,CS65535", 9600, N, 8, 1, true, 65535, 1000, 0, false, false},
        OptionCase{"9600,N,8,1,CS65535,RS", 9600, N, 8, 1, true, 0, 1000, 0, false, false},
        OptionCase{"9600,N,8,1,CS,DS250,CD0,LF,PE", 9600, N, 8, 1, false, 0, 250, 0, true, true},
        OptionCase{"9600,N,8,1,CD500,CD", 9600, N, 8, 1, false, 1000, 1000, 0, false, false},
        OptionCase{"9600,N,8,1,CD00500", 9600, N, 8, 1, false, 1000, 1000, 500, false, false},
        // Blanks anywhere, letters in either case, leading zeros within five digits.
        OptionCase{" 9 600 , n , 8 , 1 , rs , cs 123 , lf ", 9600, N, 8, 1, true, 123, 1000, 0, true, false},
        OptionCase{"01200,e", 1200, E, 7, 1, false, 1000, 1000, 0, false, false}));

class InvalidOptions : public ::testing::TestWithParam<const char*> {};

TEST_P(InvalidOptions, fail_with_bad_file_name) {
  try {
    parse_serial_options(GetParam());
    // Reached only when the parser returned normally; without it a wrongly accepted text would
    // pass unnoticed.
    ADD_FAILURE() << "accepted " << GetParam();
  } catch (const textio::UntrappedFailure& f) {
    // The code is compared too, so a failure of another kind does not count. An exception of
    // another type is not caught here and googletest reports it as a failed test.
    EXPECT_EQ(f.code, textio::failure_codes::bad_file_name) << GetParam();
  }
}

// Many rows sit just past a limit: "CS65536" is one above the longest time-out, and "300,N,9" and
// "300,N,3" lie on either side of 4 to 8 data bits. "300,N,08" fails because data bits must be one
// character, and "RSCS" because RS takes nothing after it.
INSTANTIATE_TEST_SUITE_P(table, InvalidOptions,
                         ::testing::Values("9600,E,8", "9600,N,4", "19200", "9600,N,8,1,XX", "0", "300,X",
                                           "300,NE", "300,N,9", "300,N,3", "300,N,8,3", "300,N,8,11", "300,N,08",
                                           "9600N", "96000", "009600", "9600,N,8,1,RSCS", "9600,N,8,1,CS65536",
                                           "9600,N,8,1,CS123456", "9600,N,8,1,CS1X", "9600,N,8,1,", "9600,N,8,1,RS1",
                                           "9600,N,8,1,LF2", "9600,N,8,RS", "9600,N,8,1,,LF", "-300", "2400,,8"));

}  // namespace
}  // namespace mapsheet::serial
