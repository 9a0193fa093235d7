// Loopback helpers of the TCP link tests: raw peers that play the other end.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "comm_network/net_socket.h"
#include "comm_network/tcp_message.h"

namespace corvane::testing {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

inline sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// A blocking socket connected to 127.0.0.1:port, or a closed one.
inline tcp::Socket connect_loopback(std::uint16_t port, int receive_buffer = 0) {
  tcp::Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (receive_buffer > 0) {
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  const sockaddr_in addr = loopback(port);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) s.close();
  return s;
}

// A TCP socket bound to 127.0.0.1 on a port the system picks, not listening yet:
// connections to it are refused until listen() is called on it.
struct BoundSocket {
  tcp::Socket socket;
  std::uint16_t port = 0;
};

inline BoundSocket bind_loopback() {
  BoundSocket b;
  b.socket = tcp::Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr = loopback(0);
  ::bind(b.socket.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  auto port = tcp::bound_port(b.socket.fd());
  b.port = port ? *port : 0;
  return b;
}

// Accepts one connection, waiting at most `timeout`.
inline tcp::Socket accept_within(int listen_fd, std::chrono::milliseconds timeout) {
  pollfd p{listen_fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return tcp::Socket();
  return tcp::Socket(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

inline bool send_bytes(int fd, const Bytes& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A whole message: length then payload, in one write.
// Sized once and filled: appending to a 4-byte vector trips a false array-bounds
// warning of g++ 12 at -O3.
inline Bytes framed(const Bytes& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  Bytes out(payload.size() + 4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  return out;
}

// Receives exactly `bytes.size()` bytes before `deadline`; false on a time-out,
// a failure or a close.
inline bool receive_exactly(int fd, std::span<std::uint8_t> bytes,
                            std::chrono::steady_clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) continue;
    const ssize_t n = ::recv(fd, bytes.data() + done, bytes.size() - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one message within `timeout`, taking from the socket only its own bytes
// (so that the next call finds the next message); nothing on a time-out, a
// failure or a close.
inline std::optional<Bytes> read_payload(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::uint8_t header[4];
  if (!receive_exactly(fd, header, deadline)) return std::nullopt;
  const std::uint32_t n =
      static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
      static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  if (n > tcp::kMaxPayload) return std::nullopt;
  Bytes payload(n);
  if (!receive_exactly(fd, payload, deadline + 2s)) return std::nullopt;
  return payload;
}

// True once the peer has closed the connection (reads until end of stream).
inline bool closed_by_peer(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::uint8_t sink[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n <= 0) return true;
  }
  return false;
}

// Polls `cond` every 5 ms until it holds or `timeout` passes.
inline bool eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds timeout = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return cond();
}

}  // namespace corvane::testing
