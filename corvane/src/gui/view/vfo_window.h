// The double VFO window: both VFOs, the working frequency in large digits with
// click-to-select tuning step, a draggable knob, the VFO swap / copy / split,
// mode and data-mode buttons, and the TX / RX row. It draws and hands every
// decision to vfo_actions.h.
#pragma once

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// Id text, title and minimum inner size of the window's viewport.

// The window's content at the cursor, `width` points wide at most (capped at
// 400 and centred): the framed VFO panel, then the TX / RX row below it. Sets
// `vfo_panel_hovered` for this frame.
void vfo_window_body(GuiContext& gui, App& app, float width);

// Wheel and arrow-key tuning over the panel and the Space-bar PTT, run after
// the body in the same frame.
void vfo_window_input(GuiContext& gui, App& app);

// Whether the window is drawn without the 16 ms pacing: the Dynamic profile, or
// the pointer over the panel while a key is held or the wheel turns.
bool vfo_window_unthrottled(const App& app, const InputLog& input);

// The whole per-frame callback of the window's viewport: pacing, the floating
// window rules, the content and the input.
void vfo_window_viewport(GuiContext& gui, App& app);

}  // namespace corvane
