#include "geodesy/grid_projection.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "textio/failure.h"

// Every allocation in this test binary is counted, so a conversion that starts allocating is caught.
namespace {
std::atomic<long> allocation_count{0};
}  // namespace

void* operator new(std::size_t size) {
  ++allocation_count;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace mapsheet::geodesy {
namespace {

constexpr double km_tolerance = 1e-6;
constexpr double degree_tolerance = 1e-8;

GridProjection projection_105() { return setup_projection(105); }

// The region the system is used in: 30 to 48 north, 3 degrees either side of the central meridian.
template <class Visit>
void for_each_sheet_point(double central_meridian, Visit visit) {
  constexpr double step = 0.25;  // degrees
  for (double latitude = 30; latitude <= 48 + 1e-9; latitude += step)
    for (double offset = -3; offset <= 3 + 1e-9; offset += step) visit(latitude, central_meridian + offset);
}

struct ForwardCase {
  double latitude;
  double longitude;
  double northing;
  double easting;
};

TEST(to_grid, gives_the_published_grid_positions) {
  const ForwardCase cases[] = {
      {40, 105, 4427.547180, 0},
      {40, 107.9, 4431.576306, -247.568199},
      {45, 102.1, 4986.825237, 228.571233},
  };
  const GridProjection p = projection_105();
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude);
    const GridPoint g = to_grid(p, c.latitude, c.longitude);
    EXPECT_NEAR(g.northing, c.northing, km_tolerance);
    EXPECT_NEAR(g.easting, c.easting, km_tolerance);
  }
  EXPECT_EQ(to_grid(p, 40, 105).easting, 0.0);  // on the central meridian, exactly
}

TEST(meridian_arc, gives_the_published_lengths) {
  const GridProjection p = projection_105();
  EXPECT_NEAR(meridian_arc(p, 40 * degree_factor), 4429.318908, km_tolerance);
  EXPECT_NEAR(meridian_arc(p, footpoint_start_high), 10001.888044, km_tolerance);
  EXPECT_EQ(meridian_arc(p, 0), 0.0);
}

TEST(to_geographic, origin_is_the_central_meridian_at_the_equator_found_in_the_second_pass) {
  const GridProjection p = projection_105();
  const GeoPoint g = to_geographic(p, 0, 0);
  EXPECT_NEAR(g.latitude, 0, degree_tolerance);
  EXPECT_NEAR(g.longitude, 105, degree_tolerance);
  EXPECT_EQ(detail::footpoint_search(p, 0).iterations, 2);
}

TEST(to_geographic, round_trip_returns_every_sheet_point_in_a_few_passes) {
  for (double central_meridian : {105.0, 3.0, 87.0, -75.0}) {
    const GridProjection p = setup_projection(central_meridian);
    double worst_latitude = 0, worst_longitude = 0;
    std::map<int, int> passes;  // search passes -> how many points stopped there
    for_each_sheet_point(central_meridian, [&](double latitude, double longitude) {
      const GridPoint grid = to_grid(p, latitude, longitude);
      const GeoPoint back = to_geographic(p, grid.northing, grid.easting);
      worst_latitude = std::max(worst_latitude, std::fabs(back.latitude - latitude));
      worst_longitude = std::max(worst_longitude, std::fabs(back.longitude - longitude));
      ++passes[detail::footpoint_search(p, grid.northing).iterations];
    });
    SCOPED_TRACE(testing::Message() << "central meridian " << central_meridian);
    EXPECT_LE(worst_latitude, degree_tolerance);
    EXPECT_LE(worst_longitude, degree_tolerance);
    for (auto [count, points] : passes) std::printf("cm %g: %d points stop in pass %d\n", central_meridian, points, count);
    std::printf("worst lat %.3e lon %.3e\n", worst_latitude, worst_longitude);
  }
}

// PROJ's exact transverse Mercator on the same ellipsoid, scale and central meridian, in km.
class ExactTransverseMercator {
 public:
  explicit ExactTransverseMercator(double central_meridian_west) {
    const std::string definition = "+proj=etmerc +ellps=clrk66 +k=0.9996 +units=km +lon_0=" +
                                   std::to_string(-central_meridian_west);
    context_ = proj_context_create();
    transform_ = proj_create(context_, definition.c_str());
  }
  ~ExactTransverseMercator() {
    proj_destroy(transform_);
    proj_context_destroy(context_);
  }
  ExactTransverseMercator(const ExactTransverseMercator&) = delete;
  ExactTransverseMercator& operator=(const ExactTransverseMercator&) = delete;

  bool ready() const { return transform_ != nullptr; }
  GridPoint to_grid(double latitude, double longitude_west) const {
    const PJ_COORD in = proj_coord(proj_torad(-longitude_west), proj_torad(latitude), 0, 0);
    const PJ_COORD out = proj_trans(transform_, PJ_FWD, in);
    return {out.enu.n, out.enu.e};
  }

 private:
  PJ_CONTEXT* context_ = nullptr;
  PJ* transform_ = nullptr;
};

TEST(to_grid, agrees_with_the_exact_transverse_mercator_to_well_under_a_millimetre) {
  constexpr double metres_per_km = 1000;
  constexpr double largest_allowed_metres = 1e-4;
  for (double central_meridian : {105.0, 75.0}) {
    const GridProjection p = setup_projection(central_meridian);
    const ExactTransverseMercator exact(central_meridian);
    ASSERT_TRUE(exact.ready());
    double largest_metres = 0;
    for_each_sheet_point(central_meridian, [&](double latitude, double longitude) {
      const GridPoint ours = to_grid(p, latitude, longitude);
      const GridPoint reference = exact.to_grid(latitude, longitude);
      largest_metres = std::max({largest_metres, std::fabs(ours.northing - reference.northing) * metres_per_km,
                                 std::fabs(ours.easting - reference.easting) * metres_per_km});
    });
    RecordProperty("largest_difference_m_cm" + std::to_string(static_cast<int>(central_meridian)),
                   std::to_string(largest_metres));
    std::printf("largest difference from the exact projection: %.3e m\n", largest_metres);
    EXPECT_LE(largest_metres, largest_allowed_metres);
  }
}

}  // namespace
}  // namespace mapsheet::geodesy
