#include "gui/view_layout/settle_frames.h"

#include <imgui_internal.h>

#include <algorithm>

namespace corvane {

void SettleFrames::input() {
  owed_ = std::max(owed_, kMinFrames);
  left_ = kMaxFrames;
}

void SettleFrames::frame_built(bool drew_anew, bool window_waiting) {
  if (owed_ > 0) --owed_;
  if (left_ <= 0) return;
  --left_;
  if (left_ > 0 && (drew_anew || window_waiting)) owed_ = std::max(owed_, 1);
  if (left_ == 0) owed_ = 0;
}

bool window_waits_to_show(ImGuiContext* ctx) {
  if (ctx == nullptr) return false;
  for (const ImGuiWindow* w : ctx->Windows) {
    if (!w->Active) continue;
    if (w->Appearing) return true;
    // Child windows are hidden for good while scrolled out of sight; a
    // hidden top-level window is one being measured.
    if (w->Hidden && (w->Flags & ImGuiWindowFlags_ChildWindow) == 0) return true;
  }
  return false;
}

}  // namespace corvane
