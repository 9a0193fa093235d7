/*
 * Draws the station clock and times its own next frame. Each frame reads the time once, brings the
 * cached texts to that second, draws the UTC and the local block, and asks to be woken shortly
 * after the following second begins. The cache belongs to the window's state in the application,
 * which is how other code can read the texts last made without making new ones.
 */
#include "gui/view/clock_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/view/reception_window_draw.h"
#include "gui/view_layout/frame_pacer.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations_keyed.h"

namespace corvane {

namespace {

constexpr Rgba kDateColour{160, 160, 160, 255};
constexpr std::uint8_t kLightTheme = 3;

}  // namespace

std::chrono::system_clock::time_point utc_now(const App& app) {
  const auto& source = app.services().utc_now;
  return source ? source() : std::chrono::system_clock::now();
}

// The rest of the current second plus the margin: at 12.300 s it is 700 + 5 = 705 ms, and exactly
// on a second it is 1005 ms. Rounding down with floor, not towards zero, keeps the elapsed part
// from 0 to under one second for times before 1970 too.
Duration clock_redraw_delay(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  const auto into_second = since_epoch - std::chrono::floor<std::chrono::seconds>(since_epoch);
  return std::chrono::duration_cast<Duration>(std::chrono::seconds(1) - into_second) +
         kClockRedrawMargin;
}

// The date colour is fitted to the panel background of the theme passed in, while the other
// colours are fixed per branch.
ClockColours clock_colours(std::uint8_t theme) {
  // The dates' grey on the window's own background: darker on the light one.
  const Rgba date = legible_on(kDateColour, theme_colours(theme).panel_bg);
  if (theme == kLightTheme) {
    return {{80, 80, 85, 255}, {13, 71, 161, 255}, {46, 125, 50, 255}, date};
  }
  return {{220, 220, 220, 255}, {100, 200, 255, 255}, {0, 230, 118, 255}, date};
}

void clock_time_label(float width, std::string_view caption, Rgba caption_colour,
                      std::string_view time, Rgba colour) {
  two_text_row(width, caption, TextStyle{FontKind::Strong, 16.0f, caption_colour}, 10.0f, time,
               TextStyle{FontKind::Monospace, 22.0f, colour}, 10.0f);
}

void clock_rows(const LanguageConfig& language, float width, const ClockTexts& texts,
                const ClockColours& colours) {
  const TextStyle date{FontKind::Proportional, 11.0f, colours.date};
  vertical_space(8.0f);
  clock_time_label(width, worded_text(language, keyed_text("lbl_clock_utc")), colours.caption,
                   texts.utc_time, colours.utc_time);
  // The date goes into the translated sentence as an argument, so each language decides where it
  // stands.
  centred_text_in_style(
      width, worded_text(language, keyed_text("lbl_clock_utc_date", {texts.utc_date})), date);
  vertical_space(4.0f);
  separator_line(width);
  vertical_space(4.0f);
  clock_time_label(
      width, worded_text(language, keyed_text(texts.summer ? "lbl_clock_cest" : "lbl_clock_cet")),
      colours.caption, texts.local_time, colours.local_time);
  centred_text_in_style(
      width, worded_text(language, keyed_text("lbl_clock_local_date", {texts.local_date})), date);
}

void clock_panel(App& app, GuiContext& gui) {
  ClockCache& cache = window_view<ClockCache>(app, WindowId::Clock);
  // One reading serves both the texts and the delay. With a second reading, a new second could
  // begin in between, and the delay would then skip past it while the old one is still shown.
  const auto now = utc_now(app);
  // Must come before the texts are read: the cache is empty until its first refresh, and the
  // dereference below relies on a value being there.
  cache.refresh(unix_second_of(now));
  const ClockTexts texts = *cache.texts();
  // Without item spacing, the gaps between the lines are just those clock_rows sets itself. The
  // matching pop must follow the drawing, or the zero spacing would reach later widgets.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  clock_rows(app.language_config, ImGui::GetContentRegionAvail().x, texts,
             clock_colours(app.settings.selected_theme));
  ImGui::PopStyleVar();
  gui.request_redraw_after(clock_redraw_delay(now));
}

void clock_window_viewport(GuiContext& gui, App& app) {
  const bool burst = pace_viewport_frame(gui, false);
  const FloatingWindow& rule = floating_window(WindowId::Clock);
  operating_window_rules(app, gui, rule, burst);
  clock_panel(app, gui);
  window_close_rule(app, gui, rule);
}

// Hands out a copy and does not refresh, so the texts can be older than the current second if the
// window has not been drawn lately.
std::optional<ClockTexts> station_clock_texts(App& app) {
  return window_view<ClockCache>(app, WindowId::Clock).texts();
}

}  // namespace corvane
