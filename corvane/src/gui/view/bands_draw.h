// Drawing pieces shared by the rows of the bands window's lists: a clickable
// row rectangle, texts laid out left to right and centred in it, and the web
// search button of a row.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/gui.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"

namespace corvane {

inline constexpr float kListRowHeight = 24.0f;

// A rectangle `width` x 24 at the cursor that senses clicks.
struct ListRow {
  Rect rect;
  bool hovered = false;
  bool clicked = false;  // primary button, this frame
};
ListRow list_row(std::string_view id, float width);

// Fills a row with a rounded rectangle (radius 4) in a premultiplied colour.
void fill_row(const Rect& rect, Rgba premultiplied);
void outline_row(const Rect& rect, Rgba premultiplied, float width);

// Texts painted left to right inside a row, each centred vertically.
struct RowText {
  std::string text;  // display text
  FontKind kind = FontKind::Proportional;
  float size = 13.0f;
  Rgba colour;
};
void paint_row_texts(const Rect& rect, const std::vector<RowText>& texts);

// Cuts a display text into lines no wider than `width` at its spaces (a word
// wider than `width` gets a line of its own).
std::vector<std::string> wrap_text(std::string_view text, FontKind kind, float size, float width);

// How a web search address reaches the browser (AppServices::open_in_browser).
using UrlOpener = std::function<void(const std::string& url)>;

// The "ℹ" button of a row: its hover text is the search tooltip; a click hands
// the web search of "{name} {kHz} kHz" to `open` (when set). Returns whether it
// was clicked.
bool web_search_button(const LanguageConfig& language, const UrlOpener& open, std::string_view name,
                       std::uint64_t hz);

}  // namespace corvane
