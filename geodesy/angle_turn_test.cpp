#include "geodesy/angle_turn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace mapsheet::geodesy {
namespace {

// Turning agrees with the C library wherever the conversions use it: any latitude, any turn up to
// the largest of each form.
TEST(turned, agrees_with_sincos_to_the_last_digits) {
  const struct {
    const char* name;
    SineCosine (*turn)(SineCosine, double);
    double largest;
  } forms[] = {{"turned", turned, largest_turn}, {"turned_wide", turned_wide, largest_wide_turn}};
  for (const auto& form : forms) {
    double worst = 0;
    for (int base = 0; base <= 160; ++base) {
      const double angle = base * 0.01;  // 0 to 1.6 radians
      const SineCosine from = sine_cosine(angle);
      for (int step = -64; step <= 64; ++step) {
        const double turn = step * (form.largest / 64);
        const SineCosine got = form.turn(from, turn);
        const double to = angle + turn;
        worst = std::max({worst, std::fabs(got.sine - std::sin(to)), std::fabs(got.cosine - std::cos(to))});
      }
    }
    EXPECT_LE(worst, 5e-16) << form.name;
  }
}

}  // namespace
}  // namespace mapsheet::geodesy
