// The radio's (and the virtual CAT ports') serial line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/wake_signal.h"
#include "support/result.h"

namespace corvane {

// An open serial port: raw 8N1, no flow control.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Reads what is available, waiting up to `timeout_ms` for the first byte.
  // Returns the number of bytes read, 0 on a time-out. A hang-up, an end of
  // file or any other failure is an error (an unplugged adapter is not silence).
  virtual Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout_ms) = 0;

  // Reads as read() does, but a raised `wake` also ends the wait (0 bytes read,
  // the signal left raised). Bytes already waiting are read first. A port or a
  // signal that cannot be waited on together waits in slices of a few
  // milliseconds and looks at the signal between them.
  virtual Result<std::size_t> read_or_wake(std::span<std::uint8_t> buffer, int timeout_ms,
                                           const WakeSignal& wake);

  // Writes every byte (waiting as needed).
  virtual Status write_all(std::span<const std::uint8_t> bytes) = 0;

  // Waits until everything written has left the port.
  virtual Status drain() = 0;

  virtual const std::string& name() const = 0;
};

using SerialPortPtr = std::unique_ptr<SerialPort>;

// Opens a port by path (on POSIX, "/dev/ttyUSB0" or a pseudo-terminal; a bare name
// such as "ttyUSB0" is looked for under /dev). Exclusive open; any baud rate the
// system accepts. The error text is the system's.
Result<SerialPortPtr> open_serial_port(const std::string& name, std::uint32_t baud_rate);

// Opens the port object over an already open file descriptor (tests with openpty).
// Takes ownership of `fd`.
Result<SerialPortPtr> serial_port_from_fd(int fd, const std::string& name, std::uint32_t baud_rate);

// Lists the serial ports of the system (libserialport), in enumeration order.
Result<std::vector<std::string>> list_serial_ports();

// Something that opens ports, injected into workers so tests can hand them fakes.
class SerialPortOpener {
 public:
  virtual ~SerialPortOpener() = default;
  virtual Result<SerialPortPtr> open(const std::string& name, std::uint32_t baud_rate) = 0;
};

// Opens real ports through open_serial_port.
std::shared_ptr<SerialPortOpener> system_serial_opener();

}  // namespace corvane
