/*
 * Empty bodies let TimerResolutionGuard be used unchanged on this system.
 */
#include "platform/timer_resolution.h"

namespace corvane {

void begin_timer_resolution() {}

void end_timer_resolution() {}

}  // namespace corvane
