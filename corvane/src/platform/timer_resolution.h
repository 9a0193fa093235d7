// System timer resolution for the process's whole life (1 ms where the system has
// a coarse default tick).
#pragma once

namespace corvane {

// Asks for 1 ms sleeps and waits. Linux timers are already that fine, so there
// it does nothing.
void begin_timer_resolution();
// Gives back what begin_timer_resolution asked for.
void end_timer_resolution();

// Holds the fine resolution for its lifetime.
class TimerResolutionGuard {
 public:
  TimerResolutionGuard() { begin_timer_resolution(); }
  ~TimerResolutionGuard() { end_timer_resolution(); }
  TimerResolutionGuard(const TimerResolutionGuard&) = delete;
  TimerResolutionGuard& operator=(const TimerResolutionGuard&) = delete;
};

}  // namespace corvane
