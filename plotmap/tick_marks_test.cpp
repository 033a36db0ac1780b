#include "plotmap/tick_marks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "testing/failure_of.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

constexpr double minute = 1.0 / 60;
constexpr double second = 1.0 / 3600;

std::vector<std::pair<double, double>> ticks_of(const PlotArea& area) {
  std::vector<std::pair<double, double>> ticks;
  for_each_tick(tick_grid_of(area), [&](double latitude, double longitude) { ticks.emplace_back(latitude, longitude); });
  return ticks;
}

// Rows counted with a single column (longitude limits equal) and columns with a single row: the
// counters accumulate in singles, so the limit itself may or may not be reached.
TEST(for_each_tick, rows_and_columns_accumulate_in_singles) {
  struct Case {
    const char* name;
    double minimum, maximum, interval;
    int count;
  } cases[] = {
      {"30 00 00 to 30 07 30 every 2 30", 30, 30 + 7 * minute + 30 * second, 2 * minute + 30 * second, 4},
      {"30 00 to 30 15 every 5 minutes", 30, 30 + 15 * minute, 5 * minute, 3},
      {"40 00 00 to 40 07 30 every 2 30", 40, 40 + 7 * minute + 30 * second, 2 * minute + 30 * second, 3},
      {"105 00 00 to 105 07 30 every 2 30", 105, 105 + 7 * minute + 30 * second, 2 * minute + 30 * second, 4},
      {"interval larger than the area", 30, 30 + 5 * minute, 1, 1},
      {"swapped limits", 31, 30, 5 * minute, 0},
      {"negative interval", 30, 31, -0.5, 0},
      {"negative interval, swapped limits", 31, 30, -0.5, 3},
      {"zero interval", 30, 31, 0, 1},
      {"interval below the single resolution", 30, 31, 1e-7, 1},
  };
  for (const Case& c : cases) {
    const auto rows = ticks_of({c.minimum, c.maximum, 105, 105, 1, 1, c.interval});
    EXPECT_EQ(static_cast<int>(rows.size()), c.count) << "rows: " << c.name;
    const auto columns = ticks_of({40, 40, c.minimum, c.maximum, 1, 1, c.interval});
    EXPECT_EQ(static_cast<int>(columns.size()), c.count) << "columns: " << c.name;
  }
}

TEST(for_each_tick, south_to_north_and_each_row_from_the_minimum_longitude) {
  const auto ticks = ticks_of({30, 30.5, 105, 105.25, 1, 1, 0.25});
  const std::vector<std::pair<double, double>> expected{
      {30, 105}, {30, 105.25}, {30.25, 105}, {30.25, 105.25}, {30.5, 105}, {30.5, 105.25}};
  EXPECT_EQ(ticks, expected);
}

TEST(for_each_tick, counters_are_singles_widened_to_doubles) {
  const auto ticks = ticks_of({30.1, 30.1, 105.1, 105.1, 1, 1, 1});
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].first, static_cast<double>(30.1f));
  EXPECT_EQ(ticks[0].second, static_cast<double>(105.1f));
}

TEST(tick_grid_of, a_value_beyond_the_single_range_overflows) {
  textio::reset_failure_state();
  EXPECT_FAILURE(tick_grid_of({30, 31, 105, 105, 1, 1, 1e39}), textio::failure_codes::overflow);
}

}  // namespace
}  // namespace mapsheet::plotmap
