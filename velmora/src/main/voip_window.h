// The node's one window, drawn every frame from VoipApp: role heading, role selector, audio
// and network settings of the active role, error line, START / STOP with the link light, and
// the two level bars. Decisions are the small helpers below and the session control.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "voip_app.h"

namespace velmora {

// How often the main loop looks at the link light and the level bars for a change to draw.
inline constexpr int kRepaintPeriodMs = 30;

struct WindowFonts {
  ImFont* strong = nullptr;   // emphasised text at the default size
  ImFont* heading = nullptr;  // size 20, strong
  ImFont* button = nullptr;   // size 18
};

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb role_fill(NodeRole role);
const char* role_heading_text(NodeRole role);
// Green with the link up, gold while a session runs, grey otherwise.
Rgb light_colour(bool session_running, bool link_up);
// Level cell (peak x 100) as a bar fraction, capped at 1.
float level_fraction(std::uint32_t level);

// Clicking a role: true (a change to save) only when it was not the active one.
bool choose_role(VoipConfig& config, NodeRole role);
// Choosing a device entry: true only when it differs from the stored name.
bool choose_device(std::string& stored, const std::string& picked);

// Draws one frame of the window (between NewFrame and Render) and saves the configuration
// when the operator changed it. `fonts` may be null (the default font is used).
void update_ui(VoipApp& app, const WindowFonts* fonts);

}  // namespace velmora
