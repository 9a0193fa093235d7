// What the node does inside the two audio callbacks: cut the capture into 20-ms mono frames
// for the network task, and play the peer's packets through the jitter buffer and the
// decoder. Neither blocks, waits, locks or allocates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame_queue.h"
#include "jitter_buffer.h"
#include "opus_codec.h"
#include "packet_queue.h"

namespace velmora {

using LevelCell = std::shared_ptr<std::atomic<std::uint32_t>>;
using FlagCell = std::shared_ptr<std::atomic<bool>>;

// Peak times 100 as an unsigned 32-bit level: truncated, 0 for NaN or negative, saturated high.
std::uint32_t level_from_peak(float peak);

class CaptureProcessor {
 public:
  CaptureProcessor(FrameSender sender, LevelCell input_level);

  // `samples` holds `frames` device frames of `channels` interleaved samples each; only the
  // first channel is used. A frame left half full waits for the next block.
  void process(const float* samples, std::size_t frames, int channels);

 private:
  Frame frame_{};
  std::size_t position_ = 0;
  FrameSender sender_;
  LevelCell input_level_;
};

// The playout's counters as the playback callback last published them (for figures).
struct PlayoutCounters {
  std::atomic<std::uint64_t> played{0};
  std::atomic<std::uint64_t> concealed{0};
  std::atomic<std::uint64_t> recovered{0};
  std::atomic<std::uint64_t> late{0};
  std::atomic<std::uint64_t> duplicates{0};
  std::atomic<std::uint64_t> skipped{0};
  std::atomic<std::uint64_t> overflowed{0};
  std::atomic<std::uint64_t> resyncs{0};
  std::atomic<std::uint64_t> waited{0};
  std::atomic<std::uint64_t> trims{0};
  std::atomic<std::int64_t> target_us{0};
};
using PlayoutCell = std::shared_ptr<PlayoutCounters>;

class PlaybackProcessor {
 public:
  // `sample_rate` is the device's: it times the playout. `clock` gives microseconds on the
  // receive task's time base.
  PlaybackProcessor(PacketConsumer packets, LevelCell output_level, int sample_rate,
                    std::int64_t (*clock)() = &steady_micros, PlayoutCell counters = nullptr);

  // Fills `frames` device frames of `channels` samples: one decoded sample per device frame
  // on every channel, silence while nothing is due.
  void fill(float* samples, std::size_t frames, int channels);

  const JitterBuffer& jitter() const { return jitter_; }

 private:
  // Decodes (or conceals) the next 20 ms, or prepares the silence before it.
  void refill(std::int64_t now_us, std::int64_t block_us);

  PacketConsumer packets_;
  LevelCell output_level_;
  int sample_rate_;
  std::int64_t (*clock_)();
  PlayoutCell counters_;
  JitterBuffer jitter_;
  std::unique_ptr<VoiceDecoder> decoder_;
  std::array<float, kFrameSamples> decoded_{};
  std::size_t decoded_size_ = 0;
  std::size_t decoded_pos_ = 0;
  // The last 20 ms played were near silence: the playout may catch up there.
  bool last_quiet_ = true;
  bool timeline_started_ = false;
  std::int64_t next_sample_us_ = 0;
};

}  // namespace velmora
