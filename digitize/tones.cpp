#include "digitize/tones.h"

namespace mapsheet::digitize {

void soft_beep(TonePlayer& player) { play_tone(player, soft_beep_tone); }

void loud_beep(TonePlayer& player) { play_tone(player, loud_beep_tone); }

}  // namespace mapsheet::digitize
