// Shared pieces of the reception and clock window tests: each window drawn in
// its own headless viewport, clicks, and places found in the draw lists by
// their painted colour.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "gui/app/app.h"
#include "gui/view/clock_window.h"
#include "gui/view/reception_window.h"
#include "gui/view_layout/gui.h"

namespace corvane::testing {

inline const std::string_view kReception = window_key(WindowId::Reception);
inline const std::string_view kClock = window_key(WindowId::Clock);

// One frame of the main window that shows the reception window at `size` and
// draws its content, or its whole viewport callback.
inline void reception_frame(HeadlessGui& gui, App& app,
                            Vec2f size = floating_window(WindowId::Reception).min_size,
                            bool whole_viewport = false) {
  gui.frame([&](GuiContext& g) {
    ViewportOptions options;
    options.title = std::string(floating_window(WindowId::Reception).title_pattern);
    options.inner_size = size;
    g.show_viewport(kReception, options, [&](GuiContext& vg) {
      if (whole_viewport) {
        reception_window_viewport(vg, app);
      } else {
        reception_panel(vg, app, ImGui::GetContentRegionAvail().x);
      }
    });
  });
}

inline void clock_frame(HeadlessGui& gui, App& app) {
  gui.frame([&](GuiContext& g) {
    ViewportOptions options;
    options.title = std::string(floating_window(WindowId::Clock).title_pattern);
    options.inner_size = floating_window(WindowId::Clock).min_size;
    g.show_viewport(kClock, options, [&](GuiContext& vg) { clock_window_viewport(vg, app); });
  });
}

// Hover, press and release of the primary button at `pos` of the reception
// window.
inline void mid_click(HeadlessGui& gui, App& app, ImVec2 pos) {
  for (bool down : {false, true, false}) {
    gui.set_mouse(pos, down, kReception);
    reception_frame(gui, app);
  }
  gui.set_mouse(std::nullopt, false, kReception);
}

inline ImVec2 rect_centre(const Rect& r) {
  return ImVec2((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
}

}  // namespace corvane::testing
