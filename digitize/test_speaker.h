#pragma once
// For tests: a tone player on a fake clock that records when each tone started.

#include <memory>
#include <vector>

#include "digitize/tone_player.h"

namespace mapsheet::digitize::test {

// A clock that only moves when the test moves it or when the player waits on it.
struct FakeClock final : ToneClock {
  ToneTime time{0};
  std::vector<ToneTime> waits;
  ToneTime now() override { return time; }
  void wait_until(ToneTime deadline) override {
    waits.push_back(deadline);
    if (deadline > time) time = deadline;
  }
};

struct StartedTone {
  double frequency_hz;
  ToneTime at;
};

struct RecordingSink final : ToneSink {
  FakeClock* clock = nullptr;
  std::vector<StartedTone>* started = nullptr;
  void start(const Tone& tone) noexcept override { started->push_back({tone.frequency_hz, clock->time}); }
};

// A player whose tones are recorded instead of sounded.
struct Speaker {
  FakeClock clock;
  std::vector<StartedTone> started;
  TonePlayer player;
  Speaker() {
    auto sink = std::make_unique<RecordingSink>();
    sink->clock = &clock;
    sink->started = &started;
    player.sink = std::move(sink);
    player.clock = &clock;
  }
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
};

}  // namespace mapsheet::digitize::test
