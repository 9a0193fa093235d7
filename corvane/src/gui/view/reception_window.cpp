/*
 * Lays out the reception window as three framed blocks: switched controls, meters and the gains
 * button. The blocks keep no state of their own: each frame they read App, draw, and pass a click
 * at once to the functions of the reception namespace, which change App and command the radio. The
 * viewport callback wraps this content, with pacing and window rules before it and the close rule
 * after it. Since App is read as each widget is drawn, a change made by a click already shows in
 * widgets drawn later in the same frame.
 */
#include "gui/view/reception_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/view/meter_bar.h"
#include "gui/view/reception_window_actions.h"
#include "gui/view/reception_window_draw.h"
#include "gui/view_layout/frame_pacer.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr Rgba kTitleColour{100, 200, 255, 255};
constexpr float kRowHeight = 22.0f;
constexpr float kGap = 6.0f;
// panel_frame's inner margin, on each side.
constexpr float kPanelMargin = 12.0f;

// Heads both the controls and the meters block; the colour is adapted to the active theme's panel
// fill so it stays readable on it.
void block_title(const App& app) {
  text_in_style(tr(app.language_config, "lbl_reception"),
                TextStyle{FontKind::Strong, ImGui::GetFontSize(),
                          legible_on(kTitleColour, active_theme().noninteractive_fill)});
}

void caption(const App& app, std::string_view key, float width) {
  caption_cell(width, fmt::format("{}:", tr(app.language_config, key)));
}

// A caption and three buttons; `on(i)` tells whether button i is active,
// `click(i)` runs when it is clicked.
template <class On, class Click>
void three_button_row(const App& app, std::string_view caption_key,
                      const reception::RowWidths& widths, const std::string (&labels)[3], On on,
                      Click click) {
  caption(app, caption_key, widths.label);
  for (int i = 0; i < 3; ++i) {
    // Called before the first button too, which keeps it on the caption's line; a row therefore
    // holds three gaps, not two.
    ImGui::SameLine(0.0f, kGap);
    // on(i) is read before click(i) runs, so the clicked button shows its new state from the next
    // frame.
    if (toggle_button(labels[i], on(i), widths.three, kRowHeight)) click(i);
  }
}

void controls_block(App& app, float inner) {
  block_title(app);
  vertical_space(8.0f);
  const reception::RowWidths w = reception::row_widths(inner);

  // Built once and kept between frames. These labels are the same in every language, unlike the
  // captions, which are translated.
  static const std::string kFilters[3] = {"FIL1", "FIL2", "FIL3"};
  three_button_row(
      app, "lbl_filter", w, kFilters, [&](int i) { return app.settings.filter == i + 1; },
      [&](int i) { reception::select_filter(app, static_cast<std::uint8_t>(i + 1)); });
  vertical_space(kGap);
  static const std::string kPreamps[3] = {"OFF", "AMP1", "AMP2"};
  three_button_row(
      app, "lbl_pamp", w, kPreamps, [&](int i) { return app.settings.preamp == i; },
      [&](int i) { reception::select_preamp(app, static_cast<std::uint8_t>(i)); });
  vertical_space(kGap);
  static const std::string kAgc[3] = {"FAST", "MID", "SLOW"};
  three_button_row(
      app, "lbl_agc", w, kAgc, [&](int i) { return app.settings.agc == i + 1; },
      [&](int i) { reception::select_agc(app, static_cast<std::uint8_t>(i + 1)); });
  vertical_space(8.0f);

  // Separator with its default spacing of 6.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The Dummy reserves the 6 points and moves the cursor on; the line is then painted through its
  // middle, at the position saved beforehand.
  ImGui::Dummy(ImVec2(inner, 6.0f));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x, pos.y + 3.0f),
                                      ImVec2(pos.x + inner, pos.y + 3.0f),
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
  vertical_space(8.0f);

  const LanguageConfig& lang = app.language_config;
  // Each toggle is drawn from the setting and its click only asks for a flip, so the setting
  // remains the one record of the state.
  if (toggle_button(tr(lang, "btn_nb"), app.settings.noise_blanker, w.two, kRowHeight)) {
    reception::toggle_noise_blanker(app);
  }
  ImGui::SameLine(0.0f, kGap);
  if (toggle_button(tr(lang, "btn_nr"), app.settings.noise_reduction, w.two, kRowHeight)) {
    reception::toggle_noise_reduction(app);
  }
  vertical_space(kGap);
  if (toggle_button(tr(lang, "btn_att"), app.settings.attenuator, w.two, kRowHeight)) {
    reception::toggle_attenuator(app);
  }
  ImGui::SameLine(0.0f, kGap);
  if (toggle_button(tr(lang, "btn_tuner"), app.settings.tuner, w.two, kRowHeight)) {
    reception::toggle_tuner(app);
  }
}

void meters_block(const App& app, float inner) {
  block_title(app);
  vertical_space(6.0f);
  bool first = true;
  // The list is made anew each frame, so the window changes between receive and transmit meters as
  // soon as ptt_on does.
  for (const reception::MeterView& m : reception::meters_shown(app)) {
    // The gap goes before every meter but the first, leaving no spare space at the block's end.
    if (!first) vertical_space(6.0f);
    first = false;
    // The meter's name scopes its ImGui IDs, so names shown together have to differ.
    ImGui::PushID(m.name.c_str());
    ImGui::BeginGroup();
    bargraph_meter(inner, m.name, m.reading, m.colour, m.full_scale, m.text);
    ImGui::EndGroup();
    ImGui::PopID();
  }
}

void gains_block(App& app, float inner) {
  if (toggle_button(tr(app.language_config, "menu_settings"), app.settings.show_gains_window, inner,
                    26.0f)) {
    reception::toggle_gains_window(app);
  }
}

// A framed block of the panel style; the content gets the width inside the
// frame's margins, the frame being as wide as the window body measured.
template <class Content>
void framed(float width, Content content) {
  panel_frame([&](float available) {
    // The narrower of the two widths counts, less 12 points on each side: 300 asked with 320
    // available leaves 276. Below 24 points the content gets 0, never a negative width.
    content(std::max(0.0f, std::min(width, available) - 2.0f * kPanelMargin));
  });
}

}  // namespace

void reception_panel(GuiContext& /*gui*/, App& app, float width) {
  // Zero spacing leaves the 10 points between blocks, and the gaps inside them, to the explicit
  // calls; the pop has to stay paired with this push.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  framed(width, [&](float inner) { controls_block(app, inner); });
  vertical_space(10.0f);
  framed(width, [&](float inner) { meters_block(app, inner); });
  vertical_space(10.0f);
  framed(width, [&](float inner) { gains_block(app, inner); });
  ImGui::PopStyleVar();
}

void reception_window_viewport(GuiContext& gui, App& app) {
  // The result is handed on to the window rules below, so pacing has to come first.
  const bool burst = pace_viewport_frame(gui, app.settings.performance_profile == 1);  // Dynamic
  const FloatingWindow& rule = floating_window(WindowId::Reception);
  operating_window_rules(app, gui, rule, burst);
  // The width is measured here, inside the window and after its rules have run.
  reception_panel(gui, app, ImGui::GetContentRegionAvail().x);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
