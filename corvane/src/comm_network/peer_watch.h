// Tells a client that no longer takes what the server sends from one that is
// merely quiet, from what the system reports of the connection's sending side.
#pragma once

#include <cstdint>
#include <optional>

#include "comm_network/net_socket.h"
#include "support/clock.h"

namespace corvane::tcp {

class PeerStallWatch {
 public:
  struct Limits {
    // Bytes wait here and the peer's TCP acknowledges none of them: the peer is
    // gone (a dropped route, a machine asleep) or its receive room is full.
    Duration no_ack = seconds(3);
    // The peer's receive room shrinks while we keep writing and never grows back:
    // its program does not read. The room must be down by at least `unread_slack`
    // bytes, and writes must have happened within `writing_window`, so a client
    // that read everything of a last burst is never taken for a stalled one.
    Duration unread = seconds(3);
    std::uint32_t unread_slack = 1024;
    Duration writing_window = seconds(1);
  };

  PeerStallWatch() = default;
  explicit PeerStallWatch(Limits limits) : limits_(limits) {}

  // One look at the connection. `wrote`: bytes were written since the last look.
  // True once the peer counts as stalled.
  bool stalled(Instant now, const SendProgress& progress, bool wrote);

 private:
  Limits limits_;
  bool started_ = false;
  std::uint64_t last_acked_ = 0;
  Instant acked_at_{};
  std::optional<Instant> last_write_at_;
  std::uint32_t max_window_ = 0;
  std::uint32_t last_window_ = 0;
  std::optional<Instant> shrinking_since_;
};

}  // namespace corvane::tcp
