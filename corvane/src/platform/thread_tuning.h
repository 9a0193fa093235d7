// Placement and priority of latency-sensitive worker threads (the serial session,
// the virtual-port bridges).
#pragma once

#include "support/result.h"

namespace corvane {

// Runs the calling thread only on logical processor `cpu` (0-based). A processor
// that does not exist, or that the process may not use, is an error with the
// system's text.
Status pin_current_thread_to_cpu(unsigned cpu);

// Raises the calling thread to the highest ordinary (not real-time) priority the
// process is allowed. Returns the system's error when it may not raise it.
Status raise_current_thread_priority();

}  // namespace corvane
