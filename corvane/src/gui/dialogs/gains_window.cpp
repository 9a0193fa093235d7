/*
 * Draws the level rows in the order of kGainRows, then the close button. For each row
 * gains_sliders copies the stored byte, level_bar_slider moves the copy with the pointer and
 * raises a flag, and apply_gain_change then stores, sends and saves the new level. The drawing
 * code itself writes no level into the settings.
 */
#include "gui/dialogs/gains_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/config_draw.h"
#include "gui/dialogs/gains_actions.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/widgets.h"

namespace corvane {
namespace {

constexpr float kCaptionSize = 11.0f;
constexpr Rgba kCaptionColour{220, 220, 220, 255};
constexpr Rgba kBarFill{15, 15, 18, 255};
constexpr Rgba kBarOutline{45, 45, 50, 255};
constexpr Rgba kGloss{96, 96, 96, 30};
constexpr Rgba kHandleFill{180, 180, 185, 255};
constexpr Rgba kHandleOutline{50, 50, 55, 255};
constexpr Rgba kHandleLine{30, 30, 35, 255};
constexpr Rgba kHoverOutline{255, 255, 255, 255};

ImU32 col(Rgba c) { return straight_colour(c); }

}  // namespace

void level_caption(std::string_view caption) {
  styled_text(display_text(caption), FontKind::Strong, kCaptionSize, readable_text(kCaptionColour));
}

void level_percent(std::uint8_t value, Rgba colour) {
  // The row colour as text on the window's background.
  styled_text(level_percent_text(value), FontKind::Strong, kCaptionSize,
              legible_on(colour, active_theme().panel_bg));
}

// `changed` is raised here but not cleared, so the caller has to start it at false.
void level_bar_slider(std::string_view caption, std::uint8_t& value, Rgba colour, bool& changed) {
  // Caption line: caption on the left, percentage against the right edge.
  const float line_start = ImGui::GetCursorPosX();
  const float avail = ImGui::GetContentRegionAvail().x;
  level_caption(caption);
  const std::string percent = level_percent_text(value);
  const float percent_width = text_size(FontKind::Strong, kCaptionSize, percent).x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), line_start + avail - percent_width));
  level_percent(value, colour);
  ImGui::Dummy(ImVec2(0.0f, 2.0f));

  const ImVec2 min = ImGui::GetCursorScreenPos();
  // At least one point wide: ImGui does not accept an invisible button of zero width, and level_at
  // needs a positive span.
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  // The id is the same in every row, so the caller must push an id of its own around each one.
  ImGui::InvisibleButton("##bar", ImVec2(width, kLevelBarHeight));
  const ImVec2 max(min.x + width, min.y + kLevelBarHeight);
  const bool active = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();
  // The item stays active while the mouse button is held, even with the pointer past the ends,
  // where level_at clamps to 0 or 255.
  if (active && ImGui::IsMousePosValid()) {
    const std::uint8_t level = level_at(ImGui::GetIO().MousePos.x, min.x, max.x);
    if (level != value) {
      value = level;
      changed = true;
    }
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, col(kBarFill), 3.0f);
  dl->AddRect(min, max, col(kBarOutline), 3.0f, 0, 1.0f);
  // Computed after the pointer was read, so the bar shows the new level at once. On a 200 wide
  // bar, level 51 fills 40.
  const float w = width * static_cast<float>(value) / 255.0f;
  if (w > 0.0f) {
    dl->AddRectFilled(min, ImVec2(min.x + w, max.y), col(colour), 3.0f);
    dl->AddRectFilled(min, ImVec2(min.x + w, min.y + 4.0f), col(kGloss), 1.0f);
  }
  const float x = min.x + w;
  // The handle reaches 4 to each side of the level but at most 2 past the bar, so at level 0 it
  // runs from min.x - 2 to min.x + 4.
  dl->AddRectFilled(ImVec2(std::max(x - 4.0f, min.x - 2.0f), min.y - 2.0f),
                    ImVec2(std::min(x + 4.0f, max.x + 2.0f), max.y + 2.0f), col(kHandleFill), 2.0f);
  dl->AddRect(ImVec2(std::max(x - 4.0f, min.x - 2.0f), min.y - 2.0f),
              ImVec2(std::min(x + 4.0f, max.x + 2.0f), max.y + 2.0f), col(kHandleOutline), 2.0f, 0,
              1.0f);
  dl->AddLine(ImVec2(x, min.y - 1.0f), ImVec2(x, max.y + 1.0f), col(kHandleLine), 1.5f);
  if (hovered || active) dl->AddRect(min, max, col(kHoverOutline), 3.0f, 0, 1.0f);
}

void gains_close_button(const LanguageConfig& language, bool& show_gains_window) {
  const std::string label = display_text(tr(language, "btn_close"));
  if (ImGui::Button(label.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 0.0f))) {
    show_gains_window = false;
  }
}

void gains_sliders(App& app) {
  for (std::size_t i = 0; i < kGainRows.size(); ++i) {
    const GainRow& row = kGainRows[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    // Edited as a copy because apply_gain_change compares with the stored byte: a slider working
    // on the setting itself would leave no difference to find, and the level would be neither sent
    // nor saved.
    std::uint8_t value = gain_level(app, row.level);
    bool changed = false;
    level_bar_slider(tr(app.language_config, row.caption_key), value, row.colour, changed);
    ImGui::EndGroup();
    ImGui::PopID();
    if (changed) apply_gain_change(app, row.level, value);
    // The wider gap after the last row sets the close button apart.
    ImGui::Dummy(ImVec2(0.0f, i + 1 == kGainRows.size() ? 12.0f : 8.0f));
  }
  gains_close_button(app.language_config, app.settings.show_gains_window);
}

void gains_view(App& app) {
  ImGui::BeginGroup();
  gains_sliders(app);
  ImGui::EndGroup();
}

void gains_viewport(GuiContext& gui, App& app) {
  gains_view(app);
  window_close_rule(app, gui, floating_window(WindowId::Gains));
}

}  // namespace corvane
