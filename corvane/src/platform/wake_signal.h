// A signal that one thread raises to end another thread's wait early. The serial
// session waits on its port and on such a signal together, so that a command
// queued for the radio, a stop or a remote client coming or going is acted on
// at once rather than when the wait runs out.
#pragma once

#include <cstdint>
#include <memory>

#include "support/clock.h"

namespace corvane {

// What a port's wait can take in beside its own bytes: on POSIX systems a
// descriptor that polls readable while the signal is raised (an event handle
// where the system waits on handles).
using WaitHandle = std::intptr_t;
inline constexpr WaitHandle kNoWaitHandle = -1;

class WakeSignal {
 public:
  virtual ~WakeSignal() = default;

  // From any thread. Raised any number of times, it stays raised until taken.
  virtual void raise() = 0;
  // Clears the signal; true when it had been raised.
  virtual bool take() = 0;
  // True while raised (does not clear it).
  virtual bool raised() const = 0;
  // Waits up to `timeout` for the signal, leaving it raised; true when raised.
  virtual bool wait_for(Duration timeout) const = 0;
  // kNoWaitHandle when this signal cannot be waited on together with a port;
  // such a port then waits in short slices and looks at raised() between them.
  virtual WaitHandle wait_handle() const = 0;
};

using WakeSignalPtr = std::shared_ptr<WakeSignal>;

// A signal without a system handle (a mutex and a condition variable): what is
// left when the system refuses a handle.
WakeSignalPtr make_local_wake_signal();

// The system's signal, with a wait handle where the system gives one. Never null.
WakeSignalPtr make_wake_signal();

}  // namespace corvane
