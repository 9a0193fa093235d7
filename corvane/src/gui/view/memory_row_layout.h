// Layout of a list row followed by its right-aligned web search button.
#pragma once

#include <imgui.h>

#include <algorithm>

#include "gui/view/bands_draw.h"

namespace corvane {

// The web search button's place: what the row leaves of the available width.
inline constexpr float kRowButtonSpace = 32.0f;

// Lays out a row and its web search button: `draw_row` draws the row, given
// its width, at the cursor; the button follows at the right end, centred on
// the row's height.
template <class DrawRow, class DrawButton>
void row_with_button(DrawRow draw_row, DrawButton draw_button) {
  const float available = ImGui::GetContentRegionAvail().x;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  draw_row(std::max(available - kRowButtonSpace, 1.0f));
  // Right to left: the button against the right edge, centred on the row.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float button_width = ImGui::CalcTextSize("ℹ").x + style.FramePadding.x * 2.0f;
  const float button_height = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(available - button_width, 0.0f),
                                   start.y + (kListRowHeight - button_height) * 0.5f));
  draw_button();
  ImGui::EndGroup();
}

}  // namespace corvane
