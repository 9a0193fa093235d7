// Thin socket layer of the TCP link: an owning descriptor, the options the link
// sets and the few calls it makes. Errors come back as the system's text. The
// calls whose form is the system's own live in platform/socket_calls.h.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket_calls.h"
#include "support/result.h"
#include "support/stop_flag.h"

namespace corvane::tcp {

// Owns one socket descriptor; closes it when dropped.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& o) noexcept : fd_(o.release()) {}
  Socket& operator=(Socket&& o) noexcept;
  ~Socket() { close(); }

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close();

 private:
  int fd_ = -1;
};

// "a.b.c.d:port".
std::string endpoint_text(const sockaddr_in& addr);

// TCP no-delay: each write leaves at once.
Status set_no_delay(int fd);
// Has the system stamp each received segment with the time it reached this
// machine (read back by read_message). Set on a listening socket, it holds for
// the connections accepted from it, also for what they sent while they waited.
Status set_receive_timestamps(int fd);
// Bound on a blocking send (SO_SNDTIMEO): a peer that stops reading fails the write.
Status set_send_timeout(int fd, std::chrono::milliseconds timeout);
Status set_blocking(int fd, bool blocking);
// Socket buffer sizes (the system may round them up).
Status set_send_buffer(int fd, int bytes);
Status set_receive_buffer(int fd, int bytes);

// A TCP socket listening on every IPv4 interface at `port` (0: the system picks),
// with address reuse so that a restarted server can take its port back at once.
Result<Socket> listen_on_all_ipv4(std::uint16_t port, int backlog);

// Port the socket is bound to.
Result<std::uint16_t> bound_port(int fd);

// The IPv4 address of `host` (dotted address or host name). A literal address is
// taken as it is without any lookup.
Result<sockaddr_in> resolve_ipv4(std::string_view host, std::uint16_t port);

// Receive buffer of a Client-mode station's link. Fixed and small, so that the
// server sees within seconds when this station stops reading (its window shrinks),
// and still room for a fast scope stream over a slow route.
inline constexpr int kClientReceiveBuffer = 32 * 1024;

// Connects with a bound on the wait; the stop flag is watched while waiting.
// The returned socket is blocking. A `receive_buffer` above 0 is set before the
// connection is made (the window the peer sees follows from it).
Result<Socket> connect_with_timeout(const sockaddr_in& addr, std::chrono::milliseconds timeout,
                                    const StopFlag& stop, int receive_buffer = 0);

}  // namespace corvane::tcp
