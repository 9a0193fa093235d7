#include "comm_network/peer_watch.h"

#include <algorithm>

namespace corvane::tcp {

bool PeerStallWatch::stalled(Instant now, const SendProgress& p, bool wrote) {
  max_window_ = std::max(max_window_, p.peer_window);
  const std::uint32_t held = max_window_ - p.peer_window;
  // Bytes the peer's program has taken from its receive room, since the start.
  const std::int64_t taken = static_cast<std::int64_t>(p.acked) - held;
  if (!started_) {
    started_ = true;
    last_acked_ = p.acked;
    acked_at_ = now;
    last_taken_ = taken;
  }
  if (wrote) last_write_at_ = now;

  // Acknowledgements: any progress, or nothing waiting, restarts the wait.
  if (p.unsent == 0 || p.acked != last_acked_) {
    last_acked_ = p.acked;
    acked_at_ = now;
  }
  if (p.unsent > 0 && now - acked_at_ >= limits_.no_ack) return true;

  // The peer's program: anything taken, or little held, or nothing written lately
  // restarts the wait.
  const bool writing = last_write_at_ && now - *last_write_at_ < limits_.writing_window;
  const bool took = taken > last_taken_;
  last_taken_ = std::max(last_taken_, taken);
  if (took || held < limits_.unread_slack || !writing) {
    unread_since_.reset();
    return false;
  }
  if (!unread_since_) unread_since_ = now;
  return now - *unread_since_ >= limits_.unread;
}

}  // namespace corvane::tcp
