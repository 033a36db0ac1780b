#pragma once
// The central meridian each program chooses for its projection. The two rules differ in how they
// take the mean longitude to whole degrees (digitize truncates, plotmap rounds), and both then
// centre the 6-degree zone of those whole degrees; they stand side by side here so neither changes
// by accident when the other does.

namespace mapsheet::geodesy {

// digitize's rule for a map sheet: the mean of the SW and NE corner longitudes (degrees, west
// positive) truncated toward zero, its zone number divided in single precision, centred. A mean
// exactly on a multiple of 6 goes to the zone west of it (108.0 gives 111). A mean whose truncation
// no 16-bit integer holds (NaN included) raises 6 "Overflow".
double digitize_central_meridian(double sw_longitude, double ne_longitude);

// plotmap's rule for a plot area: m = R(mean of the minimum and maximum longitude) (nearest, halves
// away from zero), zone z = m / 6 in singles truncated toward zero, 6 z + 3. Degrees west. A mean
// beyond 16 bits (NaN included) raises 6 "Overflow".
double plotmap_central_meridian(double minimum_longitude, double maximum_longitude);

}  // namespace mapsheet::geodesy
