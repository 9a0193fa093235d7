/*
 * Keeps the signal as one flag under a mutex: raise() sets it, take() clears it and wait_for()
 * sleeps on a condition variable until it is set.
 */
#include "platform/wake_signal.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace corvane {

namespace {

class LocalWakeSignal final : public WakeSignal {
 public:
  void raise() override {
    {
      std::lock_guard lock(mu_);
      raised_ = true;
    }
    // Notified after unlocking, so a woken waiter does not block on a mutex still held here.
    cv_.notify_all();
  }
  bool take() override {
    std::lock_guard lock(mu_);
    return std::exchange(raised_, false);
  }
  bool raised() const override {
    std::lock_guard lock(mu_);
    return raised_;
  }
  bool wait_for(Duration timeout) const override {
    std::unique_lock lock(mu_);
    // The predicate catches a raise made before the wait began and ignores spurious wake-ups.
    return cv_.wait_for(lock, timeout, [this] { return raised_; });
  }
  WaitHandle wait_handle() const override { return kNoWaitHandle; }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool raised_ = false;
};

}  // namespace

WakeSignalPtr make_local_wake_signal() { return std::make_shared<LocalWakeSignal>(); }

}  // namespace corvane
