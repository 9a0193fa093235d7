// The gains window: eleven level bars (audio, RF, squelch, noise blanker and
// reduction, microphone, compressor, monitor, RF power, USB levels) and a
// close button. A click or drag anywhere on a bar jumps the level there.
#pragma once

#include <cstdint>
#include <string_view>

#include "gui/view_layout/gui.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"

namespace corvane {

class App;

// Height of a level bar.
inline constexpr float kLevelBarHeight = 14.0f;

// The body: the rows top-down, then the close button across the width.
void gains_view(App& app);
void gains_sliders(App& app);
// One row: caption line, then the bar as wide as the space left. Sets
// `changed` when the pointer moved the level.
void level_bar_slider(std::string_view caption, std::uint8_t& value, Rgba colour, bool& changed);
void level_caption(std::string_view caption);
void level_percent(std::uint8_t value, Rgba colour);
// Hides the window; nothing is saved (the next full save stores it).
void gains_close_button(const LanguageConfig& language, bool& show_gains_window);

// The window's per-frame callback: the body, then its own close.
void gains_viewport(GuiContext& gui, App& app);

}  // namespace corvane
