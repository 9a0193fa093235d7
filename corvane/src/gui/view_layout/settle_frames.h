// Frames built after input. ImGui shows the result of an input over several
// frames: a press and a release that arrive together are seen one frame each;
// a click acts in the middle of the frame that sees the release, so what that
// frame drew before the click is stale; a pop-up, a combo's list or a new
// window is measured hidden on its first frame and shows on the next; a new
// text (another language) moves the layout that the next frame measures.
// After an input event the loop therefore goes on building frames, without
// further input, until one draws what the frame before it drew and no window
// waits to show, and at most kMaxFrames after the event. Frames asked for by
// anything else are not prolonged: an idle loop stays idle.
#pragma once

#include <imgui.h>

namespace corvane {

class SettleFrames {
 public:
  // Frames after an input event, at most.
  static constexpr int kMaxFrames = 10;
  // Frames after an input event, at least: a press and a release that came
  // together are seen one frame each.
  static constexpr int kMinFrames = 2;

  // An input event reached a window.
  void input();
  // A frame was built: whether some window drew anything else than in the
  // frame before, and whether a window waits to show (window_waits_to_show).
  void frame_built(bool drew_anew, bool window_waiting);
  // Another frame is owed to the last input.
  bool owed() const { return owed_ > 0; }

 private:
  int owed_ = 0;
  int left_ = 0;  // frames the last input may still ask for
};

// Whether a window of the ImGui context `ctx` began in this frame (it was
// measured, or was hidden until then) or is a top-level window hidden in this
// frame (a pop-up's first frame): the next frame shows it.
bool window_waits_to_show(ImGuiContext* ctx);

}  // namespace corvane
