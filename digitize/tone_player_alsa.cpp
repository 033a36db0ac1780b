// Tones on the host's sound device through ALSA (its default device also reaches PulseAudio and
// PipeWire servers). A whole tone is handed to the device at once, in non-blocking mode, into a
// buffer longer than the longest tone: the device plays it while the program goes on.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <numbers>
#include <vector>

#include "digitize/tone_player.h"

namespace mapsheet::digitize {
namespace {

constexpr unsigned sample_rate_hz = 48000;
constexpr unsigned device_latency_us = 1'000'000;  // buffer room for the longest tone (about 0.5 s)
constexpr double tone_amplitude = 0.3 * 32767;     // well below full scale
constexpr double ramp_seconds = 0.002;             // fade in and out, so a tone does not click

// ALSA reports a missing card on stderr by default; a host without sound is an ordinary case here.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

struct AlsaToneSink final : ToneSink {
  snd_pcm_t* pcm = nullptr;
  snd_pcm_uframes_t buffer_frames = 0;
  std::vector<std::int16_t> samples;

  ~AlsaToneSink() override {
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
  }

  void fill(const Tone& tone, std::size_t frames) {
    samples.resize(frames);
    const double ramp_frames = std::max(1.0, ramp_seconds * sample_rate_hz);
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / sample_rate_hz;
      const double edge = std::min({1.0, static_cast<double>(i) / ramp_frames,
                                    static_cast<double>(frames - i) / ramp_frames});
      samples[i] = static_cast<std::int16_t>(
          std::lround(tone_amplitude * edge * std::sin(2 * std::numbers::pi * tone.frequency_hz * t)));
    }
  }

  void start(const Tone& tone) noexcept override {
    const double seconds = std::chrono::duration<double>(tone_duration(tone)).count();
    auto frames = static_cast<snd_pcm_uframes_t>(std::lround(seconds * sample_rate_hz));
    frames = std::min(frames, buffer_frames);  // a device with a short buffer plays a shorter tone
    if (frames == 0) return;
    fill(tone, frames);
    // The previous tone has ended (the player waited for it); start from a clean, prepared state.
    snd_pcm_drop(pcm);
    if (snd_pcm_prepare(pcm) < 0) return;
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data(), frames);
    if (written == -EPIPE && snd_pcm_recover(pcm, static_cast<int>(written), 1) == 0)
      written = snd_pcm_writei(pcm, samples.data(), frames);
    if (written <= 0) return;
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
  }
};

}  // namespace

std::unique_ptr<ToneSink> open_alsa_tone_sink(const char* device) {
  snd_lib_error_set_handler(quiet_alsa_errors);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  auto sink = std::make_unique<AlsaToneSink>();
  sink->pcm = pcm;
  snd_pcm_uframes_t period_frames = 0;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sample_rate_hz, 1,
                         device_latency_us) < 0 ||
      snd_pcm_get_params(pcm, &sink->buffer_frames, &period_frames) < 0)
    return nullptr;  // the sink's destructor closes the device
  return sink;
}

}  // namespace mapsheet::digitize
