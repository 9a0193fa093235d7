// The tab area of the bands, memories and EiBi window: a tab bar, then the tab
// chosen by `bands_tab` in a scroll area: band buttons, stored memories by
// category, or the EiBi schedule search.
#pragma once

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// The tab bar and the current tab, at the cursor, `width` points wide.
void bands_tabs(App& app, GuiContext& gui, float width);

// The three tab selectors in a row that wraps at `width`.
void bands_tab_bar(App& app, float width);

// The bands tab's five rows of buttons for the width available at its start.
void band_buttons(App& app, float width);

// The memories tab: memories grouped by category; a click recalls one.
void memories_tab(App& app);

// The EiBi tab: download button, search box, results; a click tunes in AM.
void eibi_tab(App& app, GuiContext& gui);

// The EiBi search field and its button.
void eibi_search_box(App& app);

}  // namespace corvane
