/*
 * Wraps the IPv4 socket calls of the TCP link so that a failed call becomes an error result. The
 * option setters work on a plain descriptor they do not own, while listen_on_all_ipv4() and
 * connect_with_timeout() hand back an owning Socket, whose destructor closes it on their early
 * returns. A client resolves the host first and connects to the address it got; a server that
 * listened on port 0 learns its port from bound_port().
 */
#include "comm_network/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::tcp {

Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
    // The old descriptor is closed before the new one is taken; the self check keeps an object
    // from closing the descriptor it is about to keep.
    close();
    fd_ = o.release();
  }
  return *this;
}

void Socket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Resetting to -1 makes a second close, such as the destructor's, do nothing; by then the
    // system may have given the same number to another descriptor.
    fd_ = -1;
  }
}

std::string endpoint_text(const sockaddr_in& addr) {
  char ip[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip)) return "?";
  return fmt::format("{}:{}", ip, ntohs(addr.sin_port));
}

static Status errno_status() { return make_error(errno_text(errno)); }

Status set_no_delay(int fd) {
  int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return errno_status();
  return ok_status();
}

Status set_receive_timestamps(int fd) {
  int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) != 0) return errno_status();
  return ok_status();
}

Status set_send_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  // Split into whole seconds and a rest in microseconds: 2500 ms gives 2 s and 500000 µs. Zero in
  // both means no time limit to the system.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return errno_status();
  return ok_status();
}

Status set_send_buffer(int fd, int bytes) {
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) return errno_status();
  return ok_status();
}

Status set_receive_buffer(int fd, int bytes) {
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) return errno_status();
  return ok_status();
}

Status set_blocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return errno_status();
  // Only O_NONBLOCK changes; the other status flags read above are written back as they were.
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (fcntl(fd, F_SETFL, flags) != 0) return errno_status();
  return ok_status();
}

Result<Socket> listen_on_all_ipv4(std::uint16_t port, int backlog) {
  Socket s(open_ipv4_socket(SOCK_STREAM));
  if (!s.is_open()) return make_error(errno_text(errno));
  int one = 1;
  (void)setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return make_error(errno_text(errno));
  }
  if (::listen(s.fd(), backlog) != 0) return make_error(errno_text(errno));
  return s;
}

Result<std::uint16_t> bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return make_error(errno_text(errno));
  }
  return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

Result<sockaddr_in> resolve_ipv4(std::string_view host, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  const std::string name(host);
  if (name.empty()) return make_error("adresse vide");
  // A result of 1 means a valid dotted address; anything else goes on to the lookup.
  if (inet_pton(AF_INET, name.c_str(), &addr.sin_addr) == 1) return addr;

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    // EAI_SYSTEM leaves the reason in errno; the other codes have their own text.
    std::string text = rc == EAI_SYSTEM ? errno_text(errno) : std::string(gai_strerror(rc));
    if (found) freeaddrinfo(found);
    return make_error(text);
  }
  // Only the first result's address is taken, and the port set above stays. The copy must come
  // before the list is freed.
  std::memcpy(&addr.sin_addr, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr,
              sizeof addr.sin_addr);
  freeaddrinfo(found);
  return addr;
}

Result<Socket> connect_with_timeout(const sockaddr_in& addr, std::chrono::milliseconds timeout,
                                    const StopFlag& stop, int receive_buffer) {
  Socket s(open_ipv4_socket(SOCK_STREAM, true));
  if (!s.is_open()) return make_error(errno_text(errno));
  if (receive_buffer > 0) (void)set_receive_buffer(s.fd(), receive_buffer);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return make_error(errno_text(errno));
    // Wait in short slices so that a stop is seen before the whole time-out.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The cast truncates, so less than 1 ms left already counts as timed out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return make_error(errno_text(ETIMEDOUT));
      if (stop_requested(stop)) return make_error(errno_text(ECANCELED));
      pollfd p{s.fd(), POLLOUT, 0};
      // With 2000 ms left the slice is 100 ms, with 30 ms left it is 30 ms.
      const int slice = static_cast<int>(std::min<long long>(left.count(), 100));
      const int rc = ::poll(&p, 1, slice);
      // An interrupted or empty wait goes round again; the time left is worked out from the fixed
      // deadline, so repeats do not lengthen the total.
      if (rc < 0 && errno != EINTR) return make_error(errno_text(errno));
      if (rc > 0) break;
    }
    // A socket also becomes writable when the connection fails, so SO_ERROR has to tell the
    // outcome.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return make_error(errno_text(err));
  }
  Status blocking = set_blocking(s.fd(), true);
  if (!blocking) return make_error(blocking.error());
  return s;
}

}  // namespace corvane::tcp
