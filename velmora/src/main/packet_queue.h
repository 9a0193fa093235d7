// Single-producer single-consumer queue of received packets, from the receive task to the
// playback callback, which keeps the jitter buffer. Fixed slots made once: pushing into a
// full queue fails (the packet is dropped) and nothing is ever allocated after creation, so
// a flood of datagrams costs no memory.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "jitter_buffer.h"

namespace velmora {

// 640 ms of packets at the normal pace.
inline constexpr std::size_t kPacketQueueDepth = 32;

struct QueuedPacket {
  std::uint64_t seq = 0;
  std::int64_t arrival_us = 0;
  std::uint16_t size = 0;
  std::array<std::uint8_t, kMaxPayload> data{};
  std::span<const std::uint8_t> payload() const { return std::span(data.data(), size); }
};

class PacketQueue {
 public:
  explicit PacketQueue(std::size_t capacity) : slots_(capacity) {}

  // Producer side. False when the queue is full or the payload too large.
  bool push(std::uint64_t seq, std::int64_t arrival_us, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxPayload) return false;
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= slots_.size()) return false;
    QueuedPacket& slot = slots_[tail % slots_.size()];
    slot.seq = seq;
    slot.arrival_us = arrival_us;
    slot.size = static_cast<std::uint16_t>(payload.size());
    std::copy(payload.begin(), payload.end(), slot.data.begin());
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer side: the oldest packet, or null; it stays valid until pop().
  const QueuedPacket* front() const {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head % slots_.size()];
  }
  void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  std::vector<QueuedPacket> slots_;
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
};

class PacketProducer {
 public:
  explicit PacketProducer(std::shared_ptr<PacketQueue> queue) : queue_(std::move(queue)) {}
  bool push(std::uint64_t seq, std::int64_t arrival_us, std::span<const std::uint8_t> payload) {
    return queue_->push(seq, arrival_us, payload);
  }

 private:
  std::shared_ptr<PacketQueue> queue_;
};

class PacketConsumer {
 public:
  explicit PacketConsumer(std::shared_ptr<PacketQueue> queue) : queue_(std::move(queue)) {}
  const QueuedPacket* front() const { return queue_->front(); }
  void pop() { queue_->pop(); }

 private:
  std::shared_ptr<PacketQueue> queue_;
};

inline std::pair<PacketProducer, PacketConsumer> make_packet_queue(
    std::size_t capacity = kPacketQueueDepth) {
  auto queue = std::make_shared<PacketQueue>(capacity);
  return {PacketProducer(queue), PacketConsumer(queue)};
}

// Microseconds of the steady clock: the time base shared by the receive task's arrival
// stamps and the playback callback.
std::int64_t steady_micros();

}  // namespace velmora
