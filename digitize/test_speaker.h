#pragma once
// For tests: a tone player on a fake clock that records when each tone started.

#include <memory>
#include <vector>

#include "digitize/tone_player.h"
#include "testing/fake_clock.h"

namespace mapsheet::digitize::test {

struct StartedTone {
  double frequency_hz;
  ToneTime at;
};

struct RecordingSink final : ToneSink {
  testing::FakeClock* clock = nullptr;
  std::vector<StartedTone>* started = nullptr;
  void start(const Tone& tone) noexcept override { started->push_back({tone.frequency_hz, clock->now()}); }
};

// A player whose tones are recorded instead of sounded.
struct Speaker {
  testing::FakeClock clock{testing::WaitRecord::on};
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
