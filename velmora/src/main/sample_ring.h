// Single-producer single-consumer lock-free ring of samples between the receive task and the
// playback callback. Neither end ever waits: a push into a full ring fails (the older samples
// are kept), a pop from an empty ring yields nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// 240 ms at 48 000 Hz.
inline constexpr std::size_t kPlaybackRingCapacity = 11520;

class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity) : slots_(capacity) {}

  std::size_t capacity() const { return slots_.size(); }

  // Producer side only.
  bool push(float sample) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= slots_.size()) return false;
    slots_[tail % slots_.size()] = sample;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer side only.
  std::optional<float> pop() {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
    const float sample = slots_[head % slots_.size()];
    head_.store(head + 1, std::memory_order_release);
    return sample;
  }

  std::size_t size() const {
    return static_cast<std::size_t>(tail_.load(std::memory_order_acquire) -
                                    head_.load(std::memory_order_acquire));
  }

 private:
  std::vector<float> slots_;
  // Counters only grow; their difference is the fill. 64 bits never wrap in practice.
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
};

class RingProducer {
 public:
  explicit RingProducer(std::shared_ptr<SampleRing> ring) : ring_(std::move(ring)) {}
  bool push(float sample) { return ring_->push(sample); }

 private:
  std::shared_ptr<SampleRing> ring_;
};

class RingConsumer {
 public:
  explicit RingConsumer(std::shared_ptr<SampleRing> ring) : ring_(std::move(ring)) {}
  std::optional<float> pop() { return ring_->pop(); }

 private:
  std::shared_ptr<SampleRing> ring_;
};

inline std::pair<RingProducer, RingConsumer> make_sample_ring(
    std::size_t capacity = kPlaybackRingCapacity) {
  auto ring = std::make_shared<SampleRing>(capacity);
  return {RingProducer(ring), RingConsumer(ring)};
}

}  // namespace velmora
