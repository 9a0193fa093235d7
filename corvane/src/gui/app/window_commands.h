// What the application object asks of the window host: redraws, window geometry
// commands. The host implements it; without a host nothing happens.
#pragma once

#include <string_view>

#include "support/clock.h"

namespace corvane {

// Window ids. The eleven windows with a saved geometry, in their fixed order,
// then the gains window and the main bar.
inline constexpr std::string_view kVfoWindowId = "vfo_window";
inline constexpr std::string_view kMidWindowId = "mid_window";
inline constexpr std::string_view kRightWindowId = "right_window";
inline constexpr std::string_view kScopeWindowId = "scope_window";
inline constexpr std::string_view kKeyerWindowId = "keyer_window";
inline constexpr std::string_view kClockWindowId = "clock_window";
inline constexpr std::string_view kMenuWindowId = "menu_window";
inline constexpr std::string_view kMemManagerWindowId = "mem_manager_window";
inline constexpr std::string_view kConfigWindowId = "config_window";
inline constexpr std::string_view kWikiWindowId = "wiki_window";
inline constexpr std::string_view kCsvWindowId = "csv_window";
inline constexpr std::string_view kGainsWindowId = "gains_window";
inline constexpr std::string_view kRootWindowId = "root";

class WindowCommands {
 public:
  virtual ~WindowCommands() = default;
  // Redraw the window `delay` from now (zero: at once). Every floating window is
  // drawn inside the main window's frame, so any request redraws them all.
  virtual void request_redraw(std::string_view window_id, Duration delay) = 0;
  // Carried out before the window's next frame.
  virtual void set_outer_position(std::string_view window_id, float x, float y) = 0;
  virtual void set_inner_size(std::string_view window_id, float width, float height) = 0;
};

// No host (tests, start-up before the first window).
class NullWindowCommands final : public WindowCommands {
 public:
  void request_redraw(std::string_view, Duration) override {}
  void set_outer_position(std::string_view, float, float) override {}
  void set_inner_size(std::string_view, float, float) override {}
};

}  // namespace corvane
