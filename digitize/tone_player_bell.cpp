// The terminal bell in place of the speaker: it cannot hold a pitch or a length, but the player
// still paces bells like tones, so the operator hears the same rhythm of signals.

#include "digitize/tone_player.h"
#include "textio/screen.h"

namespace mapsheet::digitize {
namespace {

struct BellToneSink final : ToneSink {
  void start(const Tone&) noexcept override {
    try {
      textio::screen_beep();
    } catch (...) {
      // A bell that cannot be written is a silent bell.
    }
  }
};

}  // namespace

std::unique_ptr<ToneSink> open_bell_tone_sink() { return std::make_unique<BellToneSink>(); }

}  // namespace mapsheet::digitize
