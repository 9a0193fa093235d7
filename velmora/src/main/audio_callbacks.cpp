#include "audio_callbacks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace velmora {
namespace {

// A frame whose peak stays below this (-34 dBFS) is a pause: a jump in it is not heard.
constexpr float kQuietPeak = 0.02f;

}  // namespace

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

PlaybackProcessor::PlaybackProcessor(PacketConsumer packets, LevelCell output_level,
                                     int sample_rate, std::int64_t (*clock)(), PlayoutCell counters)
    : packets_(std::move(packets)),
      output_level_(std::move(output_level)),
      sample_rate_(sample_rate > 0 ? sample_rate : 48000),
      clock_(clock),
      counters_(std::move(counters)),
      decoder_(VoiceDecoder::create()) {}

void PlaybackProcessor::refill(std::int64_t now_us, std::int64_t block_us) {
  decoded_pos_ = 0;
  const Playout playout = jitter_.next(now_us, sample_rate_, block_us, last_quiet_);
  last_quiet_ = true;
  int decoded = -1;
  switch (playout.kind) {
    case PlayoutKind::Silence:
      decoded_.fill(0.0f);
      decoded_size_ = std::max<std::size_t>(playout.silence_samples, 1);
      return;
    case PlayoutKind::Decode:
      // An empty packet asks for one concealed frame, as a lost one would.
      decoded = decoder_ ? decoder_->decode(playout.payload, decoded_) : -1;
      break;
    case PlayoutKind::ConcealFec:
      decoded = decoder_ ? decoder_->decode_fec(playout.payload, decoded_) : -1;
      break;
    case PlayoutKind::Conceal:
      decoded = decoder_ ? decoder_->decode({}, decoded_) : -1;
      break;
  }
  if (decoded <= 0) {
    // A packet the decoder refuses plays as 20 ms of silence, keeping the schedule.
    decoded_.fill(0.0f);
    decoded_size_ = kFrameSamples;
    return;
  }
  decoded_size_ = static_cast<std::size_t>(decoded);
  decoded_pos_ = std::min(playout.trim_samples, decoded_size_ - 1);
  float peak = 0.0f;
  for (std::size_t i = decoded_pos_; i < decoded_size_; ++i) {
    peak = std::max(peak, std::fabs(decoded_[i]));
  }
  last_quiet_ = peak < kQuietPeak;
}

void PlaybackProcessor::fill(float* samples, std::size_t frames, int channels) {
  const std::size_t stride = channels > 0 ? static_cast<std::size_t>(channels) : 0;
  const std::int64_t now_us = clock_();
  // Packets that arrived since the last buffer join the jitter buffer first.
  while (const QueuedPacket* packet = packets_.front()) {
    jitter_.push(packet->seq, packet->payload(), packet->arrival_us);
    packets_.pop();
  }
  const std::int64_t block_us = static_cast<std::int64_t>(frames) * 1'000'000 / sample_rate_;
  // The samples' own timeline: each buffer follows the last one, whenever the device asks for
  // it (a busy system calls late, then several times in a row). Only a buffer asked for more
  // than a block late (the device ran dry) or absurdly early starts it again from now.
  if (!timeline_started_ || now_us > next_sample_us_ + block_us ||
      next_sample_us_ > now_us + 4 * block_us + kFrameMicros) {
    next_sample_us_ = now_us;
    timeline_started_ = true;
  }
  const std::int64_t start_us = next_sample_us_;
  next_sample_us_ += block_us;
  float peak = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    if (decoded_pos_ >= decoded_size_) {
      // This sample's own moment, so a new 20 ms starts on the schedule wherever it falls.
      refill(start_us + static_cast<std::int64_t>(i) * 1'000'000 / sample_rate_, block_us);
    }
    const float value = decoded_[decoded_pos_++];
    peak = std::max(peak, std::fabs(value));
    std::fill_n(samples + i * stride, stride, value);
  }
  output_level_->store(level_from_peak(peak), std::memory_order_relaxed);
  if (counters_) {
    const JitterStats& s = jitter_.stats();
    constexpr auto kRelaxed = std::memory_order_relaxed;
    counters_->played.store(s.played, kRelaxed);
    counters_->concealed.store(s.concealed, kRelaxed);
    counters_->recovered.store(s.recovered, kRelaxed);
    counters_->late.store(s.late, kRelaxed);
    counters_->duplicates.store(s.duplicates, kRelaxed);
    counters_->skipped.store(s.skipped, kRelaxed);
    counters_->overflowed.store(s.overflowed, kRelaxed);
    counters_->resyncs.store(s.resyncs, kRelaxed);
    counters_->waited.store(s.waited, kRelaxed);
    counters_->trims.store(s.trims, kRelaxed);
    counters_->target_us.store(jitter_.target_delay_us(), kRelaxed);
  }
}

std::int64_t steady_micros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace velmora
