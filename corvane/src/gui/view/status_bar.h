// The main bar's status row (menu button, version, status LED and text, and the
// connection controls) and the banner of its central area. They draw and hand
// every decision to status_bar_actions.h.
#pragma once

#include "gui/view_layout/gui.h"
#include "gui/view_layout/themes.h"

namespace corvane {

class App;

// Height of the status row.
inline constexpr float kStatusRowHeight = 22.0f;
// The status panel's fill behind the row, the same in every theme.
inline constexpr Rgba kStatusPanelFill{20, 20, 25, 255};

// Where the row put its texts (screen points).
struct StatusRowLayout {
  // Room between the LED and the connection bar, and the part of it that the
  // connection text and the last status message take.
  Rect status_area;
  Rect status_text;
  // Left edge of the connection bar.
  float bar_left = 0.0f;
  // A text had to be shortened (the tooltip then holds the full texts).
  bool shortened = false;
};

// The whole row at the cursor, across the available width: menu button,
// version, LED, the connection text followed by the last status message, then
// the connection bar from the right edge. Texts that do not fit before the bar
// end with an ellipsis; hovering them shows them whole, wrapped over the whole
// strip (the message first).
StatusRowLayout status_bar(GuiContext& gui, App& app);

// The connection controls while the link is down (connect, panic, power on) and
// while it is up (disconnect, panic, power on or off), laid out from the right
// edge of the available width, in a row of kStatusRowHeight whose top is the
// cursor's. Return the bar's left edge.
float connect_bar_offline(GuiContext& gui, App& app);
float connect_bar_online(GuiContext& gui, App& app);

// "Corvane - Bureau Virtuel Flottant", centred in the available area.
void root_banner();

}  // namespace corvane
