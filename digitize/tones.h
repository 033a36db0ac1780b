#pragma once
// The two signals with which digitize paces the operator at the tablet.

#include "digitize/tone_player.h"

namespace mapsheet::digitize {

// Acknowledges every tablet report, and asks for a feature's points.
inline constexpr Tone soft_beep_tone{800.0, 4.0};
// Asks for the five identifier keys of a new feature.
inline constexpr Tone loud_beep_tone{3200.0, 9.1};

// Sounds the soft beep (800 Hz, 4 ticks) after the previous tone; a break while waiting ends the run.
void soft_beep(TonePlayer& player);
// Sounds the loud beep (3200 Hz, 9.1 ticks) after the previous tone; a break while waiting ends the run.
void loud_beep(TonePlayer& player);

}  // namespace mapsheet::digitize
