#pragma once
// digitize's choice of the central meridian for a map sheet (plotmap has a rule of its own).

namespace mapsheet::geodesy {

// Central meridian (degrees, west positive) of the 6-degree zone holding the mean of the SW and NE
// corner longitudes (degrees, west positive): truncate the mean toward zero, take the zone number in
// single precision, centre on it. A mean exactly on a multiple of 6 goes to the zone west of it
// (108.0 gives 111). A mean whose truncation lies outside -32768..32767 raises 6 "Overflow".
double choose_central_meridian(double sw_longitude, double ne_longitude);

}  // namespace mapsheet::geodesy
