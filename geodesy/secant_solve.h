#pragma once
// Bounded secant search for a root of a function of one variable.

#include <cmath>

namespace mapsheet::geodesy {

namespace detail {

// The value the search stopped at and the pass (1 .. iteration_limit) that stopped it.
struct SecantResult {
  double x;
  int iterations;
};

// Root of `f` by the secant method from x0 and x1 (same unit as f's argument): x1 as it stands at
// the stop, whichever rule stopped it, and the pass that stopped it. Stops, in this order, when
// |f(x1)| is at most `residual_tolerance`, when the last two residuals are equal (no secant), when
// the correction just added is at most `step_tolerance` in size, or after `iteration_limit` passes.
// Never fails: a search that runs out of passes returns its last iterate.
//
// With `speculative_passes`, that many first passes run whatever stops them and the stop is taken by
// selection, not by a branch: where the stopping pass varies from call to call, a mispredicted
// branch costs more than the evaluations too many. Those come after the stop, at x1 unchanged, so
// f must give the same value again there; the results are those of the plain search.
//
// secant_search_from takes the residuals at the two starts as given (f0 = f(x0), f1 = f(x1)), for a
// caller that knows them without evaluating f; the search is the same.
template <int speculative_passes = 0, class Function>
SecantResult secant_search_from(Function&& f, double x0, double f0, double x1, double f1_at_start,
                                double step_tolerance, double residual_tolerance, int iteration_limit) {
  double h = x1 - x0;
  bool stopped = false;
  int stopping_pass = 0;
  const auto pass_ahead = [&](int pass, double f1) {
    const double d = f0 - f1;
    const double correction = f1 * h / d;
    const bool stop_before_correction = std::fabs(f1) <= residual_tolerance || d == 0;
    const bool corrects = !stopped && !stop_before_correction;
    const double corrected = x1 + correction;
    x1 = corrects ? corrected : x1;
    h = corrects ? correction : h;
    const bool stop_after_correction = corrects && std::fabs(correction) <= step_tolerance;
    f0 = corrects && !stop_after_correction ? f1 : f0;
    stopping_pass = stopped ? stopping_pass : pass;
    stopped = stopped || stop_before_correction || stop_after_correction;
  };
  if constexpr (speculative_passes > 0) {
    if (iteration_limit >= 1) pass_ahead(1, f1_at_start);
    for (int pass = 2; pass <= speculative_passes && pass <= iteration_limit; ++pass) pass_ahead(pass, f(x1));
    if (stopped) return {x1, stopping_pass};
  }
  int iteration = speculative_passes + 1;
  for (; iteration <= iteration_limit; ++iteration) {
    const double f1 = iteration == 1 ? f1_at_start : f(x1);
    if (std::fabs(f1) <= residual_tolerance) break;
    const double d = f0 - f1;
    if (d == 0) break;
    h = f1 * h / d;
    x1 = x1 + h;
    // x1 already carries this correction and is not evaluated again.
    if (std::fabs(h) <= step_tolerance) break;
    f0 = f1;
  }
  if (iteration > iteration_limit) iteration = iteration_limit;
  return {x1, iteration};
}

template <int speculative_passes = 0, class Function>
SecantResult secant_search(Function&& f, double x0, double x1, double step_tolerance, double residual_tolerance,
                           int iteration_limit) {
  const double f0 = f(x0);
  const double f1 = f(x1);
  return secant_search_from<speculative_passes>(f, x0, f0, x1, f1, step_tolerance, residual_tolerance,
                                                iteration_limit);
}

}  // namespace detail

}  // namespace mapsheet::geodesy
