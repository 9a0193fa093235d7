// Shared pieces of the window tests: the VFO window drawn in its own headless
// viewport, and places found in the draw lists by their painted colour.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string_view>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "gui/app/app.h"
#include "gui/view/vfo_window.h"
#include "gui/view_layout/gui.h"

namespace corvane::testing {

inline const std::string_view kVfo = window_key(WindowId::Vfo);

// One frame of the main window that shows the VFO window at its minimum size
// and runs its body and input, as its viewport does.
inline void vfo_frame(HeadlessGui& gui, App& app) {
  gui.frame([&](GuiContext& g) {
    ViewportOptions options;
    options.title = std::string(floating_window(WindowId::Vfo).title_pattern);
    options.inner_size = floating_window(WindowId::Vfo).min_size;
    g.show_viewport(kVfo, options, [&](GuiContext& vg) {
      vfo_window_body(vg, app, ImGui::GetContentRegionAvail().x);
      vfo_window_input(vg, app);
    });
  });
}

// A click of the primary button at `pos` of the VFO window: hover, press,
// release.
inline void vfo_click(HeadlessGui& gui, App& app, ImVec2 pos) {
  gui.set_mouse(pos, false, kVfo);
  vfo_frame(gui, app);
  gui.set_mouse(pos, true, kVfo);
  vfo_frame(gui, app);
  gui.set_mouse(pos, false, kVfo);
  vfo_frame(gui, app);
}

// The vertices of one colour in a viewport's last frame.
inline std::vector<ImVec2> vertices_of(HeadlessGui& gui, std::string_view viewport, ImU32 colour) {
  std::vector<ImVec2> out;
  const ImDrawData* data = gui.draw_data(viewport);
  if (data == nullptr) return out;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.col == colour) out.push_back(v.pos);
    }
  }
  return out;
}

// Bounding box of the vertices of one colour, none when nothing has it.
inline std::optional<Rect> bounds_of(HeadlessGui& gui, std::string_view viewport, ImU32 colour) {
  const std::vector<ImVec2> points = vertices_of(gui, viewport, colour);
  if (points.empty()) return std::nullopt;
  Rect r{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
  for (const ImVec2& p : points) {
    r.min.x = std::min(r.min.x, p.x);
    r.min.y = std::min(r.min.y, p.y);
    r.max.x = std::max(r.max.x, p.x);
    r.max.y = std::max(r.max.y, p.y);
  }
  return r;
}

}  // namespace corvane::testing
