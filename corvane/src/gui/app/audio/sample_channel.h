// The bounded sample channel of an audio bridge: a fixed ring of float samples
// between the capture thread (sender) and the playback thread (receiver).
// Sending waits while the ring is full; receiving never waits. Either end's
// release is seen by the other: a waiting sender returns once the receiver is
// gone, and the receiver reads silence once everything is drained.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane {

// One second of mono sound at 48 kHz.
inline constexpr std::size_t kBridgeChannelCapacity = 48'000;

class SampleChannel {
 public:
  explicit SampleChannel(std::size_t capacity);

  // Sends every sample in order, waiting for room while the ring is full.
  // Returns the number sent: fewer than `count` once the receiver is gone or
  // the channel was closed.
  std::size_t send(const float* samples, std::size_t count);
  // Takes up to `count` samples without waiting; returns how many were taken.
  std::size_t try_recv(float* out, std::size_t count);

  std::size_t size() const;
  // Drops up to `count` of the oldest samples; returns how many were dropped.
  std::size_t discard(std::size_t count);
  std::size_t capacity() const { return ring_.size(); }

  // Releases the receiving end: waiting and later sends fail at once.
  void close_receiver();
  void close_sender();
  bool receiver_closed() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable not_full_;
  std::vector<float> ring_;
  std::size_t head_ = 0;  // next sample to read
  std::size_t size_ = 0;
  bool receiver_alive_ = true;
  bool sender_alive_ = true;
};

// Keeps the delay that a bridge's channel holds small. Two sound cards seldom start together
// (an idle sound server starts a new stream a second or more late) and never run on exactly
// the same clock, so the capture side can get ahead of the playback side and the channel
// would keep that lead, up to a second, for the life of the bridge. After each playback
// buffer the channel's fill is noted; over half a second of playback its lowest value is
// the delay that could go, and what exceeds a few milliseconds is dropped, oldest first.
class BacklogLimiter {
 public:
  // `rate` samples per second leave the channel on the playback side (sample rate times
  // channels); whole groups of `alignment` samples are dropped, so interleaved channels
  // stay in place.
  BacklogLimiter(std::size_t rate, std::size_t alignment);

  // After a playback buffer of `consumed` samples, with `backlog` samples left in the
  // channel: how many to drop now.
  std::size_t after_read(std::size_t consumed, std::size_t backlog);

  std::size_t allowance() const { return allowance_; }

 private:
  std::size_t alignment_;
  std::size_t allowance_;  // what may stay: a few milliseconds
  std::size_t window_;     // half a second of playback
  std::size_t seen_ = 0;
  std::size_t lowest_ = static_cast<std::size_t>(-1);
};

// The two ends; each closes its side when released.
class SampleSender {
 public:
  explicit SampleSender(std::shared_ptr<SampleChannel> channel) : channel_(std::move(channel)) {}
  SampleSender(SampleSender&&) = default;
  SampleSender& operator=(SampleSender&&) = default;
  ~SampleSender() {
    if (channel_) channel_->close_sender();
  }
  std::size_t send(const float* samples, std::size_t count) {
    return channel_->send(samples, count);
  }

 private:
  std::shared_ptr<SampleChannel> channel_;
};

class SampleReceiver {
 public:
  explicit SampleReceiver(std::shared_ptr<SampleChannel> channel) : channel_(std::move(channel)) {}
  SampleReceiver(SampleReceiver&&) = default;
  SampleReceiver& operator=(SampleReceiver&&) = default;
  ~SampleReceiver() {
    if (channel_) channel_->close_receiver();
  }
  std::size_t try_recv(float* out, std::size_t count) { return channel_->try_recv(out, count); }
  std::size_t backlog() const { return channel_->size(); }
  std::size_t discard(std::size_t count) { return channel_->discard(count); }

 private:
  std::shared_ptr<SampleChannel> channel_;
};

}  // namespace corvane
