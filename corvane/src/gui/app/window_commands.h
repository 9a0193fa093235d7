// What the application object asks of the window host: redraws, window geometry
// commands. The host implements it; without a host nothing happens.
#pragma once

#include <string_view>

#include "support/clock.h"

namespace corvane {

class WindowCommands {
 public:
  virtual ~WindowCommands() = default;
  // Window ids are the window table's keys, or the main bar's.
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
