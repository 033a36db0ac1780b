#include "geodesy/secant_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace mapsheet::geodesy {
namespace {

struct SecantCase {
  const char* name;
  std::function<double(double)> f;
  double x0, x1, step_tolerance, residual_tolerance;
  int limit;
  double expected_x;
  int expected_passes;
  int expected_evaluations;
};

// Each case stops on one rule; which one shows in the pass, the value and the evaluations.
TEST(secant_search, stops_on_each_rule_in_order_and_returns_x1_as_it_stands) {
  const SecantCase cases[] = {
      // x1 is already a root: the residual rule stops before any correction.
      {"residual", [](double x) { return x - 1; }, 0, 1, 1e-9, 1e-9, 50, 1, 1, 2},
      // Equal residuals give no secant: x1 is returned unchanged.
      {"flat", [](double) { return 1.0; }, 0, 1, 1e-9, 1e-9, 50, 1, 1, 2},
      // A correction within the step tolerance stops at once; the corrected x1 is not evaluated.
      {"step", [](double x) { return x - 0.3; }, 0, 1, 1, 0, 50, 0.3, 1, 2},
      // No root: the limit ends the search with its last iterate (worked by hand), no failure.
      {"limit", [](double x) { return std::exp(x); }, 0, 1, 0, 0, 5, -3.1601558374885199, 5, 6},
      // Limits below the passes run ahead: the search ends at the limit all the same.
      {"limit 1", [](double x) { return std::exp(x); }, 0, 1, 0, 0, 1, -0.5819767068693265, 1, 2},
      {"limit 2", [](double x) { return std::exp(x); }, 0, 1, 0, 0, 2, -0.9913314163712095, 2, 3},
      {"limit before the step", [](double x) { return std::cos(x) - x; }, 0, 1, 1e-3, 0, 3, 0.7391193619116293, 3, 4},
      {"step on the limit", [](double x) { return std::cos(x) - x; }, 0, 1, 1e-3, 0, 4, 0.73908511212746386, 4, 5},
      // A true search for cos(x) = x, to its root and stopped early on the step.
      {"converges", [](double x) { return std::cos(x) - x; }, 0, 1, 1e-14, 1e-14, 50, 0.7390851332151607, 7, 8},
      {"early step", [](double x) { return std::cos(x) - x; }, 0, 1, 1e-3, 0, 50, 0.73908511212746386, 4, 5},
  };
  for (const SecantCase& c : cases) {
    SCOPED_TRACE(c.name);
    int evaluations = 0;
    const auto counted = [&](double x) {
      ++evaluations;
      return c.f(x);
    };
    const detail::SecantResult result =
        detail::secant_search(counted, c.x0, c.x1, c.step_tolerance, c.residual_tolerance, c.limit);
    EXPECT_NEAR(result.x, c.expected_x, 1e-15);
    EXPECT_EQ(result.iterations, c.expected_passes);
    EXPECT_EQ(evaluations, c.expected_evaluations);
    // Passes run ahead of their stop give the very same result, whether the stop comes within them
    // or after them.
    const detail::SecantResult ahead_by_4 =
        detail::secant_search<4>(c.f, c.x0, c.x1, c.step_tolerance, c.residual_tolerance, c.limit);
    const detail::SecantResult ahead_by_2 =
        detail::secant_search<2>(c.f, c.x0, c.x1, c.step_tolerance, c.residual_tolerance, c.limit);
    for (const detail::SecantResult& ahead : {ahead_by_4, ahead_by_2}) {
      EXPECT_EQ(ahead.x, result.x);
      EXPECT_EQ(ahead.iterations, result.iterations);
    }
  }
}

}  // namespace
}  // namespace mapsheet::geodesy
