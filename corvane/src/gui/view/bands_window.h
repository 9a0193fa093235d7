// The bands, memories and EiBi window: band buttons, memories and the EiBi
// schedule in tabs, and below them the stations likely heard on the VFO
// frequency.
#pragma once

#include <string_view>

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// The whole per-frame callback of the window's viewport: pacing (never
// unthrottled), the floating-window rules, the EiBi import's progress, the
// content in the panel style, then the close button.
void bands_window_viewport(GuiContext& gui, App& app);

}  // namespace corvane
