// An injectable clock: workers and timing rules read time and sleep through it,
// so tests can drive them with a fake clock.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace corvane {

using SteadyClock = std::chrono::steady_clock;
using Instant = SteadyClock::time_point;
using Duration = SteadyClock::duration;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual void sleep_for(Duration d) = 0;
  void sleep_until(Instant t) {
    Instant n = now();
    if (t > n) sleep_for(t - n);
  }
};

// The real monotonic clock.
class SystemClock final : public Clock {
 public:
  Instant now() const override;
  void sleep_for(Duration d) override;
};

// Process-wide real clock.
std::shared_ptr<Clock> system_clock();

// A clock that only moves when told to; sleeping advances it at once.
// Safe to read from several threads.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Instant start = Instant{} + std::chrono::hours(1)) : now_(start) {}
  Instant now() const override {
    std::lock_guard lock(mu_);
    return now_;
  }
  void sleep_for(Duration d) override { advance(d); }
  void advance(Duration d) {
    std::lock_guard lock(mu_);
    now_ += d;
  }
  void set(Instant t) {
    std::lock_guard lock(mu_);
    now_ = t;
  }

 private:
  mutable std::mutex mu_;
  Instant now_;
};

}  // namespace corvane
