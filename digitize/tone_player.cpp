/*
 * Plays tones one after another by keeping the moment the latest one ends in the player's
 * busy_until. play_tone waits for that moment, hands the tone to the sink and moves busy_until on
 * by tone_duration. The factory functions turn a mode or an environment setting into a player with
 * a sink and a clock.
 */
#include "digitize/tone_player.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "textio/break_watch.h"

namespace mapsheet::digitize {
namespace {

constexpr double nanoseconds_per_second = 1e9;

// Waits on the player's clock until `deadline`, watching for a break: Ctrl-C ends a wait for the
// speaker at once.
void wait_for_speaker(serial::Clock& clock, ToneTime deadline) {
  for (;;) {
    textio::check_break();
    // Each pass reads the clock again, so a pause that returns early cannot let a tone start too
    // soon.
    if (clock.now() >= deadline) return;
    clock.pause_until(deadline, textio::break_fd());
  }
}

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

ToneTime tone_duration(const Tone& tone) {
  // A duration under half a step vanishes: 0.01 ticks is 0.32 steps, which rounds to 0.
  const double steps = std::round(tone.duration_ticks * tone_duration_steps_per_tick);
  const double seconds = steps / tone_duration_steps_per_tick / timer_ticks_per_second;
  return ToneTime(static_cast<ToneTime::rep>(std::llround(seconds * nanoseconds_per_second)));
}

void play_tone(TonePlayer& player, const Tone& tone) {
  if (!player.sink || player.clock == nullptr) return;
  ToneTime start = player.clock->now();
  if (start < player.busy_until) {
    wait_for_speaker(*player.clock, player.busy_until);
    // Taking the planned end rather than the clock's reading keeps late wake-ups from adding up
    // over a run of tones.
    start = player.busy_until;
  }
  player.sink->start(tone);
  player.busy_until = start + tone_duration(tone);
}

SoundMode sound_mode_from_text(std::string_view text) {
  const std::string mode = upper_case(text);
  if (mode == "ALSA") return SoundMode::alsa;
  if (mode == "BELL") return SoundMode::bell;
  if (mode == "NONE") return SoundMode::none;
  return SoundMode::automatic;
}

TonePlayer make_tone_player(SoundMode mode) {
  TonePlayer player;
  if (mode == SoundMode::none) return player;
  if (mode == SoundMode::automatic || mode == SoundMode::alsa) player.sink = open_alsa_tone_sink();
  // Bell mode arrives here with no sink yet, as does a failed ALSA open.
  if (!player.sink) player.sink = open_bell_tone_sink();
  if (player.sink) player.clock = &serial::steady_clock();
  return player;
}

TonePlayer tone_player_from_environment() {
  const char* setting = std::getenv("MAPSHEET_SOUND");
  return make_tone_player(sound_mode_from_text(setting != nullptr ? setting : ""));
}

}  // namespace mapsheet::digitize
