// The rules every floating window with a saved geometry follows: it marks
// itself open, saves the settings when it is minimised and goes back to its
// saved place when restored, follows the user's moves and resizes into its
// saved geometry (only while that geometry can be trusted), captures its last
// geometry when the main window closes, and hides itself with its own close
// button. Each window's file calls these around its content.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "gui/app/window_table.h"
#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// Console lines of a window.
std::string minimised_line(const FloatingWindow& rule);
std::string restored_line(const FloatingWindow& rule);
std::string resize_line(const FloatingWindow& rule, float width, float height);

// --- single steps ---
// Minimise and restore: records the state in the window's `minimised` flag; on
// the transition to minimised writes the line and saves the
// settings, on the transition back writes the line and sends the saved
// position and size. A guarded window changes the set silently. Returns
// whether the window is minimised.
bool window_minimise_rule(App& app, GuiContext& gui, const FloatingWindow& rule,
                          bool guarded = false);
// `focused_window` := the window's focus value while it has the keyboard focus.
void window_focus_rule(App& app, GuiContext& gui, const FloatingWindow& rule);
// Position and size tracking (1 s after the last local action, rectangles of
// at least 100 x 100, changes of more than 2 points).
void window_track_rule(App& app, GuiContext& gui, const FloatingWindow& rule, bool minimised,
                       bool guarded = false);
// Geometry captured in the frame in which the main window is being closed.
void window_capture_rule(App& app, GuiContext& gui, const FloatingWindow& rule, bool minimised);
// Own close button: clears the show and open flags. Returns whether it closed.
bool window_close_rule(App& app, GuiContext& gui, const FloatingWindow& rule);

// --- per kind, around the content ---
// Operating windows, called right after pace_viewport_frame with its result
// (`burst`): open flag, minimise and restore, focus, tracking outside bursts.
// Returns whether the window is minimised. Draw the content, then call
// window_close_rule.
bool operating_window_rules(App& app, GuiContext& gui, const FloatingWindow& rule, bool burst);
// Dialog windows: open flag, minimise and restore, capture when the main
// window closes, tracking. Draw the content, then call window_close_rule.
bool dialog_window_rules(App& app, GuiContext& gui, const FloatingWindow& rule, bool root_closing);
// The keyer window: open flag, focus, capture when the main window closes, and
// every size change of more than 2 points. Draw the content, then call
// keyer_window_close_rule.
void keyer_window_rules(App& app, GuiContext& gui, bool root_closing);
// On the keyer window's own close: captures its geometry, hides it.
bool keyer_window_close_rule(App& app, GuiContext& gui);

// The main menu window: the model of the rules, with a ten-frame guard after
// each opening (its `frames_since_open`, which the frame loop resets on every
// frame in which the menu is hidden), then `content` over the whole window.
void menu_window_viewport(App& app, GuiContext& gui, bool root_closing,
                          const std::function<void(App&, GuiContext&)>& content);

// Space-bar push to talk on one window's input, while the radio is synced:
// latching (tx_lock) toggles the transmitter on a press, otherwise a press
// keys it and a release unkeys it. Auto-repeated presses are ignored, so
// holding Space in latching mode toggles once. Returns whether `ptt_on`
// changed (the caller asks for a redraw).
bool space_bar_ptt(App& app, const InputLog& input);

}  // namespace corvane
