// Tells a client that no longer takes what the server sends from one that is
// merely quiet or slow, from what the system reports of the connection's sending
// side.
#pragma once

#include <cstdint>
#include <optional>

#include "comm_network/net_socket.h"
#include "support/clock.h"

namespace corvane::tcp {

// A client that keeps reading is never counted as stalled, however far behind
// the server it falls, however unevenly a loaded machine lets it read and
// whatever receive buffer its system holds for it: what counts is whether its
// program takes anything at all.
class PeerStallWatch {
 public:
  struct Limits {
    // Bytes wait here and the peer's TCP acknowledges none of them: the peer is
    // gone (a dropped route, a machine asleep) or its receive room is full.
    Duration no_ack = seconds(3);
    // The peer's program takes nothing while we keep writing: what its TCP has
    // acknowledged piles up in its receive room (the room it announces is down
    // by at least `unread_slack` bytes) and the room's far edge (acknowledged
    // bytes plus the room announced) stays where it was. A program that reads
    // moves that edge on by what it takes, about as fast as bytes are
    // acknowledged, whereas a system that holds bytes unread moves it by a part
    // of them at most: it announces only a share of its free memory as room (on
    // Linux, the share it estimates from the packets' overhead), and it gives
    // some room back when it compacts what it holds. So the edge must move by
    // more than `edge_slack` plus half the bytes acknowledged meanwhile for the
    // program to count as reading. Writes must have happened within
    // `writing_window`: without them the peer announces nothing new, and a
    // client that read a last burst is never taken for a stalled one.
    Duration unread = seconds(3);
    std::uint32_t unread_slack = 1024;
    std::uint32_t edge_slack = 2048;
    Duration writing_window = seconds(1);
    // A system never takes back room it announced. When it lowers the room it
    // is willing to announce (a large buffer announced whole at the start, or a
    // new estimate of the packets' overhead once their sizes change), the edge
    // stands still while the bytes in flight use up the difference, however
    // fast its program reads. Linux lowers it by up to about one segment of the
    // route (64 KiB on loopback), and does so only for rooms larger than those
    // of a small buffer. So on a room that was ever above `steady_room`, the
    // edge must also have fallen behind the acknowledgements by `lowered_room`
    // bytes since the room began to shrink before the peer counts as stalled.
    // A program that stopped reading behind such a room is found that much
    // later: at 80 scope sweeps a second, about 2.5 s.
    std::uint32_t steady_room = 160 * 1024;
    std::uint32_t lowered_room = 96 * 1024;
  };

  PeerStallWatch() = default;
  explicit PeerStallWatch(Limits limits) : limits_(limits) {}

  // One look at the connection. `wrote`: bytes were written since the last look.
  // True once the peer counts as stalled.
  bool stalled(Instant now, const SendProgress& progress, bool wrote);

 private:
  struct Mark {
    Instant at;
    std::uint64_t edge = 0;
    std::uint64_t acked = 0;
  };
  // True when the edge moved on from `from` as a reading program moves it.
  bool took_since(const Mark& from, std::uint64_t edge, std::uint64_t acked) const;

  Limits limits_;
  bool started_ = false;
  std::uint64_t last_acked_ = 0;
  Instant acked_at_{};
  std::optional<Instant> last_write_at_;
  std::uint32_t max_window_ = 0;
  // Where the peer's room ended and what was acknowledged when it began to hold
  // bytes unread.
  std::optional<Mark> unread_;
};

}  // namespace corvane::tcp
