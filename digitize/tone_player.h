#pragma once
// The speaker seam: tones of a frequency and a duration in timer ticks, played one after another.
// A tone starts only when the one before it has ended (the program waits for that moment), and the
// program goes on with its work while it sounds. Where the sound goes (sound device, terminal bell,
// nowhere) and how time is read are replaceable, so the timing rule can be tested on a fake clock.

#include <chrono>
#include <memory>
#include <string_view>

#include "serial/clock.h"

namespace mapsheet::digitize {

// The PC timer tick that tone durations are counted in.
inline constexpr double timer_ticks_per_second = 18.2;
// Tone durations are kept to 1/32 of a tick, as the speaker timer resolves them.
inline constexpr double tone_duration_steps_per_tick = 32.0;

// A tone: frequency (Hz) and duration (timer ticks).
struct Tone {
  double frequency_hz;
  double duration_ticks;
};

using ToneTime = serial::ClockTime;

// How long a tone sounds: its ticks rounded to the 1/32-tick resolution, as time.
ToneTime tone_duration(const Tone& tone);

// Where a tone sounds.
struct ToneSink {
  virtual ~ToneSink() = default;
  // Starts sounding `tone` and returns at once. Never throws: a device that fails stays silent.
  virtual void start(const Tone& tone) noexcept = 0;
};

// The run's speaker: a sink, the clock it is paced by, and the moment the last tone ends.
// Without a sink nothing sounds and nothing waits.
struct TonePlayer {
  std::unique_ptr<ToneSink> sink;
  serial::Clock* clock = nullptr;
  ToneTime busy_until{0};
};

// Plays `tone`: waits until the previous tone has ended, starts it, and returns while it sounds.
// A break during the wait ends the run (BreakRequested). Does nothing on a player without a sink.
void play_tone(TonePlayer& player, const Tone& tone);

// How MAPSHEET_SOUND chooses the sink.
enum class SoundMode { automatic, alsa, bell, none };

// "alsa", "bell" or "none" (in any case); anything else, unset included, is automatic.
SoundMode sound_mode_from_text(std::string_view text);

// The player for `mode` on the steady clock: alsa the sound device, bell the terminal bell, none
// silence without waits; automatic tries the sound device and falls back to the bell. An alsa
// choice whose device does not open also falls back to the bell. Never throws.
TonePlayer make_tone_player(SoundMode mode);
// make_tone_player with the mode of MAPSHEET_SOUND.
TonePlayer tone_player_from_environment();

// The sinks behind the modes. Each returns nullptr when it cannot sound on this host.
// `device` is an ALSA device name; the run uses the default device.
std::unique_ptr<ToneSink> open_alsa_tone_sink(const char* device = "default");
std::unique_ptr<ToneSink> open_bell_tone_sink();

}  // namespace mapsheet::digitize
