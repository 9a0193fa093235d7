// What the node does inside the two audio callbacks: cut the capture into 20-ms mono frames
// for the network task, and feed the playback device from the ring. Neither blocks, waits,
// locks or allocates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame_queue.h"
#include "sample_ring.h"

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

class PlaybackProcessor {
 public:
  PlaybackProcessor(RingConsumer ring, LevelCell output_level);

  // Fills `frames` device frames of `channels` samples: one ring sample per device frame on
  // every channel, silence once the ring is empty.
  void fill(float* samples, std::size_t frames, int channels);

 private:
  RingConsumer ring_;
  LevelCell output_level_;
};

}  // namespace velmora
