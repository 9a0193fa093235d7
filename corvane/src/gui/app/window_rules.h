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

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

enum class WindowKind { Operating, Dialog, Keyer, Menu, Gains };

struct WindowRule {
  std::string_view id;
  WindowKind kind = WindowKind::Operating;
  // Name in the minimise and restore lines, and in the resize line.
  std::string_view log_name;
  std::string_view resize_name;
  // Minimum inner size of the viewport (zero: none).
  Vec2f min_size;
  // A tracked size is raised to this, component by component.
  Vec2f track_clamp;
  // A size captured when the main window closes is raised to this.
  Vec2f close_clamp;
  // Restore line of its own (the VFO window); empty: the common one.
  std::string_view restore_line;
  // What the window writes into `focused_window` while focused (empty: never).
  std::string_view focus_value;
};

// The rules of a window id (the eleven windows with a geometry, the main menu
// and the gains window); null for any other id.
const WindowRule* window_rule(std::string_view id);

// The App fields of a window: show flag, open flag, saved position and size.
// Null pointers for what the window does not have (the gains window has a show
// flag only).
struct WindowFields {
  bool* show = nullptr;
  bool* open = nullptr;
  float* x = nullptr;
  float* y = nullptr;
  float* width = nullptr;
  float* height = nullptr;
};
WindowFields window_fields(App& app, std::string_view id);

// Console lines of a window.
std::string minimised_line(const WindowRule& rule);
std::string restored_line(const WindowRule& rule);
std::string resize_line(const WindowRule& rule, float width, float height);

// --- single steps ---
// Minimise and restore: records the state in the process-wide set of minimised
// windows; on the transition to minimised writes the line and saves the
// settings, on the transition back writes the line and sends the saved
// position and size. A guarded window changes the set silently. Returns
// whether the window is minimised.
bool window_minimise_rule(App& app, GuiContext& gui, const WindowRule& rule, bool guarded = false);
// `focused_window` := the window's focus value while it has the keyboard focus.
void window_focus_rule(App& app, GuiContext& gui, const WindowRule& rule);
// Position and size tracking (1 s after the last local action, rectangles of
// at least 100 x 100, changes of more than 2 points).
void window_track_rule(App& app, GuiContext& gui, const WindowRule& rule, bool minimised,
                       bool guarded = false);
// Geometry captured in the frame in which the main window is being closed.
void window_capture_rule(App& app, GuiContext& gui, const WindowRule& rule, bool minimised);
// Own close button: clears the show and open flags. Returns whether it closed.
bool window_close_rule(App& app, GuiContext& gui, const WindowRule& rule);

// --- per kind, around the content ---
// Operating windows, called right after pace_viewport_frame with its result
// (`burst`): open flag, minimise and restore, focus, tracking outside bursts.
// Returns whether the window is minimised. Draw the content, then call
// window_close_rule.
bool operating_window_rules(App& app, GuiContext& gui, const WindowRule& rule, bool burst);
// Dialog windows: open flag, minimise and restore, capture when the main
// window closes, tracking. Draw the content, then call window_close_rule.
bool dialog_window_rules(App& app, GuiContext& gui, const WindowRule& rule, bool root_closing);
// The keyer window: open flag, focus, capture when the main window closes, and
// every size change of more than 2 points. Draw the content, then call
// keyer_window_close_rule.
void keyer_window_rules(App& app, GuiContext& gui, bool root_closing);
// On the keyer window's own close: captures its geometry, hides it.
bool keyer_window_close_rule(App& app, GuiContext& gui);

// The main menu window: the model of the rules, with a ten-frame guard after
// each opening, then `content` over the whole window.
void menu_window_viewport(App& app, GuiContext& gui, bool root_closing,
                          const std::function<void(App&, GuiContext&)>& content);
// Frames drawn by the menu window since it was last opened; the frame loop
// resets it on every frame in which the menu is hidden.
std::uint32_t menu_frame_counter();
void reset_menu_frame_counter();

// Whether `id` is in the set of windows last seen minimised.
bool window_is_minimised(std::string_view id);
// Empties the set of minimised windows and resets the menu's frame counter
// (a new desktop: tests).
void reset_window_rule_state();

// Space-bar push to talk on one window's input, while the radio is synced:
// latching (tx_lock) toggles the transmitter on a press, otherwise a press
// keys it and a release unkeys it. Auto-repeated presses are ignored, so
// holding Space in latching mode toggles once. Returns whether `ptt_on`
// changed (the caller asks for a redraw).
bool space_bar_ptt(App& app, const InputLog& input);

}  // namespace corvane
