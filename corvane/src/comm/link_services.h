// What every radio-link worker gets handed in: console, clock, redraw waker and
// the way it opens serial ports. Tests hand fakes.
#pragma once

#include <memory>

#include "platform/serial_port.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/redraw_waker.h"

namespace corvane {

struct LinkServices {
  ConsolePtr console = std_console();
  std::shared_ptr<Clock> clock = system_clock();
  WakerPtr waker = std::make_shared<NullWaker>();
  std::shared_ptr<SerialPortOpener> opener = system_serial_opener();
};

}  // namespace corvane
