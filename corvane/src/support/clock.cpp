/*
 * Reads and sleeps on the steady clock, behind one shared instance built on first use.
 */
#include "support/clock.h"

#include <thread>

namespace corvane {

Instant SystemClock::now() const { return SteadyClock::now(); }

void SystemClock::sleep_for(Duration d) {
  // Zero or negative waits return at once.
  if (d > Duration::zero()) std::this_thread::sleep_for(d);
}

std::shared_ptr<Clock> system_clock() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace corvane
