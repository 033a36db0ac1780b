#include "digitize/tone_player.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "textio/break_watch.h"
#include "textio/system_calls.h"

namespace mapsheet::digitize {
namespace {

constexpr double nanoseconds_per_second = 1e9;

struct SteadyToneClock final : ToneClock {
  ToneTime now() override {
    return std::chrono::duration_cast<ToneTime>(std::chrono::steady_clock::now().time_since_epoch());
  }

  // Sleeps in poll() on the break descriptor, so Ctrl-C ends a wait for the speaker at once.
  void wait_until(ToneTime deadline) override {
    for (;;) {
      textio::check_break();
      const ToneTime left = deadline - now();
      if (left <= ToneTime::zero()) return;
      // Round up so the wait never ends a little early and loops on a zero timeout.
      const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      pollfd watched{textio::break_fd(), POLLIN, 0};
      const int ready = textio::system_calls().poll(&watched, watched.fd >= 0 ? 1 : 0, static_cast<int>(left_ms));
      if (ready < 0 && errno != EINTR) return;  // poll itself failing: do not spin on it
    }
  }
};

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

ToneTime tone_duration(const Tone& tone) {
  const double steps = std::round(tone.duration_ticks * tone_duration_steps_per_tick);
  const double seconds = steps / tone_duration_steps_per_tick / timer_ticks_per_second;
  return ToneTime(static_cast<ToneTime::rep>(std::llround(seconds * nanoseconds_per_second)));
}

void play_tone(TonePlayer& player, const Tone& tone) {
  if (!player.sink || player.clock == nullptr) return;
  ToneTime start = player.clock->now();
  if (start < player.busy_until) {
    player.clock->wait_until(player.busy_until);
    start = player.busy_until;
  }
  player.sink->start(tone);
  player.busy_until = start + tone_duration(tone);
}

ToneClock& steady_tone_clock() {
  static SteadyToneClock clock;
  return clock;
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
  if (!player.sink) player.sink = open_bell_tone_sink();
  if (player.sink) player.clock = &steady_tone_clock();
  return player;
}

TonePlayer tone_player_from_environment() {
  const char* setting = std::getenv("MAPSHEET_SOUND");
  return make_tone_player(sound_mode_from_text(setting != nullptr ? setting : ""));
}

}  // namespace mapsheet::digitize
