// Text drawing shared by the reception and clock windows: labels at exact font
// sizes, and rows with one text at the left and one held at the right end.
// Every text goes through display_text, so translations with emoji draw.
#pragma once

#include <imgui.h>

#include <string_view>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/themes.h"

namespace corvane {

struct TextStyle {
  FontKind kind = FontKind::Proportional;
  float size = 13.0f;
  Rgba colour;
};

// Size of `text` once drawn in `style`.
ImVec2 text_in_style_size(std::string_view text, const TextStyle& style);

// `text` at the cursor as one item.
void text_in_style(std::string_view text, const TextStyle& style);

// `text` centred on a line `width` wide.
void centred_text_in_style(float width, std::string_view text, const TextStyle& style);

// One row `width` wide at the cursor: `left` after `left_inset` points, and
// `right` ending `right_inset` points before the row's end (never over the
// left text). Both are centred vertically on the taller of the two. Leaves the
// cursor below the row.
void two_text_row(float width, std::string_view left, const TextStyle& left_style, float left_inset,
                  std::string_view right, const TextStyle& right_style, float right_inset);

}  // namespace corvane
