// The pieces the frame draws, set once when the application is created: the
// status row, the banner, the keyer step and audio supervision, and the
// content callback of each floating window. A window without a callback is
// still shown with its title, geometry and rules, and an empty body.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "gui/app/window_commands.h"
#include "gui/app/window_table.h"
#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// Per-window callback: the GUI context on the window, the application, and the
// main window's closing flag of this frame.
using WindowBody = std::function<void(GuiContext&, App&, bool root_closing)>;

struct FrameParts {
  std::function<void(GuiContext&, App&)> status_bar;
  std::function<void()> root_banner;
  std::function<void(App&, GuiContext&)> keyer_step;
  std::function<void(App&)> audio_supervision;
  // The main menu's content (its rules are the frame's own).
  std::function<void(App&, GuiContext&)> main_menu;
  // Viewport callbacks by window; each applies its own rules and pacing.
  std::array<WindowBody, kWindowCount> windows;
};

// Window commands of the application carried out by the host's GUI context.
std::shared_ptr<WindowCommands> host_window_commands(GuiContext& gui);

// The parts `app`'s frame uses; empty until set.
FrameParts& frame_parts_of(App& app);
// Every part of this program that is built.
FrameParts program_frame_parts();

}  // namespace corvane
