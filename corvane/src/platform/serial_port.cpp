#include "platform/serial_port.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/custom_baud.h"

namespace corvane {

namespace {

// How long a write may make no progress before the line counts as stuck. There is
// no flow control, so only a dead driver or a peer that stopped reading gets here.
constexpr int kWriteStallMs = 2000;
// Where a port cannot wait on a wake signal and its bytes together: how long it
// waits for bytes alone before it looks at the signal again.
constexpr int kWakeSliceMs = 3;

std::string system_error(int err) { return std::strerror(err); }

Error errno_error() { return make_error(system_error(errno)); }

speed_t standard_speed(std::uint32_t baud) {
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
#ifdef B460800
    case 460800:
      return B460800;
#endif
#ifdef B500000
    case 500000:
      return B500000;
#endif
#ifdef B576000
    case 576000:
      return B576000;
#endif
#ifdef B921600
    case 921600:
      return B921600;
#endif
#ifdef B1000000
    case 1000000:
      return B1000000;
#endif
#ifdef B1152000
    case 1152000:
      return B1152000;
#endif
#ifdef B1500000
    case 1500000:
      return B1500000;
#endif
#ifdef B2000000
    case 2000000:
      return B2000000;
#endif
#ifdef B2500000
    case 2500000:
      return B2500000;
#endif
#ifdef B3000000
    case 3000000:
      return B3000000;
#endif
#ifdef B3500000
    case 3500000:
      return B3500000;
#endif
#ifdef B4000000
    case 4000000:
      return B4000000;
#endif
    default:
      return B0;
  }
}

// Raw 8N1 without flow control; reads never block in the driver (poll decides).
Status configure(int fd, std::uint32_t baud) {
  if (baud == 0) return make_error(system_error(EINVAL));
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return errno_error();
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = standard_speed(baud);
  if (speed != B0) {
    if (cfsetspeed(&tio, speed) != 0) return errno_error();
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return errno_error();
  if (speed == B0) {
    if (int err = set_custom_baud(fd, baud); err != 0) return make_error(system_error(err));
  }
  // Raise DTR and RTS as a terminal program would; a pseudo-terminal has no modem
  // lines and answers ENOTTY, which is no reason to refuse the port.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    return errno_error();
  }
  tcflush(fd, TCIOFLUSH);
  return ok_status();
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixSerialPort() override {
    ioctl(fd_, TIOCNXCL);
    close(fd_);
  }
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return wait_and_read(buffer, timeout_ms, kNoWaitHandle);
  }

  Result<std::size_t> read_or_wake(std::span<std::uint8_t> buffer, int timeout_ms,
                                   const WakeSignal& wake) override {
    const WaitHandle handle = wake.wait_handle();
    if (handle == kNoWaitHandle) return SerialPort::read_or_wake(buffer, timeout_ms, wake);
    return wait_and_read(buffer, timeout_ms, handle);
  }

  Status write_all(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return errno_error();
      pollfd pfd{fd_, POLLOUT, 0};
      const int ready = poll(&pfd, 1, kWriteStallMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return errno_error();
      if (ready == 0) return make_error(system_error(ETIMEDOUT));
      if (pfd.revents & POLLNVAL) return make_error(system_error(EBADF));
      if ((pfd.revents & (POLLERR | POLLHUP)) && !(pfd.revents & POLLOUT)) {
        return make_error(system_error(EIO));
      }
    }
    return ok_status();
  }

  Status drain() override {
    while (tcdrain(fd_) != 0) {
      if (errno == EINTR) continue;
      if (errno == ENOTTY) break;
      return errno_error();
    }
    return ok_status();
  }

  const std::string& name() const override { return name_; }

 private:
  // One wait on the port and, when `wake` is a descriptor, on it too: a raised
  // wake ends the wait with nothing read (and stays raised for its owner).
  Result<std::size_t> wait_and_read(std::span<std::uint8_t> buffer, int timeout_ms,
                                    WaitHandle wake) {
    if (buffer.empty()) return std::size_t{0};
    pollfd fds[2] = {{fd_, POLLIN, 0}, {static_cast<int>(wake), POLLIN, 0}};
    const nfds_t count = wake == kNoWaitHandle ? 1 : 2;
    const int ready = poll(fds, count, timeout_ms < 0 ? 0 : timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) return std::size_t{0};
      return errno_error();
    }
    const pollfd& pfd = fds[0];
    if (ready == 0 || pfd.revents == 0) return std::size_t{0};
    if (pfd.revents & POLLNVAL) return make_error(system_error(EBADF));
    // With POLLHUP and data still pending, the data is read first; the next read
    // then reports the hang-up.
    if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && (errno == EAGAIN || errno == EINTR) && !(pfd.revents & (POLLHUP | POLLERR))) {
        return std::size_t{0};
      }
      // Ready but nothing to read: the device went away (an unplugged adapter, a
      // closed peer). That must not look like a quiet radio.
      return make_error(system_error(n < 0 && errno != EAGAIN ? errno : EIO));
    }
    return std::size_t{0};
  }

  int fd_;
  std::string name_;
};

class SystemSerialOpener final : public SerialPortOpener {
 public:
  Result<SerialPortPtr> open(const std::string& name, std::uint32_t baud_rate) override {
    return open_serial_port(name, baud_rate);
  }
};

}  // namespace

Result<std::size_t> SerialPort::read_or_wake(std::span<std::uint8_t> buffer, int timeout_ms,
                                             const WakeSignal& wake) {
  int left = timeout_ms < 0 ? 0 : timeout_ms;
  for (;;) {
    const int slice = std::min(left, kWakeSliceMs);
    if (wake.raised()) return read(buffer, 0);
    auto got = read(buffer, slice);
    if (!got.ok() || got.value() > 0) return got;
    left -= slice;
    if (left <= 0) return got;
  }
}

Result<SerialPortPtr> serial_port_from_fd(int fd, const std::string& name,
                                          std::uint32_t baud_rate) {
  if (fd < 0) return make_error(system_error(EBADF));
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    return make_error(system_error(err));
  }
  if (Status s = configure(fd, baud_rate); !s) {
    close(fd);
    return make_error(s.error());
  }
  return SerialPortPtr(std::make_unique<PosixSerialPort>(fd, name));
}

Result<SerialPortPtr> open_serial_port(const std::string& name, std::uint32_t baud_rate) {
  if (name.empty()) return make_error(system_error(ENOENT));
  const std::string path = name.find('/') == std::string::npos ? "/dev/" + name : name;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno_error();
  // Two programs on one radio port garble each other's frames: claim the port
  // both ways (the tty's exclusive mode and an advisory lock other tools honour).
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    return make_error(system_error(err));
  }
  if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
    const int err = errno;
    close(fd);
    return make_error(system_error(err));
  }
  return serial_port_from_fd(fd, name, baud_rate);
}

Result<std::vector<std::string>> list_serial_ports() {
  sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK) {
    char* msg = sp_last_error_message();
    std::string text = msg ? msg : system_error(EIO);
    sp_free_error_message(msg);
    return make_error(std::move(text));
  }
  std::vector<std::string> names;
  for (sp_port** p = ports; p && *p; ++p) {
    if (const char* n = sp_get_port_name(*p)) names.emplace_back(n);
  }
  sp_free_port_list(ports);
  return names;
}

std::shared_ptr<SerialPortOpener> system_serial_opener() {
  static std::shared_ptr<SerialPortOpener> opener = std::make_shared<SystemSerialOpener>();
  return opener;
}

}  // namespace corvane
