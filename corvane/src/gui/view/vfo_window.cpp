/*
 * Draws the double VFO window each frame and passes its clicks, drags, wheel turns and keys to the
 * VFO action functions. The viewport callback paces the frame, applies the window rules, draws the
 * body, handles the input and ends with the close rule. The body and the input share
 * App::vfo_panel_hovered: the body sets it from the panel's rectangle and the input then reads it,
 * so their order matters. The pacing test and the digit blink run before it is set and therefore
 * see the previous frame's value. Item spacing is zero while the body draws, so the gaps between
 * items are given explicitly.
 */
#include "gui/view/vfo_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "gui/app/app.h"
#include "gui/app/vfo_actions.h"
#include "gui/app/window_rules.h"
#include "gui/view_layout/frame_pacer.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr float kMaxContentWidth = 400.0f;
// The selected digit changes colour every 250 ms while the panel is hovered, so a redraw every 100
// ms shows each phase even when no input arrives.
constexpr Duration kHoverRedraw = milliseconds(100);

constexpr Rgba kHeading{220, 220, 220, 255};
constexpr Rgba kModeHeading{100, 200, 255, 255};
constexpr Rgba kGreyText{160, 160, 160, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kActiveGreen{0, 255, 0, 255};
constexpr Rgba kDigit{120, 255, 180, 255};
constexpr Rgba kDigitSelected{255, 235, 59, 255};
constexpr Rgba kDigitBlinkOff{30, 45, 35, 255};
constexpr Rgba kUnitText{80, 180, 120, 255};

constexpr BoxStyle kActiveBlock{8, 6, 4, 1.0f, {0, 230, 118, 255}, {33, 33, 38, 255}};
constexpr BoxStyle kIdleBlock{8, 6, 4, 1.0f, {45, 45, 50, 255}, {18, 18, 22, 255}};
constexpr BoxStyle kFrequencyBox{14, 18, 6, 3.0f, {40, 40, 45, 255}, {5, 12, 8, 255}};

std::string text_of(const App& app, std::string_view key) {
  return std::string(tr(app.language_config, key));
}

// --- VFO blocks ---

struct VfoView {
  std::uint8_t index;  // 0 A, 1 B
  std::uint64_t frequency;
  RadioMode mode;
  std::uint8_t filter;
};

VfoView vfo_view(const App& app, std::uint8_t index) {
  if (index == 0) return {0, app.settings.frequency_a, app.settings.mode_a, app.settings.filter_a};
  return {1, app.settings.frequency_b, app.settings.mode_b, app.settings.filter_b};
}

// Any non-zero active_vfo counts as B, so a stored 2 selects block 1. Exactly one of the two
// blocks is active whatever the setting holds.
bool is_active(const App& app, std::uint8_t index) {
  return (app.settings.active_vfo != 0 ? 1 : 0) == index;
}

// One VFO: LED, title, frequency, mode line and, right-aligned, the "active"
// label or the button that makes it active.
void vfo_block(App& app, std::uint8_t index, float width, std::optional<std::uint8_t>& activate) {
  const VfoView v = vfo_view(app, index);
  const bool active = is_active(app, index);
  // Gives each block an id scope of its own, so that the activate button of A and that of B are
  // different items to ImGui although they carry the same label.
  ImGui::PushID(index == 0 ? "vfo_a" : "vfo_b");
  draw_box(active ? kActiveBlock : kIdleBlock, width, [&](float inner) {
    const std::string title = text_of(app, index == 0 ? "lbl_vfo_a" : "lbl_vfo_b");
    const std::string freq = fmt::format("{} MHz", format_frequency_digits(v.frequency));
    const std::string mode_line = fmt::format("[{} / FIL{}]", vfo_mode_name(v.mode), v.filter);
    const std::string footer = display_text(text_of(app, active ? "lbl_active" : "btn_activate"));
    // The footer is measured before anything is drawn, because its height sets the row's height
    // and its width decides where the right-aligned slot begins. The button's size is its text
    // plus the frame padding on both sides, which is how ImGui sizes it.
    const ImVec2 footer_size =
        active ? text_size(FontKind::Proportional, 10.0f, footer)
               : ImVec2(text_size(FontKind::Proportional, ImGui::GetFontSize(), footer).x +
                            ImGui::GetStyle().FramePadding.x * 2.0f,
                        ImGui::GetFrameHeight());

    Row row(inner, std::max(footer_size.y, 16.0f));
    row.place(12.0f, 12.0f);
    block_led(active);
    row.skip(2.0f);
    row.text(title, FontKind::Proportional, 12.0f, active ? kWhite : kGreyText);
    row.skip(6.0f);
    row.text(freq, FontKind::Monospace, 13.0f, kWhite);
    row.skip(6.0f);
    row.text(mode_line, FontKind::Proportional, 10.0f, kGreyText);
    // The footer sits at the right end of the row.
    row.place_right(footer_size.x, footer_size.y);
    if (active) {
      draw_text(footer, FontKind::Proportional, 10.0f, kActiveGreen, true);
    } else if (ImGui::Button(footer.c_str())) {
      activate = index;
    }
    row.finish();
  });
  ImGui::PopID();
}

// --- frequency display ---

void frequency_display(App& app, float width) {
  const FrequencyDigits d = frequency_digits(app.settings.frequency);
  const std::size_t n = d.digits.size();
  // Empty when no digit stands for the current step; then no digit is highlighted. The value is
  // taken once here, so a click on a digit further down moves the highlight in the next frame.
  const std::optional<std::size_t> selected = selected_digit(n, app.settings.vfo_step);
  // The phase changes four times a second: at 0.30 s the floor is 1, odd, and the digit shows its
  // selected colour; at 0.60 s it is 2, even, and the digit goes dark. Away from the panel it
  // stays lit.
  const bool blink =
      app.vfo_panel_hovered && static_cast<long long>(std::floor(4.0 * ImGui::GetTime())) % 2 == 0;

  constexpr float kDigitSize = 36.0f;
  constexpr float kUnitSize = 22.0f;
  constexpr float kGap = 1.0f;
  const std::string unit = " MHz";
  const std::string step_line = fmt::format("{}: {}", tr(app.language_config, "lbl_tuning_step"),
                                            step_name(app.settings.vfo_step));

  // Widths first, so that the box can be centred.
  float digits_width = 0.0f;
  // This must add up exactly what the drawing loop below places, one gap after each digit and each
  // dot, or the row will sit off centre. Nine digits with two dots add 11 points of gaps.
  for (std::size_t i = 0; i < n; ++i) {
    if (d.dot_before(i))
      digits_width += text_size(FontKind::Proportional, kDigitSize, ".").x + kGap;
    digits_width +=
        text_size(FontKind::Proportional, kDigitSize, std::string_view(&d.digits[i], 1)).x + kGap;
  }
  const float row_width = digits_width + text_size(FontKind::Proportional, kUnitSize, unit).x;
  const float step_width = text_size(FontKind::Proportional, 11.0f, display_text(step_line)).x;
  // The wider of the two lines sets the box, so a long translated step line widens it and is not
  // cut.
  const float box_width = std::max(row_width, step_width) + kFrequencyBox.margin_x * 2.0f;
  centre_next(width, box_width);

  draw_box(kFrequencyBox, box_width, [&](float inner) {
    const float row_height = text_size(FontKind::Proportional, kDigitSize, "0").y;
    Row row(inner, row_height);
    // Centres the digits when the step line is the wider one: with 240 points inside and a row of
    // 200, it skips 20.
    row.skip((inner - row_width) * 0.5f);
    for (std::size_t i = 0; i < n; ++i) {
      if (d.dot_before(i)) {
        row.text(".", FontKind::Proportional, kDigitSize, kDigit);
        row.skip(kGap);
      }
      const std::string_view digit(&d.digits[i], 1);
      Rgba colour = kDigit;
      if (selected && *selected == i) colour = blink ? kDigitBlinkOff : kDigitSelected;
      // The same digit can occur several times in a frequency, so the position serves as the id.
      ImGui::PushID(static_cast<int>(i));
      if (row.clickable_text(digit, FontKind::Proportional, kDigitSize, colour)) {
        app.settings.vfo_step = step_for_digit(n, i);
      }
      ImGui::PopID();
      row.skip(kGap);
    }
    row.text(unit, FontKind::Proportional, kUnitSize, kUnitText, kDigitSize);
    row.finish();
    vertical_space(4.0f);
    centre_next(inner, step_width);
    draw_text(display_text(step_line), FontKind::Proportional, 11.0f, kUnitText, true);
  });
}

// --- knob ---

void tuning_knob(App& app, float width) {
  const ImVec2 kSize(120.0f, 100.0f);
  centre_next(width, kSize.x);
  ImGui::InvisibleButton("##knob", kSize);
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (ImGui::IsItemActive()) {
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    // MouseDelta is the movement since the last frame, so a drag reaches turn_knob as a series of
    // small steps.
    turn_knob(app, delta.x, delta.y);
  }
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 c(min.x + kSize.x * 0.5f, min.y + kSize.y * 0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled(c, 50.0f, IM_COL32(15, 15, 18, 255), 64);
  dl->AddCircleFilled(c, 48.0f, IM_COL32(45, 45, 48, 255), 64);
  dl->AddCircle(c, 44.0f, IM_COL32(30, 30, 35, 255), 64, 1.5f);
  dl->AddCircle(c, 40.0f, IM_COL32(55, 55, 58, 255), 64, 1.0f);
  dl->AddCircleFilled(c, 38.0f, IM_COL32(25, 25, 28, 255), 64);
  // The angle is in radians and read after the drag was applied. Angle 0 puts the dot on the
  // right, and since screen y grows downwards a growing angle moves it clockwise. The centre
  // distance of 33 plus the dot's radius of 7 just reaches the ring at 40.
  const ImVec2 dot(c.x + 33.0f * std::cos(app.knob_angle), c.y + 33.0f * std::sin(app.knob_angle));
  dl->AddCircleFilled(dot, 7.0f, IM_COL32(10, 10, 12, 255), 24);
  dl->AddCircle(dot, 7.0f, IM_COL32(85, 85, 90, 255), 24, 1.5f);
}

// --- buttons ---

void vfo_buttons(App& app, float width) {
  // Three equal buttons with two gaps of 6 points: a width of 312 gives 100 each.
  const float w = (width - 12.0f) / 3.0f;
  if (toggle_button("A / B", false, w, 22.0f)) swap_vfo(app);
  ImGui::SameLine(0.0f, 6.0f);
  if (toggle_button("A = B", false, w, 22.0f)) equalize_vfo(app);
  ImGui::SameLine(0.0f, 6.0f);
  if (toggle_button("SPLIT", app.settings.split_active, w, 22.0f)) toggle_split(app);
}

void mode_buttons(App& app, float width) {
  // 6 points between the items and 4 more between the buttons of a row.
  constexpr float kGap = 10.0f;
  const float w = (width - 2.0f * kGap) / 3.0f;
  // A mode button is lit by comparing with the working mode, while DATA has a flag of its own and
  // can be lit beside any of them.
  const auto mode_button = [&](RadioMode m) {
    if (toggle_button(vfo_mode_name(m), app.settings.mode == m, w, 20.0f)) select_mode(app, m);
  };
  mode_button(RadioMode::Lsb);
  ImGui::SameLine(0.0f, kGap);
  mode_button(RadioMode::Usb);
  ImGui::SameLine(0.0f, kGap);
  mode_button(RadioMode::Cw);
  vertical_space(6.0f);
  mode_button(RadioMode::Am);
  ImGui::SameLine(0.0f, kGap);
  mode_button(RadioMode::Fm);
  ImGui::SameLine(0.0f, kGap);
  if (toggle_button("DATA (D)", app.settings.is_data_mode, w, 20.0f)) toggle_data_mode(app);
}

// Draws the panel from top to bottom. `activate` is only filled in by the idle block's button and
// is left for the caller to apply.
void vfo_panel(App& app, float width, std::optional<std::uint8_t>& activate) {
  centred_text(width, display_text(text_of(app, "lbl_double_vfo_status")), FontKind::Proportional,
               ImGui::GetFontSize(), readable_text(kHeading));
  vertical_space(5.0f);
  vfo_block(app, 0, width, activate);
  vertical_space(4.0f);
  vfo_block(app, 1, width, activate);
  vertical_space(8.0f);
  frequency_display(app, width);
  vertical_space(12.0f);
  tuning_knob(app, width);
  vertical_space(10.0f);
  separator_line(width);
  vfo_buttons(app, width);
  vertical_space(8.0f);
  separator_line(width);
  centred_text(width, display_text(text_of(app, "lbl_mode_data")), FontKind::Proportional,
               ImGui::GetFontSize(), legible_on(kModeHeading, active_theme().noninteractive_fill));
  vertical_space(6.0f);
  mode_buttons(app, width);
}

void tx_status_row(App& app, float width) {
  // Transmitting is tested before sync, so the row shows the transmit text while ptt_on is set
  // even if the radio is not synced.
  std::string_view key = "status_rx_standby";
  if (app.ptt_on) {
    key = "status_tx_active";
  } else if (app.radio_synced) {
    key = "status_rx_active";
  }
  // The 76 points left out are the lock button's 70 and the gap of 6, so a row of 400 gives this
  // button 324.
  if (toggle_button(tr(app.language_config, key), app.ptt_on, width - 76.0f, 32.0f)) {
    toggle_ptt(app);
  }
  ImGui::SameLine(0.0f, 6.0f);
  if (toggle_button(tr(app.language_config, app.settings.tx_lock ? "lbl_lock_on" : "lbl_lock_off"),
                    app.settings.tx_lock, 70.0f, 32.0f)) {
    toggle_tx_lock(app);
  }
}

}  // namespace

void vfo_window_body(GuiContext& /*gui*/, App& app, float width) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  // The outer max keeps a negative width from reaching the layout. A width of 500 gives 400 points
  // of content moved right by 50; a width of 300 is used whole.
  const float content = std::max(0.0f, std::min(width, kMaxContentWidth));
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float left = origin.x + std::max(0.0f, (width - content) * 0.5f);
  ImGui::SetCursorScreenPos(ImVec2(left, origin.y));

  // A footer click is applied after the panel, so that both blocks draw the
  // state of the frame in which it was clicked.
  std::optional<std::uint8_t> activate;
  const Rect panel =
      draw_box(panel_box_style(), content, [&](float inner) { vfo_panel(app, inner, activate); });
  app.vfo_panel_hovered = rect_contains(panel, ImGui::GetIO().MousePos);
  if (activate) activate_vfo(app, *activate);

  vertical_space(10.0f);
  // ImGui starts a new line at the window's own left edge, so x is set again to keep the row under
  // the centred panel.
  ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
  tx_status_row(app, content);
  ImGui::PopStyleVar();
}

void vfo_window_input(GuiContext& gui, App& app) {
  const ViewportInfo& info = gui.viewport_info();
  const InputLog& input = info.input;
  // A text field of this window that holds the keyboard keeps its keys.
  const bool keyboard_taken = ImGui::GetIO().WantTextInput;

  // Tuning needs both the pointer over the panel and a synced radio. The wheel still tunes while a
  // text field holds the keyboard; the arrow keys do not.
  if (app.vfo_panel_hovered && app.radio_synced) {
    gui.request_redraw_after(kHoverRedraw);
    if (wheel_tune(app, input.wheel_y)) gui.request_redraw();
    if (!keyboard_taken) {
      const ArrowKeys arrows{input.pressed(Key::Left), input.pressed(Key::Right),
                             input.pressed(Key::Up), input.pressed(Key::Down)};
      if (apply_arrow_keys(app, arrows)) gui.request_redraw();
    }
  }

  // The Space bar keys the transmitter from this window too (auto-repeats of a
  // held bar are ignored by the rule).
  if (!keyboard_taken && (info.pointer.has_value() || info.focused)) {
    if (space_bar_ptt(app, input)) gui.request_redraw();
  }
}

bool vfo_window_unthrottled(const App& app, const InputLog& input) {
  // Any held key counts here, not only the arrows that tune.
  return app.settings.performance_profile == 1 ||  // Dynamic
         (app.vfo_panel_hovered && (input.any_key_down() || input.wheel_y != 0.0f));
}

void vfo_window_viewport(GuiContext& gui, App& app) {
  // Tuning under the pointer is drawn at the input's pace; the hover state is
  // the one of the previous frame.
  const bool burst =
      pace_viewport_frame(gui, vfo_window_unthrottled(app, gui.viewport_info().input));
  // The same rule entry goes to the opening and the closing step, so both act on the VFO window.
  const FloatingWindow& rule = floating_window(WindowId::Vfo);
  operating_window_rules(app, gui, rule, burst);
  vfo_window_body(gui, app, ImGui::GetContentRegionAvail().x);
  vfo_window_input(gui, app);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
