// Content of the main menu window: check boxes that show and hide every
// floating window, the colour theme, and the tutorial buttons. The window's
// viewport and rules are the frame's own (menu_window_viewport).
#pragma once

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// The whole menu, in one vertical scroll area filling the window.
void main_menu_view(App& app, GuiContext& gui);

}  // namespace corvane
