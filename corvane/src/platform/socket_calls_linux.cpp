// Linux forms of the socket calls: socket type flags, accept4, the TCP_INFO and
// SIOCOUTQ views of the sending side, TCP_USER_TIMEOUT, GNU strerror_r.
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_calls.h"

namespace corvane::tcp {

std::string errno_text(int err) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  return text ? std::string(text) : "erreur " + std::to_string(err);
}

int open_ipv4_socket(int type, bool non_blocking) {
  return ::socket(AF_INET, type | SOCK_CLOEXEC | (non_blocking ? SOCK_NONBLOCK : 0), 0);
}

Accepted accept_connection(int listen_fd) {
  Accepted a;
  socklen_t len = sizeof a.peer;
  // The new socket does not inherit the listener's non-blocking mode on Linux.
  a.fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&a.peer), &len, SOCK_CLOEXEC);
  if (a.fd >= 0) {
    a.outcome = Accepted::Outcome::Connection;
    return a;
  }
  const int err = errno;
  if (err == EAGAIN || err == EWOULDBLOCK) {
    a.outcome = Accepted::Outcome::NoneWaiting;
  } else if (err == EINTR || err == ECONNABORTED) {
    a.outcome = Accepted::Outcome::Retry;
  } else {
    a.outcome = Accepted::Outcome::Failed;
    a.error = errno_text(err);
  }
  return a;
}

Status set_dead_peer_detection(int fd, const DeadPeerTimes& times) {
  const int on = 1;
  const int idle = static_cast<int>(times.idle.count());
  const int interval = static_cast<int>(times.interval.count());
  const int count = times.count;
  const unsigned unacked = static_cast<unsigned>(times.unacked.count());
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacked, sizeof unacked) != 0) {
    return make_error(errno_text(errno));
  }
  return ok_status();
}

Result<SendProgress> send_progress(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return make_error(errno_text(errno));
  int queued = 0;
  if (ioctl(fd, SIOCOUTQ, &queued) != 0) return make_error(errno_text(errno));
  SendProgress p;
  p.acked = info.tcpi_bytes_acked;
  p.unsent = queued > 0 ? static_cast<std::uint32_t>(queued) : 0;
  p.peer_window = info.tcpi_snd_wnd;
  return p;
}

}  // namespace corvane::tcp
