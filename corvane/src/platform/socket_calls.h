// The socket calls whose form differs from one system to another: opening a
// socket that a started program does not inherit, taking a waiting connection,
// the dead-peer tuning of a TCP connection, what the system tells of a
// connection's sending side, and the text of a system error. The TCP link sees
// only these; each system has its own implementation file.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/result.h"

namespace corvane::tcp {

// The system's text for an error number (errno on POSIX systems).
std::string errno_text(int err);

// A new IPv4 socket of `type` (SOCK_STREAM, SOCK_DGRAM), not inherited by
// programs this process starts; `non_blocking` sets it so at once. -1 and the
// error number in errno on failure.
int open_ipv4_socket(int type, bool non_blocking = false);

// What an accept on a non-blocking listening socket gave.
struct Accepted {
  enum class Outcome {
    Connection,   // `fd` is a new blocking socket (not inherited), `peer` its address
    NoneWaiting,  // nobody is waiting now
    Retry,        // a connection reset before it was taken, or a signal: nothing to serve
    Failed,       // the listening socket is unusable; `error` says why
  };
  Outcome outcome = Outcome::Failed;
  int fd = -1;
  sockaddr_in peer{};
  std::string error;
};
Accepted accept_connection(int listen_fd);

// Dead-peer detection: keepalive probes after `idle` without traffic, `count`
// probes `interval` apart; and a bound on how long written bytes may stay
// unacknowledged before the connection fails.
struct DeadPeerTimes {
  std::chrono::seconds idle{2};
  std::chrono::seconds interval{1};
  int count = 3;
  std::chrono::milliseconds unacked{5000};
};
Status set_dead_peer_detection(int fd, const DeadPeerTimes& times);

// What the system tells of a connection's sending side.
struct SendProgress {
  std::uint64_t acked = 0;        // bytes the peer's TCP has acknowledged since the start
  std::uint32_t unsent = 0;       // bytes written here and not yet acknowledged
  std::uint32_t peer_window = 0;  // receive room the peer last announced
};
Result<SendProgress> send_progress(int fd);

}  // namespace corvane::tcp
