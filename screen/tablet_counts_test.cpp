#include "screen/tablet_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mapsheet::screen {
namespace {

const ScanGeometry scan_600{13000, 16000, 600, 600};

TEST(counts_at, are_thousandths_of_an_inch_from_the_lower_left_corner) {
  const struct {
    double x, y;
    long count_x, count_y;
  } cases[] = {
      {0, 16000, 0, 0},                 // the image's lower-left corner is the tablet's origin
      {0, 0, 0, 26667},                 // the top edge: 16000 / 600 inch up
      {6, 15994, 10, 10},               // 6 pixels at 600 dpi are 10 counts
      {0.29, 16000, 0, 0},              // rounded to the nearest count
      {0.31, 16000, 1, 0},
      {12999.5, 0.5, 21666, 26666},     // continuous pixels, not pixel centres
  };
  for (const auto& c : cases) {
    const std::optional<TabletCounts> counts = counts_at(scan_600, c.x, c.y);
    ASSERT_TRUE(counts) << c.x << "," << c.y;
    EXPECT_EQ(counts->x, c.count_x) << c.x;
    EXPECT_EQ(counts->y, c.count_y) << c.y;
  }
}

TEST(counts_at, refuses_what_five_digits_cannot_hold_or_a_tablet_never_sends) {
  const ScanGeometry wide{70000, 1000, 600, 600};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x, y;
  } refused[] = {{-1, 500}, {100, 1001}, {59999.7, 500}, {nan, 10}, {10, nan}};
  for (const auto& c : refused) EXPECT_FALSE(counts_at(wide, c.x, c.y)) << c.x << "," << c.y;
  // The last position that fits: 59999.4 pixels at 600 dpi round to 99999 counts.
  EXPECT_EQ(counts_at(wide, 59999.4, 500)->x, 99999);
}

TEST(counts_at, take_each_axis_at_its_own_resolution) {
  const ScanGeometry uneven{1000, 1000, 300, 600};
  EXPECT_EQ(counts_at(uneven, 300, 400)->x, 1000);
  EXPECT_EQ(counts_at(uneven, 300, 400)->y, 1000);
  const ScanPoint back = scan_point_at(uneven, 1000, 1000);
  EXPECT_DOUBLE_EQ(back.x, 300);
  EXPECT_DOUBLE_EQ(back.y, 400);
}

TEST(report_text, is_the_key_five_digits_a_comma_five_digits_and_cr) {
  EXPECT_EQ(report_text('1', {1234, 5678}), "101234,05678\r");
  EXPECT_EQ(report_text('F', {0, 99999}), "F00000,99999\r");
}

TEST(is_cursor_key, takes_the_sixteen_keys_alone) {
  for (const char* key : {"0", "9", "A", "F"}) EXPECT_TRUE(is_cursor_key(key)) << key;
  for (const char* key : {"", "a", "G", "10", " ", "\r"}) EXPECT_FALSE(is_cursor_key(key)) << key;
}

}  // namespace
}  // namespace mapsheet::screen
