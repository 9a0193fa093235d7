// Multi-producer, single-consumer channels, bounded or unbounded.
//
// A channel has any number of Senders (copyable) and one Receiver (move only).
// A send fails once the receiver is gone; a receive tells "empty" from
// "every sender gone" (disconnected) once the queue has been drained.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane {

enum class RecvStatus { Value, Empty, Disconnected };

template <class T>
struct RecvResult {
  RecvStatus status = RecvStatus::Empty;
  std::optional<T> value;

  bool has_value() const { return status == RecvStatus::Value; }
  bool disconnected() const { return status == RecvStatus::Disconnected; }
};

namespace detail {

template <class T>
struct ChannelCore {
  explicit ChannelCore(std::size_t cap) : capacity(cap) {}

  std::mutex mu;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<T> queue;
  std::size_t capacity;  // 0 = unbounded
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    attach();
  }
  Sender(const Sender& o) : core_(o.core_) { attach(); }
  Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
  Sender& operator=(const Sender& o) {
    if (this != &o) {
      detach();
      core_ = o.core_;
      attach();
    }
    return *this;
  }
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      detach();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  ~Sender() { detach(); }

  bool valid() const { return core_ != nullptr; }

  // Sends a value. On a bounded channel this waits while the channel is full.
  // Returns false when the receiver is gone (the value is dropped).
  bool send(T value) {
    if (!core_) return false;
    std::unique_lock lock(core_->mu);
    if (core_->capacity != 0) {
      core_->not_full.wait(
          lock, [&] { return !core_->receiver_alive || core_->queue.size() < core_->capacity; });
    }
    if (!core_->receiver_alive) return false;
    core_->queue.push_back(std::move(value));
    lock.unlock();
    core_->not_empty.notify_one();
    return true;
  }

  // Sends without waiting. Returns false when full or when the receiver is gone.
  bool try_send(T value) {
    if (!core_) return false;
    std::unique_lock lock(core_->mu);
    if (!core_->receiver_alive) return false;
    if (core_->capacity != 0 && core_->queue.size() >= core_->capacity) return false;
    core_->queue.push_back(std::move(value));
    lock.unlock();
    core_->not_empty.notify_one();
    return true;
  }

  // True when the receiver has been dropped.
  bool is_closed() const {
    if (!core_) return true;
    std::lock_guard lock(core_->mu);
    return !core_->receiver_alive;
  }

  void reset() { detach(); }

 private:
  void attach() {
    if (!core_) return;
    std::lock_guard lock(core_->mu);
    ++core_->senders;
  }
  void detach() {
    if (!core_) return;
    {
      std::lock_guard lock(core_->mu);
      --core_->senders;
    }
    core_->not_empty.notify_all();
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& o) noexcept : core_(std::move(o.core_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      close();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  bool valid() const { return core_ != nullptr; }

  RecvResult<T> try_recv() {
    if (!core_) return {RecvStatus::Disconnected, std::nullopt};
    std::unique_lock lock(core_->mu);
    return take(lock);
  }

  // Waits up to `timeout` for a value.
  template <class Rep, class Period>
  RecvResult<T> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    if (!core_) return {RecvStatus::Disconnected, std::nullopt};
    std::unique_lock lock(core_->mu);
    core_->not_empty.wait_for(lock, timeout,
                              [&] { return !core_->queue.empty() || core_->senders == 0; });
    return take(lock);
  }

  // Waits for a value; Disconnected once the queue is empty and every sender is gone.
  RecvResult<T> recv() {
    if (!core_) return {RecvStatus::Disconnected, std::nullopt};
    std::unique_lock lock(core_->mu);
    core_->not_empty.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
    return take(lock);
  }

  // Number of queued values (for tests and diagnostics).
  std::size_t size() const {
    if (!core_) return 0;
    std::lock_guard lock(core_->mu);
    return core_->queue.size();
  }

  void close() {
    if (!core_) return;
    {
      std::lock_guard lock(core_->mu);
      core_->receiver_alive = false;
      core_->queue.clear();
    }
    core_->not_full.notify_all();
    core_.reset();
  }

 private:
  RecvResult<T> take(std::unique_lock<std::mutex>& lock) {
    if (!core_->queue.empty()) {
      RecvResult<T> r{RecvStatus::Value, std::move(core_->queue.front())};
      core_->queue.pop_front();
      lock.unlock();
      core_->not_full.notify_one();
      return r;
    }
    return {core_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty, std::nullopt};
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>(0);
  return {Sender<T>(core), Receiver<T>(core)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>(capacity == 0 ? 1 : capacity);
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace corvane
