// The station clock window: UTC and Central European time in large figures,
// each with its date, redrawn just after each new second so that it shows at
// once, with no frame in between.
// The texts are made at most once per second and kept with the window's state
// in the application.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "gui/app/window_commands.h"
#include "gui/view/clock_texts.h"
#include "gui/view_layout/gui.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"

namespace corvane {

class App;

// Past the second's start, so that a frame woken a hair early by a timer
// still sees the new second.
inline constexpr Duration kClockRedrawMargin = milliseconds(5);

// How long after `now` the next second starts, plus the margin.
Duration clock_redraw_delay(std::chrono::system_clock::time_point now);

// The time of day in UTC from the application's services (the system clock
// unless they name another source).
std::chrono::system_clock::time_point utc_now(const App& app);

// Colours of the clock for a theme: Light has its own, every other theme
// shares the dark ones.
struct ClockColours {
  Rgba caption;
  Rgba utc_time;
  Rgba local_time;
  Rgba date;
  friend bool operator==(const ClockColours&, const ClockColours&) = default;
};
ClockColours clock_colours(std::uint8_t theme);

// One large time: 10 points from the right end of `width`, monospace 22
// points, after `caption` at 10 points from the left (16 points, strong).
void clock_time_label(float width, std::string_view caption, Rgba caption_colour,
                      std::string_view time, Rgba colour);

// The two rows and their date lines, `width` points wide, their captions in
// `language`.
void clock_rows(const LanguageConfig& language, float width, const ClockTexts& texts,
                const ClockColours& colours);

// The window's content: brings the cache to the current second, draws the
// rows and asks for a redraw 250 ms later. Changes nothing in `app`.
void clock_panel(App& app, GuiContext& gui);

// The whole per-frame callback of the window's viewport: pacing (never
// unthrottled), the operating-window rules, the content, close.
void clock_window_viewport(GuiContext& gui, App& app);

// The texts the window last drew (none before its first frame).
std::optional<ClockTexts> station_clock_texts(App& app);

}  // namespace corvane
