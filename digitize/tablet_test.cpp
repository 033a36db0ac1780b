#include "digitize/tablet.h"

#include <gtest/gtest.h>

namespace mapsheet::digitize {
namespace {

constexpr double unit = 1.0000000474974513E-3;  // 0.001 in single precision, widened

TEST(split_tablet_report, takes_the_fields_from_the_positions_that_exist) {
  struct Case {
    const char* text;
    const char* key;
    double x_count;
    double y_count;
  };
  const Case cases[] = {
      {"101234,05678", "1", 1234, 5678},
      {"0 1234 5678x", "0", 1234, 5678},  // a blank in a field is skipped; a letter ends it
      {"", "", 0, 0},                     // an empty report
      {"112", "1", 12, 0},                // too short for a Y field
      {"2123451678", "2", 12345, 678},    // 9 characters: Y from positions 8 and 9
      {"2123451", "2", 12345, 0},         // the separator alone
      {"\n101234,05678", "\n", 10123, 0},  // behind a stray line feed: X holds the key, Y the separator
      {"3ABCDE,FGHIJ", "3", 0, 0},        // nothing numeric
      {"39D999,05678", "3", 0, 5678},     // a count beyond any number reads as 0 as well
      {"4 -123,  +45 trailing", "4", -123, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TabletReport report = split_tablet_report(c.text);
    EXPECT_EQ(report.key, c.key);
    EXPECT_EQ(report.x, c.x_count * unit);
    EXPECT_EQ(report.y, c.y_count * unit);
  }
}

TEST(split_tablet_report, carries_the_single_precision_factor_exactly) {
  const TabletReport report = split_tablet_report("101234,05678");
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.10f", report.x);
  EXPECT_STREQ(printed, "1.2340000586");
  EXPECT_EQ(tablet_unit_per_count, unit);
}

}  // namespace
}  // namespace mapsheet::digitize
