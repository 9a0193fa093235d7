// Placement and priority of latency-sensitive worker threads (the serial session,
// the virtual-port bridges).
#pragma once

#include "support/result.h"

namespace corvane {

// Runs the calling thread only on logical processor `cpu` (0-based). A processor
// that does not exist, or that the process may not use, is an error with the
// system's text.
Status pin_current_thread_to_cpu(unsigned cpu);

// Whether latency-sensitive threads are pinned to one fixed processor on this
// system. Not on Linux: its scheduler wakes a raised thread on whichever core
// frees first, while a pinned thread must wait for its one core, whatever holds
// it. Beside a busy real-time thread on that core a pinned session fell silent
// for close to a second at a time (the real-time share left over each second);
// unpinned, its longest wait stayed near 0.1 s. Beside ordinary busy programs
// the pin made no difference that could be measured.
bool fixed_cpu_pinning_wanted();

// Raises the calling thread to the highest ordinary (not real-time) priority the
// process is allowed. Returns the system's error when it may not raise it.
Status raise_current_thread_priority();

}  // namespace corvane
