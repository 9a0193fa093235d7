// Shared pieces of the window tests: the VFO window drawn in its own headless
// viewport and clicked. Places found in the draw lists by their painted colour
// come from the harness.
#pragma once

#include <imgui.h>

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

}  // namespace corvane::testing
