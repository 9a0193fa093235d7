/*
 * Draws text at exact font sizes, alone, centred, or as a left and right pair on one row. Each
 * public function converts its text with display_text before measuring or painting, so the
 * measured size belongs to the text really drawn. The row functions save the cursor position,
 * paint at computed places, and use a Dummy to claim the row's space in the layout.
 */
#include "gui/view/reception_window_draw.h"

#include <algorithm>
#include <string>

#include "gui/view_layout/text_draw.h"

namespace corvane {

namespace {

void paint(ImVec2 pos, const std::string& text, const TextStyle& style) {
  paint_text(pos, text, style.kind, style.size, style.colour);
}

ImVec2 measure(const std::string& text, const TextStyle& style) {
  return text_size(style.kind, style.size, text);
}

}  // namespace

ImVec2 text_in_style_size(std::string_view text, const TextStyle& style) {
  return measure(display_text(text), style);
}

void text_in_style(std::string_view text, const TextStyle& style) {
  draw_text(display_text(text), style.kind, style.size, style.colour);
}

void centred_text_in_style(float width, std::string_view text, const TextStyle& style) {
  const std::string shown = display_text(text);
  const ImVec2 size = measure(shown, style);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Text wider than the row starts at its left edge, and the Dummy grows to the text's width.
  const ImVec2 at(pos.x + std::max(0.0f, (width - size.x) * 0.5f), pos.y);
  ImGui::Dummy(ImVec2(std::max(width, size.x), size.y));
  paint(at, shown, style);
}

void two_text_row(float width, std::string_view left, const TextStyle& left_style, float left_inset,
                  std::string_view right, const TextStyle& right_style, float right_inset) {
  const std::string l = display_text(left);
  const std::string r = display_text(right);
  const ImVec2 ls = measure(l, left_style);
  const ImVec2 rs = measure(r, right_style);
  const float height = std::max(ls.y, rs.y);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float left_end = pos.x + left_inset + ls.x;
  // With no insets, texts of 50 and 40 points in a 200-point row put the right one at 160; in an
  // 80-point row it starts at 50.
  const float right_x = std::max(left_end, pos.x + width - right_inset - rs.x);
  paint(ImVec2(pos.x + left_inset, pos.y + (height - ls.y) * 0.5f), l, left_style);
  paint(ImVec2(right_x, pos.y + (height - rs.y) * 0.5f), r, right_style);
  // Claims the real extent: that 80-point row becomes 90 wide.
  ImGui::Dummy(ImVec2(std::max(width, right_x + rs.x + right_inset - pos.x), height));
}

}  // namespace corvane
