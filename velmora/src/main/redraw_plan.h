// When the node's window is drawn: after input or a window event (two frames, the toolkit
// settles an input in two), and when something it shows moves on its own (the link light or
// a level bar). Nothing else draws, so an idle window costs no drawing at all.
#pragma once

#include <cstdint>
#include <optional>

#include "voip_app.h"

namespace velmora {

// What the window shows that changes without the operator.
struct LiveState {
  bool session_running = false;
  bool link_up = false;
  std::uint32_t input_level = 0;
  std::uint32_t output_level = 0;
  bool operator==(const LiveState&) const = default;
};

LiveState read_live_state(const VoipApp& app);

class RedrawPlan {
 public:
  // An input or window event arrived.
  void on_event() { frames_owed_ = 2; }
  // Asked at every wake-up of the loop with the state read then: true when a frame is due.
  bool frame_due(const LiveState& now) const {
    return frames_owed_ > 0 || !shown_ || now != *shown_;
  }
  // A frame was drawn from `shown` (read before drawing).
  void drawn(const LiveState& shown) {
    shown_ = shown;
    if (frames_owed_ > 0) --frames_owed_;
  }

 private:
  int frames_owed_ = 0;
  std::optional<LiveState> shown_;
};

}  // namespace velmora
