// The wake signal as a pipe: raised while a byte waits in it, so poll() sees it
// readable beside a serial port's descriptor.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/wake_signal.h"

namespace corvane {

namespace {

bool set_flags(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  const int fd_flags = fcntl(fd, F_GETFD);
  return fl >= 0 && fd_flags >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) == 0;
}

// poll() on the read end; -1 waits without end, and EINTR counts as not raised.
bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

class PipeWakeSignal final : public WakeSignal {
 public:
  PipeWakeSignal(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  ~PipeWakeSignal() override {
    ::close(read_fd_);
    ::close(write_fd_);
  }
  PipeWakeSignal(const PipeWakeSignal&) = delete;
  PipeWakeSignal& operator=(const PipeWakeSignal&) = delete;

  void raise() override {
    const std::uint8_t one = 1;
    // A full pipe (EAGAIN) is raised already.
    while (::write(write_fd_, &one, 1) < 0 && errno == EINTR) {
    }
  }

  bool take() override {
    bool was = false;
    std::uint8_t buf[64];
    for (;;) {
      const ssize_t n = ::read(read_fd_, buf, sizeof buf);
      if (n > 0) {
        was = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return was;
    }
  }

  bool raised() const override { return readable(read_fd_, 0); }

  bool wait_for(Duration timeout) const override {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    return readable(read_fd_, ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30)));
  }

  WaitHandle wait_handle() const override { return read_fd_; }

 private:
  int read_fd_;
  int write_fd_;
};

}  // namespace

WakeSignalPtr make_wake_signal() {
  int fds[2] = {-1, -1};
  if (::pipe(fds) == 0) {
    if (set_flags(fds[0]) && set_flags(fds[1])) {
      return std::make_shared<PipeWakeSignal>(fds[0], fds[1]);
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Out of descriptors: the session still wakes, between short waits.
  return make_local_wake_signal();
}

}  // namespace corvane
