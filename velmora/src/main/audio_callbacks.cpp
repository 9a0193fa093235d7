#include "audio_callbacks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

std::uint32_t level_from_peak(float peak) {
  const double scaled = static_cast<double>(peak) * 100.0;
  if (std::isnan(scaled) || scaled <= 0.0) return 0;
  if (scaled >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(scaled);
}

CaptureProcessor::CaptureProcessor(FrameSender sender, LevelCell input_level)
    : sender_(std::move(sender)), input_level_(std::move(input_level)) {}

void CaptureProcessor::process(const float* samples, std::size_t frames, int channels) {
  if (channels <= 0) return;
  const std::size_t stride = static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < frames; ++i) {
    frame_[position_++] = samples[i * stride];
    if (position_ < kFrameSamples) continue;
    float peak = 0.0f;
    for (float s : frame_) peak = std::max(peak, std::fabs(s));
    input_level_->store(level_from_peak(peak), std::memory_order_relaxed);
    // A full queue or a vanished network task drops the frame: capture never waits.
    sender_.try_send(frame_);
    position_ = 0;
  }
}

PlaybackProcessor::PlaybackProcessor(RingConsumer ring, LevelCell output_level)
    : ring_(std::move(ring)), output_level_(std::move(output_level)) {}

void PlaybackProcessor::fill(float* samples, std::size_t frames, int channels) {
  const std::size_t stride = channels > 0 ? static_cast<std::size_t>(channels) : 0;
  float peak = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    const float value = ring_.pop().value_or(0.0f);
    peak = std::max(peak, std::fabs(value));
    std::fill_n(samples + i * stride, stride, value);
  }
  output_level_->store(level_from_peak(peak), std::memory_order_relaxed);
}

}  // namespace velmora
