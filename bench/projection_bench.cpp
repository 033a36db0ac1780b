// to_grid and to_geographic against PROJ's approximate transverse Mercator (the same series family),
// side by side on the same million points: 30 to 48 north, 3 degrees either side of the central
// meridian, in random order. After the run the ratios to PROJ are printed with the goals.

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "geodesy/grid_projection.h"
#include "testing/allocation_counter.h"  // counted, so the report shows that the conversions allocate nothing

namespace mapsheet::geodesy {
namespace {

constexpr double central_meridian = 105;  // degrees west
constexpr std::size_t point_count = 1'000'000;
constexpr double forward_goal = 0.4;  // at most this fraction of PROJ's forward time
constexpr double inverse_goal = 0.6;  // at most this fraction of PROJ's inverse time

struct Points {
  std::vector<GeoPoint> geographic;
  std::vector<GridPoint> grid;
};

const Points& points() {
  static const Points all = [] {
    Points made;
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> latitude(30, 48);
    std::uniform_real_distribution<double> offset(-3, 3);
    const GridProjection p = setup_projection(central_meridian);
    made.geographic.reserve(point_count);
    made.grid.reserve(point_count);
    for (std::size_t i = 0; i < point_count; ++i) {
      const GeoPoint g{latitude(random), central_meridian + offset(random)};
      made.geographic.push_back(g);
      made.grid.push_back(to_grid(p, g.latitude, g.longitude));
    }
    return made;
  }();
  return all;
}

struct ProjTransform {
  PJ_CONTEXT* context = proj_context_create();
  PJ* transform = proj_create(context, "+proj=tmerc +approx +ellps=clrk66 +lon_0=-105 +k=0.9996 +units=km");
  ~ProjTransform() {
    proj_destroy(transform);
    proj_context_destroy(context);
  }
};

// Called right after the timed loop, before the counters themselves allocate.
void report_per_point(benchmark::State& state, long allocations_before) {
  const long allocations = testing::allocation_count() - allocations_before;
  const double processed = static_cast<double>(state.iterations()) * point_count;
  state.SetItemsProcessed(static_cast<std::int64_t>(processed));
  // Seconds per point, which the console shows with its prefix ("18.3ns").
  state.counters["per_point"] =
      benchmark::Counter(processed, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_point"] = static_cast<double>(allocations) / processed;
}

void BM_to_grid(benchmark::State& state) {
  const Points& all = points();
  const GridProjection p = setup_projection(central_meridian);
  const long allocations_before = testing::allocation_count();
  for (auto _ : state)
    for (const GeoPoint& g : all.geographic) benchmark::DoNotOptimize(to_grid(p, g.latitude, g.longitude));
  report_per_point(state, allocations_before);
}

void BM_proj_forward(benchmark::State& state) {
  const Points& all = points();
  ProjTransform proj;
  if (!proj.transform) return state.SkipWithError("PROJ did not take the definition");
  const long allocations_before = testing::allocation_count();
  for (auto _ : state)
    for (const GeoPoint& g : all.geographic)
      benchmark::DoNotOptimize(
          proj_trans(proj.transform, PJ_FWD, proj_coord(proj_torad(-g.longitude), proj_torad(g.latitude), 0, 0)));
  report_per_point(state, allocations_before);
}

void BM_to_geographic(benchmark::State& state) {
  const Points& all = points();
  const GridProjection p = setup_projection(central_meridian);
  const long allocations_before = testing::allocation_count();
  for (auto _ : state)
    for (const GridPoint& g : all.grid) benchmark::DoNotOptimize(to_geographic(p, g.northing, g.easting));
  report_per_point(state, allocations_before);
}

void BM_proj_inverse(benchmark::State& state) {
  const Points& all = points();
  ProjTransform proj;
  if (!proj.transform) return state.SkipWithError("PROJ did not take the definition");
  const long allocations_before = testing::allocation_count();
  for (auto _ : state)
    for (const GridPoint& g : all.grid)
      benchmark::DoNotOptimize(proj_trans(proj.transform, PJ_INV, proj_coord(g.easting, g.northing, 0, 0)));
  report_per_point(state, allocations_before);
}

BENCHMARK(BM_to_grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_proj_forward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_to_geographic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_proj_inverse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mapsheet::geodesy

int main(int argc, char** argv) {
  using namespace mapsheet::geodesy;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  points();  // made before timing starts
  mapsheet::bench::RatioReporter reporter(point_count);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_to_grid", "BM_proj_forward", forward_goal, "/point");
  reporter.print_ratio("BM_to_geographic", "BM_proj_inverse", inverse_goal, "/point");
  benchmark::Shutdown();
  return 0;
}
