// The spectrum and waterfall window: the VFO frequency with the switch of the
// radio's scope stream, the span box, the waterfall colour settings, the
// spectrum line with its pointer readout, a status line and the waterfall
// image. Pointing shows the frequency under the pointer, the wheel steps the
// VFO and a click tunes to the clicked frequency. The window draws; the
// decisions are in scope_window_actions.h and the arithmetic in
// scope_window_math.h.
#pragma once

#include <string_view>

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// Height of the spectrum plot (the waterfall takes the height left below).
inline constexpr float kSpectrumPlotHeight = 80.0f;

// The window's content at the cursor: uploads the waterfall image when it
// changed, then draws the panel from top to bottom and records the pointer
// position over the plots for the next frame.
void scope_window_body(GuiContext& gui, App& app);

// Arrow-key tuning of the window, run after the body in the same frame.
void scope_window_input(GuiContext& gui, App& app);

// The whole per-frame callback of the window's viewport: pacing, the floating
// window rules, the content and the input.
void scope_window_viewport(GuiContext& gui, App& app);

}  // namespace corvane
