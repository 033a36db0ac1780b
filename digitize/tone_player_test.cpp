#include "digitize/tone_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "digitize/test_speaker.h"
#include "digitize/tones.h"
#include "testing/temp_dir.h"
#include "textio/break_watch.h"

namespace mapsheet::digitize {
namespace {

using std::chrono::nanoseconds;

using test::Speaker;

constexpr double tick_ns = 1e9 / 18.2;
ToneTime ticks(double n) { return nanoseconds(std::llround(n * tick_ns)); }

TEST(tone_duration, is_counted_in_timer_ticks_to_a_thirty_second_of_a_tick) {
  EXPECT_EQ(tone_duration(soft_beep_tone), ticks(4));
  // 9.1 ticks is 291.2 thirty-seconds: the speaker sounds 291 of them.
  EXPECT_EQ(tone_duration(loud_beep_tone), ticks(291.0 / 32));
  EXPECT_NEAR(std::chrono::duration<double>(tone_duration(loud_beep_tone)).count(), 0.5, 0.001);
  EXPECT_EQ(soft_beep_tone.frequency_hz, 800);
  EXPECT_EQ(loud_beep_tone.frequency_hz, 3200);
}

TEST(play_tone, each_tone_starts_when_the_previous_one_has_ended) {
  Speaker speaker;
  // A feature's start: loud beep, then the soft beeps of reports that were already waiting.
  loud_beep(speaker.player);
  soft_beep(speaker.player);
  soft_beep(speaker.player);
  const ToneTime loud = tone_duration(loud_beep_tone);
  const ToneTime soft = tone_duration(soft_beep_tone);
  ASSERT_EQ(speaker.started.size(), 3u);
  EXPECT_EQ(speaker.started[0].frequency_hz, 3200);
  EXPECT_EQ(speaker.started[0].at, ToneTime(0));
  EXPECT_EQ(speaker.started[1].at, loud);
  EXPECT_EQ(speaker.started[2].at, loud + soft);
  EXPECT_EQ(speaker.clock.waits(), (std::vector<ToneTime>{loud, loud + soft}));
}

TEST(play_tone, waits_only_for_what_is_left_of_the_previous_tone) {
  struct Case {
    const char* what;
    double ticks_later;  // when the second tone is asked for, after the first started
    double expected_start;
    bool waits;
  };
  const Case cases[] = {
      {"asked for at once", 0, 4, true},
      {"asked for while the first still sounds", 1.5, 4, true},
      {"asked for just as it ends", 4, 4, false},
      {"asked for long after", 20, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Speaker speaker;
    soft_beep(speaker.player);
    speaker.clock.set(ticks(c.ticks_later));
    soft_beep(speaker.player);
    ASSERT_EQ(speaker.started.size(), 2u);
    EXPECT_EQ(speaker.started[1].at, ticks(c.expected_start));
    EXPECT_EQ(speaker.clock.waits().size(), c.waits ? 1u : 0u);
    // The program goes on while the second tone sounds: it is busy until that one's end.
    EXPECT_EQ(speaker.player.busy_until, ticks(c.expected_start) + tone_duration(soft_beep_tone));
  }
}

TEST(play_tone, a_silent_player_neither_sounds_nor_waits) {
  TonePlayer silent = make_tone_player(SoundMode::none);
  EXPECT_EQ(silent.sink, nullptr);
  for (int i = 0; i < 10; ++i) loud_beep(silent);
  EXPECT_EQ(silent.busy_until, ToneTime(0));
}

TEST(sound_mode_from_text, reads_the_three_names_in_any_case) {
  const std::pair<const char*, SoundMode> cases[] = {
      {"alsa", SoundMode::alsa}, {"ALSA", SoundMode::alsa},      {"Bell", SoundMode::bell},
      {"none", SoundMode::none}, {"NONE", SoundMode::none},      {"", SoundMode::automatic},
      {"beep", SoundMode::automatic}, {"none ", SoundMode::automatic},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(sound_mode_from_text(text), mode) << '"' << text << '"';
}

TEST(make_tone_player, bell_mode_sounds_on_the_steady_clock) {
  TonePlayer bell = make_tone_player(SoundMode::bell);
  EXPECT_NE(bell.sink, nullptr);
  EXPECT_EQ(bell.clock, &serial::steady_clock());
}

TEST(open_alsa_tone_sink, plays_whole_tones_into_a_device_without_blocking) {
  // ALSA's null device takes samples like a sound card and plays them nowhere.
  std::unique_ptr<ToneSink> sink = open_alsa_tone_sink("null");
  if (!sink) GTEST_SKIP() << "no ALSA null device on this host";
  for (const Tone& tone : {loud_beep_tone, soft_beep_tone, soft_beep_tone, Tone{800, 0}}) sink->start(tone);
  EXPECT_EQ(open_alsa_tone_sink("no-such-sound-device"), nullptr);
}

// The 16-bit samples a tone sink wrote into a device of ALSA's file plugin, which keeps every
// sample handed to it in a raw file (and plays it nowhere). The configuration is read from a file
// of the test's own through ALSA_CONFIG_PATH, in a child process, so the host's ALSA setup is
// neither needed nor touched.
std::vector<std::int16_t> samples_played(const std::vector<Tone>& tones) {
  const testing::TempDir dir;
  const std::string raw = dir.file("played.raw");
  const std::string config = dir.file("asound.conf");
  testing::write_file(config, "pcm.recorder {\n  type file\n  slave.pcm { type null }\n  file \"" + raw +
                                  "\"\n  format raw\n}\n");
  EXPECT_EXIT(
      {
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        std::unique_ptr<ToneSink> sink = open_alsa_tone_sink("recorder");
        if (!sink) _exit(1);
        for (const Tone& tone : tones) sink->start(tone);
        sink.reset();  // closing the device writes what it still holds
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string bytes = testing::read_file(raw);
  std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
  return samples;
}

// Rising zero crossings per second of `samples` at the sink's 48 kHz.
double measured_frequency_hz(const std::vector<std::int16_t>& samples) {
  int rising = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) rising += samples[i - 1] < 0 && samples[i] >= 0;
  return rising / (static_cast<double>(samples.size()) / 48000);
}

TEST(open_alsa_tone_sink, hands_the_device_each_tone_at_its_pitch_and_length) {
  struct Case {
    Tone tone;
    std::size_t frames;  // 48 kHz for the tone's duration in whole 1/32 ticks
  };
  const Case cases[] = {
      {loud_beep_tone, 23984},  // 3200 Hz, 9.1 ticks of 1/18.2 s: 291/32 ticks, 0.49966 s
      {soft_beep_tone, 10549},  // 800 Hz, 4 ticks: 0.21978 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone.frequency_hz);
    const std::vector<std::int16_t> samples = samples_played({c.tone});
    EXPECT_EQ(samples.size(), c.frames);
    EXPECT_NEAR(measured_frequency_hz(samples), c.tone.frequency_hz, c.tone.frequency_hz * 0.01);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    if (low == samples.end()) continue;
    EXPECT_GT(*high, 9000);  // about 0.3 of full scale: audible, well clear of clipping
    EXPECT_LT(*high, 10000);
    EXPECT_LT(*low, -9000);
  }
  // Tones in turn follow each other; a tone of no length writes nothing.
  EXPECT_EQ(samples_played({soft_beep_tone, Tone{800, 0}, loud_beep_tone}).size(), 10549u + 23984u);
}

TEST(play_tone, a_break_ends_the_wait_for_the_speaker) {
  // In a child process: the break stays recorded for the rest of the process that sees it.
  EXPECT_EXIT(
      {
        TonePlayer player = make_tone_player(SoundMode::bell);
        play_tone(player, Tone{800, 18.2 * 3600});  // an hour
        textio::request_break();
        try {
          play_tone(player, soft_beep_tone);
        } catch (const textio::BreakRequested&) {
          _exit(0);
        }
        _exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mapsheet::digitize
