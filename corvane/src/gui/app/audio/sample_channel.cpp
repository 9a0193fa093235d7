/*
 * Passes samples between two threads through a ring guarded by one mutex, and works out how much
 * built-up delay to drop. A blocked sender is woken by reads, discards and the receiver's closing.
 * The limiter never touches the channel: it is told the consumed count and remaining fill, and
 * returns a number for its caller to discard.
 */
#include "gui/app/audio/sample_channel.h"

#include <algorithm>

namespace corvane {

// At least one slot, since a size of 0 would break the modulo and leave senders waiting for room.
SampleChannel::SampleChannel(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

std::size_t SampleChannel::send(const float* samples, std::size_t count) {
  std::size_t sent = 0;
  std::unique_lock lock(mu_);
  while (sent < count) {
    // The wait gives up the lock so the receiver can drain; a count above the capacity therefore
    // goes through in portions.
    not_full_.wait(lock, [&] { return !receiver_alive_ || size_ < ring_.size(); });
    if (!receiver_alive_) break;
    while (sent < count && size_ < ring_.size()) {
      ring_[(head_ + size_) % ring_.size()] = samples[sent++];
      ++size_;
    }
  }
  return sent;
}

std::size_t SampleChannel::try_recv(float* out, std::size_t count) {
  std::size_t taken = 0;
  {
    std::lock_guard lock(mu_);
    while (taken < count && size_ > 0) {
      out[taken++] = ring_[head_];
      head_ = (head_ + 1) % ring_.size();
      --size_;
    }
  }
  if (taken > 0) not_full_.notify_all();
  return taken;
}

std::size_t SampleChannel::size() const {
  std::lock_guard lock(mu_);
  return size_;
}

std::size_t SampleChannel::discard(std::size_t count) {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mu_);
    dropped = std::min(count, size_);
    head_ = (head_ + dropped) % ring_.size();
    size_ -= dropped;
  }
  if (dropped > 0) not_full_.notify_all();
  return dropped;
}

void SampleChannel::close_receiver() {
  {
    std::lock_guard lock(mu_);
    receiver_alive_ = false;
  }
  not_full_.notify_all();
}

void SampleChannel::close_sender() {
  std::lock_guard lock(mu_);
  sender_alive_ = false;
}

bool SampleChannel::receiver_closed() const {
  std::lock_guard lock(mu_);
  return !receiver_alive_;
}

namespace {
// What the channel may keep beyond the playback's own needs, and how often it is looked at.
constexpr std::size_t kAllowanceMs = 5;
constexpr std::size_t kWindowMs = 500;
}  // namespace

BacklogLimiter::BacklogLimiter(std::size_t rate, std::size_t alignment)
    : alignment_(std::max<std::size_t>(alignment, 1)),
      allowance_(rate * kAllowanceMs / 1000),
      window_(std::max<std::size_t>(rate * kWindowMs / 1000, 1)) {}

std::size_t BacklogLimiter::after_read(std::size_t consumed, std::size_t backlog) {
  lowest_ = std::min(lowest_, backlog);
  seen_ += consumed;
  if (seen_ < window_) return 0;
  const std::size_t excess = lowest_ > allowance_ ? lowest_ - allowance_ : 0;
  seen_ = 0;
  lowest_ = static_cast<std::size_t>(-1);
  // Rounds down to whole groups: at rate 96000 and alignment 2 the allowance is 480, so a lowest
  // fill of 1001 exceeds it by 521 and 520 is returned.
  return excess / alignment_ * alignment_;
}

}  // namespace corvane
