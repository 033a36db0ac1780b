// The areas' read-ahead: whatever the batch and the number of helpers, the areas come out in the
// reader's order with the sizes the reading thread would give them, each problem before the area
// it came before, and a failure after the areas read before it.

#include "gis/read_ahead.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "textio/failure.h"

namespace mapsheet::gis {
namespace {

constexpr Ellipsoid clarke_1866{6378206.4, 1 / 294.978698213898};

// Area `n`: a quadrilateral near 38.5 N 77.3 W, a little larger with each n.
SheetFeature area(int n) {
  const double side = 0.001 * (1 + n % 17);
  const double south = 38.5 + 0.0003 * n, east = 77.25 + 0.0001 * n;
  SheetFeature feature;
  feature.identifier = std::to_string(10000 + n);
  feature.vertices = {{south, east}, {south, east + side}, {south + side, east + side}, {south + side, east}, {south, east}};
  return feature;
}

// A reader of `count` areas with a problem before every seventh and one at the end, raising a
// failure before area `fail_at` once (negative: never).
struct AreaReader {
  int count;
  int fail_at = -1;
  int next = 0;
  int calls_after_end = 0;
  std::optional<SheetFeature> operator()(std::vector<FileProblem>& problems) {
    if (next == fail_at) {
      fail_at = -1;
      textio::raise_failure(textio::failure_codes::disk_media_error);
    }
    if (next == count) {
      problems.push_back({"S.SAF", 9999, "the end"});
      ++calls_after_end;
      return std::nullopt;
    }
    if (next % 7 == 0) problems.push_back({"S.SAF", next, "before " + std::to_string(next)});
    return area(next++);
  }
};

std::vector<SheetFeature> sized_in_order(int count, const AreaCorners& corners) {
  AreaSizer sizer(corners, clarke_1866);
  std::vector<SheetFeature> areas;
  for (int n = 0; n < count; ++n) {
    areas.push_back(area(n));
    add_sizes(areas.back(), sizer);
  }
  return areas;
}

TEST(SizedReadAhead, gives_the_areas_in_order_with_the_sizes_and_problems_of_a_plain_reading) {
  constexpr int count = 300;
  const AreaCorners no_corner_file;
  const std::vector<SheetFeature> expected = sized_in_order(count, no_corner_file);
  ASSERT_TRUE(expected[0].printed_area.has_value());
  const struct {
    unsigned helpers;
    std::size_t batch;
  } cases[] = {{0, 1}, {0, 64}, {1, 1}, {1, 7}, {3, 2}, {3, 64}, {4, 1024}, {16, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.helpers) + " helpers, batches of " + std::to_string(c.batch));
    AreaReader reader{count};
    SizedReadAhead ahead(std::ref(reader), AreaSizer(no_corner_file, clarke_1866), c.helpers, c.batch);
    for (int n = 0; n < count; ++n) {
      std::vector<FileProblem> problems;
      const std::optional<SheetFeature> got = ahead.next(problems);
      ASSERT_TRUE(got.has_value()) << n;
      EXPECT_EQ(got->identifier, expected[n].identifier);
      EXPECT_EQ(got->printed_area, expected[n].printed_area) << n;
      EXPECT_EQ(got->geodesic_area, expected[n].geodesic_area) << n;  // the same arithmetic, to the bit
      ASSERT_EQ(problems.size(), n % 7 == 0 ? 1u : 0u) << n;
      if (!problems.empty()) {
        EXPECT_EQ(problems[0].what, "before " + std::to_string(n));
      }
    }
    std::vector<FileProblem> problems;
    EXPECT_FALSE(ahead.next(problems).has_value());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].what, "the end");
    // Asked again after the end, it asks the reader again.
    EXPECT_FALSE(ahead.next(problems).has_value());
    EXPECT_EQ(reader.calls_after_end, 2);
  }
}

TEST(SizedReadAhead, a_refused_corner_file_leaves_every_printed_area_empty) {
  AreaCorners refused;
  refused.refused = true;
  AreaReader reader{40};
  SizedReadAhead ahead(std::ref(reader), AreaSizer(refused, clarke_1866), 2, 8);
  std::vector<FileProblem> problems;
  int areas = 0;
  while (const std::optional<SheetFeature> got = ahead.next(problems)) {
    EXPECT_FALSE(got->printed_area.has_value());
    EXPECT_GT(got->geodesic_area, 0);
    ++areas;
  }
  EXPECT_EQ(areas, 40);
}

TEST(SizedReadAhead, a_failure_comes_after_the_areas_read_before_it) {
  for (unsigned helpers : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    AreaReader reader{50, 37};
    SizedReadAhead ahead(std::ref(reader), AreaSizer(AreaCorners{}, clarke_1866), helpers, 16);
    std::vector<FileProblem> problems;
    for (int n = 0; n < 37; ++n) {
      const std::optional<SheetFeature> got = ahead.next(problems);
      ASSERT_TRUE(got.has_value()) << n;
      EXPECT_EQ(got->identifier, std::to_string(10000 + n));
    }
    try {
      ahead.next(problems);
      ADD_FAILURE() << "no failure";
    } catch (const textio::UntrappedFailure& failure) {
      EXPECT_EQ(failure.code, textio::failure_codes::disk_media_error);
    }
    // Read on afterwards, the reader goes on from where it failed.
    int rest = 0;
    while (ahead.next(problems)) ++rest;
    EXPECT_EQ(rest, 13);
  }
}

TEST(SizedReadAhead, let_go_of_while_a_batch_is_being_sized) {
  for (int taken : {0, 1, 100, 511}) {
    AreaReader reader{5000};
    auto ahead = std::make_unique<SizedReadAhead>(std::ref(reader), AreaSizer(AreaCorners{}, clarke_1866), 4, 256);
    std::vector<FileProblem> problems;
    for (int n = 0; n < taken; ++n) ASSERT_TRUE(ahead->next(problems).has_value());
    ahead.reset();  // waits for its helpers (the sanitizers see any left at work)
  }
}

}  // namespace
}  // namespace mapsheet::gis
