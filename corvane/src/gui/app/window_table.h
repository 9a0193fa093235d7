// The floating windows of the program, one row each: its id, the settings
// fields holding its show flag and geometry, its minimum and reset sizes, its
// title, where it stands in the drawing, raise and menu orders, and the rules
// it follows. The frame, the layout reset, the settings, the menu and the
// window rules all read this one table.
//
// Adding a window of one of the existing kinds edits seven files (six of the
// program, one of the tests) and adds three:
// - here: its WindowId and kWindowCount (a count that does not match the rows
//   does not compile);
// - window_table.cpp: its row, with a draw order of its own and, when it has
//   a check box, a menu order (the other rows' orders move to make room);
// - settings/settings_record.h: its show flag, at the end of
//   CORVANE_SETTINGS_LAST where new keys go, and when its geometry is saved its
//   row of CORVANE_SETTINGS_WINDOWS (default size and position, minimum), which
//   its row here takes its minimum from;
// - assets/languages.json: its title and menu texts, in every language;
// - gui/frame/frame_parts.cpp: its body wired into the frame;
// - the CMakeLists.txt of its folder: its drawing file;
// - added: its drawing file (.h and .cpp) and its test file, listed in the
//   CMakeLists.txt of its test folder.
// Tests that list every window or count every key change with it: the ids
// of app_window_table_test.cpp and the key counts and stored positions of the
// settings tests. A window of a new kind also needs its rules in
// window_rules.cpp and its case in the frame (gui/frame/frame_loop.cpp).
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

enum class WindowId : std::uint8_t {
  Vfo,
  Reception,
  Bands,
  Scope,
  Keyer,
  Clock,
  Menu,
  MemManager,
  Config,
  Wiki,
  Csv,
  Gains,
};
inline constexpr std::size_t kWindowCount = 12;

// The main bar's id (not a floating window).
inline constexpr std::string_view kRootWindowId = "root";

// Which set of rules a window follows around its content.
enum class WindowKind { Operating, Dialog, Keyer, Menu, Gains };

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

// What the program keeps about a window while it runs (never saved).
struct WindowState {
  // Its viewport is open (set by its rules, cleared when it closes).
  bool open = false;
  // It was last seen minimised.
  bool minimised = false;
  // Frames drawn since it was last opened (the menu's settling guard).
  std::uint32_t frames_since_open = 0;
  // Where a window without a saved place (the gains window) was put when it
  // last opened; empty while it is hidden.
  std::optional<Vec2f> placed_at;
  // It opened in the frame being built (the frame loop clears it first).
  bool opened_this_frame = false;
  // What the window's own file keeps between frames (see window_view).
  std::any view;
};
using WindowStates = std::array<WindowState, kWindowCount>;

struct FloatingWindow {
  WindowId id{};
  // Viewport id and stem of its stored keys ("mid_window_x"...): stored and
  // looked for by scripts, so never renamed.
  std::string_view key{};
  WindowKind kind = WindowKind::Operating;
  // Show flag and geometry fields in the settings (the open flag is added by
  // window_fields).
  WindowFields (*fields)(App&) = nullptr;

  // Title: the translation of `title_key` put into `title_pattern` (with the
  // program's version as a second argument); without a key, the pattern as it is.
  std::string_view title_key{};
  std::string_view title_pattern{};

  // Minimum inner size of the viewport (zero: none); a fixed size wins.
  Vec2f min_size{};
  std::optional<Vec2f> fixed_size{};
  // A tracked size is raised to this, component by component.
  Vec2f track_clamp{};
  // A size captured when the main window closes is raised to this.
  Vec2f close_clamp{};

  // Layout reset: the inner size it takes, whether it is shown afterwards, and
  // whether its viewport is sent the new geometry at once.
  Vec2f reset_size{};
  bool shown_after_reset = false;
  bool reset_moves_viewport = false;

  // Place in the frame's drawing order, in the order in which the shown windows
  // are raised when the main bar takes the focus (none: never raised), and
  // among the main menu's check boxes (section 1: tools, 2: floating desktop).
  int draw_order = 0;
  std::optional<int> raise_order{};
  int menu_section = 0;
  int menu_order = 0;
  std::string_view menu_pattern{};  // "{}" takes the translation of `menu_key`
  std::string_view menu_key{};

  // Name in the minimise and restore lines, and in the resize line.
  std::string_view log_name{};
  std::string_view resize_name{};
  // Restore line of its own (the VFO window); empty: the common one.
  std::string_view restore_line{};
  // Writes its key into `focused_window` while focused.
  bool reports_focus = false;
};

// Every row, in WindowId order.
const std::array<FloatingWindow, kWindowCount>& window_table();
const FloatingWindow& floating_window(WindowId id);
// The row of a viewport id; null for any other id (the main bar's included).
const FloatingWindow* floating_window(std::string_view key);
std::string_view window_key(WindowId id);

// The window's show flag, open flag and geometry fields in `app`.
WindowFields window_fields(App& app, WindowId id);
WindowState& window_state(App& app, WindowId id);

// The state a window's file keeps between frames, of the type that file
// chooses (one type per window), made on first use.
template <class T>
T& window_view(App& app, WindowId id) {
  std::any& view = window_state(app, id).view;
  if (!view.has_value()) view.emplace<T>();
  return std::any_cast<T&>(view);
}

// The window's title in the application's language.
std::string window_title(const App& app, WindowId id);

// The windows in the frame's drawing order, in raise order (raised windows
// only), and in the menu's order (windows with a check box only).
const std::vector<WindowId>& windows_in_draw_order();
const std::vector<WindowId>& windows_in_raise_order();
const std::vector<WindowId>& windows_in_menu_order();

}  // namespace corvane
