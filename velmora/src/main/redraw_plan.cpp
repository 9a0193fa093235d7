/*
 * Digests the frame just rendered and counts down the frames owed after an event. on_event() loads
 * both counters; while settling() holds, the loop passes current_frame_look() to drawn(), which
 * keeps one more frame owed as long as the picture changes or a window waits. The state last drawn
 * is kept for frame_due() to compare.
 */
#include "redraw_plan.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>

namespace velmora {
namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a step; h carries over between calls, so the order of the buffers counts too.
void mix(std::uint64_t& h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= kFnvPrime;
  }
}

}  // namespace

LiveState read_live_state(const VoipApp& app) {
  LiveState s;
  s.session_running = app.session_running->load();
  s.link_up = app.link_up->load();
  s.input_level = app.input_level->load(std::memory_order_relaxed);
  s.output_level = app.output_level->load(std::memory_order_relaxed);
  s.input_lost = app.input_lost;
  s.output_lost = app.output_lost;
  return s;
}

FrameLook current_frame_look() {
  FrameLook look;
  std::uint64_t h = kFnvOffset;
  // Without valid draw data the digest stays at kFnvOffset, so two such frames look alike.
  if (const ImDrawData* data = ImGui::GetDrawData(); data != nullptr && data->Valid) {
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      mix(h, list->VtxBuffer.Data,
          sizeof(ImDrawVert) * static_cast<std::size_t>(list->VtxBuffer.Size));
      mix(h, list->IdxBuffer.Data,
          sizeof(ImDrawIdx) * static_cast<std::size_t>(list->IdxBuffer.Size));
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        mix(h, &cmd.ClipRect, sizeof(cmd.ClipRect));
        mix(h, &cmd.TextureId, sizeof(cmd.TextureId));
        mix(h, &cmd.ElemCount, sizeof(cmd.ElemCount));
      }
    }
  }
  look.picture = h;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active) continue;
    // A child window scrolled out of sight stays hidden; a hidden top-level window is one
    // being measured.
    if (w->Appearing || (w->Hidden && (w->Flags & ImGuiWindowFlags_ChildWindow) == 0)) {
      look.window_waiting = true;
      break;
    }
  }
  return look;
}

void RedrawPlan::drawn(const LiveState& shown, const FrameLook& look) {
  shown_ = shown;
  if (frames_owed_ > 0) --frames_owed_;
  if (settle_left_ <= 0) {
    // Forgotten outside settling, so the next event's first frame counts as new.
    last_picture_.reset();
    return;
  }
  --settle_left_;
  // After an event 2 frames are owed: the first leaves 1, the second 0, and a differing second
  // picture raises that to 1 again.
  const bool new_picture = !last_picture_ || *last_picture_ != look.picture;
  last_picture_ = look.picture;
  // The tenth frame ends it even if the picture still changes.
  if (settle_left_ == 0) {
    frames_owed_ = 0;
  } else if (new_picture || look.window_waiting) {
    if (frames_owed_ < 1) frames_owed_ = 1;
  }
}

}  // namespace velmora
