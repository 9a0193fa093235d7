#include "comm_network/peer_watch.h"

#include <algorithm>

namespace corvane::tcp {

bool PeerStallWatch::stalled(Instant now, const SendProgress& p, bool wrote) {
  if (!started_) {
    started_ = true;
    last_acked_ = p.acked;
    acked_at_ = now;
    max_window_ = p.peer_window;
    last_window_ = p.peer_window;
  }
  if (wrote) last_write_at_ = now;

  // Acknowledgements: any progress, or nothing waiting, restarts the wait.
  if (p.unsent == 0 || p.acked != last_acked_) {
    last_acked_ = p.acked;
    acked_at_ = now;
  }
  if (p.unsent > 0 && now - acked_at_ >= limits_.no_ack) return true;

  // Receive room of the peer's program.
  max_window_ = std::max(max_window_, p.peer_window);
  const std::uint32_t deficit = max_window_ - p.peer_window;
  const bool writing = last_write_at_ && now - *last_write_at_ < limits_.writing_window;
  const bool grew = p.peer_window > last_window_;
  last_window_ = p.peer_window;
  if (grew || deficit < limits_.unread_slack || !writing) {
    shrinking_since_.reset();
    return false;
  }
  if (!shrinking_since_) shrinking_since_ = now;
  return now - *shrinking_since_ >= limits_.unread;
}

}  // namespace corvane::tcp
