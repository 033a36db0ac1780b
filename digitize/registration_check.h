#pragma once
// The check of the registration that the operator sees before capture starts. The fit uses only
// three corners; the fourth (NE) reading, converted like any digitized point, should land on the
// NE corner's grid position, and how far it misses is the measure of the whole registration. A
// least-squares affine fit of all four corners gives each corner's residual besides. A miss over
// the horizontal tolerance of the US National Map Accuracy Standards is a warning, with the corner
// most likely digitized wrong and the way to start over. The NE closure alone cannot see every
// wrong corner (SW moved along the west edge scales the sheet so that NE still closes, while the
// south of the sheet is off by the whole move), so the suspect corner's own miss, placed by the
// other three, warns as well. Nothing of it reaches the printer log.

#include <array>
#include <string>
#include <vector>

#include "digitize/registration.h"
#include "digitize/tone_player.h"

namespace mapsheet::digitize {

inline constexpr double default_tablet_counts_per_inch = 1000;
inline constexpr double counts_per_tablet_unit = 1000;  // a report's count divided by this is a tablet unit
inline constexpr double millimetres_per_inch = 25.4;

// National Map Accuracy Standards (1947), horizontal accuracy: on the published sheet, 1/30 inch
// for scales larger than 1:20,000 and 1/50 inch for 1:20,000 and smaller.
inline constexpr double nmas_scale_limit = 20000;
inline constexpr double nmas_large_scale_tolerance_inch = 1.0 / 30;
inline constexpr double nmas_small_scale_tolerance_inch = 1.0 / 50;

// A distance both on the sheet (mm) and on the ground (m; grid distance).
struct SheetDistance {
  double sheet_mm = 0;
  double ground_m = 0;
};

struct RegistrationCheck {
  bool possible = false;          // false when the four readings span no area (all on one line)
  double scale_denominator = 0;   // the sheet's scale 1:N, from the corners, the readings and the tablet
  double tolerance_mm = 0;        // on the sheet, for that scale
  bool small_scale = true;        // 1:20,000 or smaller: the 1/50 inch tolerance
  SheetDistance ne_closure;       // NE reading through tablet_to_grid against the NE corner
  SheetDistance fit_rms;          // of the four residuals of the affine fit
  std::array<SheetDistance, corner_count> fit_residuals{};  // NW, SW, SE, NE
  Corner suspect = northeast;     // the corner whose removal leaves the others fitting best
  SheetDistance suspect_miss;     // the suspect's reading against where the other three place it
  bool exceeds_tolerance = false; // the NE closure or the suspect's miss is over the tolerance (or no check)
};

// Counts per inch of the tablet from the text of MAPSHEET_TABLET_LPI: a positive number, else (unset,
// empty, not a number, zero or negative) the usual 1000.
double tablet_counts_per_inch(const char* setting);

// Checks `registration` (its corner readings and grid positions) for a tablet of `counts_per_inch`.
RegistrationCheck check_registration(const MapRegistration& registration, double counts_per_inch);

// The screen lines of a check, in order: the NE closure ("NE CORNER CLOSES WITHIN 0.21 MM ON THE
// SHEET (5.0 M ON THE GROUND)"), the affine fit, scale and tolerance, and for a miss over the
// tolerance the "WARNING: " line naming the suspect corner and how to start over.
std::vector<std::string> registration_check_lines(const RegistrationCheck& check, double counts_per_inch);

// Checks the registration with the tablet resolution of MAPSHEET_TABLET_LPI and shows the lines on
// the screen, sounding the loud beep with a warning. Never fails but as the screen does.
void show_registration_check(const MapRegistration& registration, TonePlayer& tones);

}  // namespace mapsheet::digitize
