#include "comm_network/peer_watch.h"

#include <algorithm>

namespace corvane::tcp {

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
  if (unread_) {
    const std::uint64_t acked_since = p.acked - unread_->acked;
    const bool took =
        edge > unread_->edge && edge - unread_->edge > limits_.edge_slack + acked_since / 2;
    if (took) unread_.reset();
  }
  if (!unread_) unread_ = Unread{now, edge, p.acked};
  return now - unread_->since >= limits_.unread;
}

}  // namespace corvane::tcp
