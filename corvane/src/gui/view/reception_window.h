// The reception and metering window: the switched receiver controls (IF
// filter, preamplifier, AGC, NB / NR, ATT / TUNER), the meters (S-meter while
// receiving; power, SWR, ALC and compression while transmitting) and the
// button that shows the gains window. Decisions live in mid_window_actions.h.
#pragma once

#include <string_view>

#include "gui/app/window_commands.h"
#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// The window's content at the cursor, `width` points wide: three framed
// blocks (controls, meters, gains button) 10 points apart.
void reception_panel(GuiContext& gui, App& app, float width);

// The whole per-frame callback of the window's viewport: pacing (unthrottled
// with the Dynamic profile), the operating-window rules, the content, close.
void reception_window_viewport(GuiContext& gui, App& app);

}  // namespace corvane
