#pragma once
// Sine and cosine of an angle a small turn away from one whose sine and cosine are known: a few
// multiplications in place of a sincos call, for the conversions that run for every point.

#include <cmath>

namespace mapsheet::geodesy {

// The sine and cosine of one angle.
struct SineCosine {
  double sine;
  double cosine;
};

// Sine and cosine of `angle` (radians, any value) by the C library. No failure (NaN gives NaN).
inline SineCosine sine_cosine(double angle) {
  SineCosine sc;
  ::sincos(angle, &sc.sine, &sc.cosine);
  return sc;
}

namespace angle_turn_detail {

// cos(turn) = 1 - q/2 + q^2/24 - q^3/720, q = turn^2; the next term, q^4/40320, is below 4e-22 for
// a turn of largest_turn and below 1e-19 for one of largest_wide_turn.
inline double cosine_of_turn(double q) { return (1 - q * 0.5) + q * q * (1.0 / 24 - q * (1.0 / 720)); }

// Sine and cosine of A + turn by angle addition, from those of A and of the turn.
inline SineCosine added(SineCosine from, double sin_turn, double cos_turn) {
  return {from.sine * cos_turn + from.cosine * sin_turn, from.cosine * cos_turn - from.sine * sin_turn};
}

}  // namespace angle_turn_detail

// Largest turn (radians) that turned() is meant for: its series then leave out only terms below 1e-18.
inline constexpr double largest_turn = 1.0 / 128;

// Sine and cosine of A + `turn` from those of A (`from`), for |turn| at most largest_turn radians;
// agrees with sine_cosine to a unit or two in the last place. Larger turns lose accuracy; no failure.
inline SineCosine turned(SineCosine from, double turn) {
  const double q = turn * turn;
  // sin(turn) = turn - turn^3/6 + turn^5/120; the next term, turn^7/5040, is below 4e-19.
  const double sin_turn = turn + turn * q * (-1.0 / 6 + q * (1.0 / 120));
  return angle_turn_detail::added(from, sin_turn, angle_turn_detail::cosine_of_turn(q));
}

// Largest turn for turned_wide, which takes one term more of the sine's series (over a turn this
// large, turn^7/5040 reaches 5e-17, near half a unit in the last place).
inline constexpr double largest_wide_turn = 1.0 / 64;

// turned for |turn| up to largest_wide_turn, with the same accuracy.
inline SineCosine turned_wide(SineCosine from, double turn) {
  const double q = turn * turn;
  // sin(turn) to turn^7/5040; the next term, turn^9/362880, is below 2e-22.
  const double sin_turn = turn + turn * q * (-1.0 / 6 + q * (1.0 / 120 - q * (1.0 / 5040)));
  return angle_turn_detail::added(from, sin_turn, angle_turn_detail::cosine_of_turn(q));
}

}  // namespace mapsheet::geodesy
