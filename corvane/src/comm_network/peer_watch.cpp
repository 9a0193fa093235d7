#include "comm_network/peer_watch.h"

#include <algorithm>

namespace corvane::tcp {

bool PeerStallWatch::took_since(const Mark& from, std::uint64_t edge, std::uint64_t acked) const {
  const std::uint64_t acked_since = acked - from.acked;
  return edge > from.edge && edge - from.edge > limits_.edge_slack + acked_since / 2;
}

bool PeerStallWatch::stalled(Instant now, const SendProgress& p, bool wrote) {
  max_window_ = std::max(max_window_, p.peer_window);
  const std::uint32_t held = max_window_ - p.peer_window;
  const std::uint64_t edge = p.acked + p.peer_window;
  if (!started_) {
    started_ = true;
    last_acked_ = p.acked;
    acked_at_ = now;
  }
  if (wrote) last_write_at_ = now;

  // Acknowledgements: any progress, or nothing waiting, restarts the wait.
  if (p.unsent == 0 || p.acked != last_acked_) {
    last_acked_ = p.acked;
    acked_at_ = now;
  }
  if (p.unsent > 0 && now - acked_at_ >= limits_.no_ack) return true;

  // The peer's program: little held, or nothing written lately, ends the watch;
  // the room's edge moving on with what is acknowledged starts it again.
  const bool writing = last_write_at_ && now - *last_write_at_ < limits_.writing_window;
  if (held < limits_.unread_slack || !writing) {
    unread_.reset();
    return false;
  }
  if (unread_ && took_since(*unread_, edge, p.acked)) unread_.reset();
  if (!unread_) unread_ = Mark{now, edge, p.acked};

  if (now - unread_->at < limits_.unread) return false;
  // What the edge fell behind the acknowledgements since the room began to shrink.
  const std::uint64_t acked_since = p.acked - unread_->acked;
  const std::uint64_t moved = edge > unread_->edge ? edge - unread_->edge : 0;
  const std::uint64_t behind = acked_since > moved ? acked_since - moved : 0;
  const std::uint64_t lowered = max_window_ > limits_.steady_room ? limits_.lowered_room : 0;
  return behind >= lowered;
}

}  // namespace corvane::tcp
