// When the node's window is drawn: after input or a window event, and when something it shows
// moves on its own (the link light, a level bar, a device lost or back). Nothing else draws, so
// an idle window costs no drawing at all.
//
// After input, frames are drawn until the toolkit has settled: a press and a release that come
// together are seen one frame each, a click acts in the middle of the frame that sees the
// release (what was drawn before it is stale), and a combo's list is measured hidden on its
// first frame and shows on the next. So after an event at least two frames are drawn, then more
// while a frame draws something else than the one before or a window waits to show, at most
// kMaxSettleFrames after the event.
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
  bool input_lost = false;
  bool output_lost = false;
  bool operator==(const LiveState&) const = default;
};

LiveState read_live_state(const VoipApp& app);

// What a drawn frame tells about the toolkit's state.
struct FrameLook {
  // A digest of the frame's draw data: equal digests, same picture.
  std::uint64_t picture = 0;
  // A window began in this frame or was hidden to be measured: it shows from the next frame.
  bool window_waiting = false;
};

// The look of the frame just rendered in the current ImGui context.
FrameLook current_frame_look();

class RedrawPlan {
 public:
  static constexpr int kMinSettleFrames = 2;
  static constexpr int kMaxSettleFrames = 10;

  // An input or window event arrived.
  void on_event() {
    if (frames_owed_ < kMinSettleFrames) frames_owed_ = kMinSettleFrames;
    settle_left_ = kMaxSettleFrames;
  }
  // Asked at every wake-up of the loop with the state read then: true when a frame is due.
  bool frame_due(const LiveState& now) const {
    return frames_owed_ > 0 || !shown_ || now != *shown_;
  }
  // Frames are still owed to input: the loop must not wait for an event.
  bool owed() const { return frames_owed_ > 0; }
  // Whether the frames drawn now settle an input: the loop then gives their look to drawn().
  bool settling() const { return settle_left_ > 0; }
  // A frame was drawn from `shown` (read before drawing), looking like `look` when settling.
  void drawn(const LiveState& shown, const FrameLook& look = {});

 private:
  int frames_owed_ = 0;
  int settle_left_ = 0;
  std::optional<LiveState> shown_;
  std::optional<std::uint64_t> last_picture_;
};

}  // namespace velmora
