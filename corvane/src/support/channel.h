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
#include <functional>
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
  // Called after each value sent (outside the lock), for a receiver that waits on
  // something else besides the channel.
  std::shared_ptr<const std::function<void()>> on_send;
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
    auto hook = core_->on_send;
    lock.unlock();
    core_->not_empty.notify_one();
    if (hook) (*hook)();
    return true;
  }

  // Sends every value of `values` in order, as send() would, but wakes the receiver
  // once for the lot: a receiver that also waits on something else pays one
  // wake-up per batch, not one per value. `values` is emptied. Returns false when
  // the receiver is gone (the values not yet sent are dropped).
  template <class Container>
  bool send_batch(Container& values) {
    if (!core_) return false;
    if (values.empty()) return true;
    if (core_->capacity != 0) {
      // A bounded channel may have to wait for room: the receiver must hear of
      // what came before.
      bool sent = true;
      for (auto& v : values) {
        if (!send(std::move(v))) {
          sent = false;
          break;
        }
      }
      values.clear();
      return sent;
    }
    std::unique_lock lock(core_->mu);
    if (!core_->receiver_alive) {
      values.clear();
      return false;
    }
    for (auto& v : values) core_->queue.push_back(std::move(v));
    values.clear();
    auto hook = core_->on_send;
    lock.unlock();
    core_->not_empty.notify_one();
    if (hook) (*hook)();
    return true;
  }

  // Sends without waiting. Returns false when full or when the receiver is gone.
  bool try_send(T value) {
    if (!core_) return false;
    std::unique_lock lock(core_->mu);
    if (!core_->receiver_alive) return false;
    if (core_->capacity != 0 && core_->queue.size() >= core_->capacity) return false;
    core_->queue.push_back(std::move(value));
    auto hook = core_->on_send;
    lock.unlock();
    core_->not_empty.notify_one();
    if (hook) (*hook)();
    return true;
  }

  // Tells the receiver to look again without sending anything: a receiver that
  // also waits on something else (see Receiver::set_send_hook) ends that wait.
  // For a sender whose news lies beside the channel (a flag it has just set).
  void notify_receiver() {
    if (!core_) return;
    std::shared_ptr<const std::function<void()>> hook;
    {
      std::lock_guard lock(core_->mu);
      if (!core_->receiver_alive) return;
      hook = core_->on_send;
    }
    if (hook) (*hook)();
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

  // Calls `hook` after every value sent from now on (and on notify_receiver()),
  // on the sender's thread, outside the channel's lock.
  void set_send_hook(std::function<void()> hook) {
    if (!core_) return;
    std::lock_guard lock(core_->mu);
    core_->on_send = std::make_shared<const std::function<void()>>(std::move(hook));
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
      core_->on_send.reset();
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
