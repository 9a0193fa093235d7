// Drawing helpers shared by every window: texts at exact font kinds, sizes and
// colours (optionally slanted: the fonts have no italic face), framed boxes
// that fit their content, rows whose items are centred vertically and can be
// placed from the right. The layout helpers assume an item spacing of zero:
// every gap is explicit.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/gui.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"

namespace corvane {

struct BoxStyle {
  float margin_x = 0.0f;
  float margin_y = 0.0f;
  float radius = 0.0f;
  float stroke_width = 0.0f;
  Rgba stroke;
  Rgba fill;
};

// The theme's panel: margin 12, corner radius 8, stroke 1.5.
BoxStyle panel_box_style();

// A box `outer_width` points wide at the cursor, as tall as its content. The
// content is drawn inside the margins and receives the inner width. Boxes nest.
// Returns the box's screen rectangle.
Rect draw_box(const BoxStyle& style, float outer_width, const std::function<void(float)>& content);

// How a text is painted beyond its font, size and colour.
struct TextLook {
  // The upright glyphs slanted about the baseline.
  bool italic = false;
  // Each line of a slanted text leans about its own baseline (lines are `size`
  // apart); otherwise every glyph leans about the first line's baseline.
  bool slant_each_line = false;
  // The colour's alpha is scaled by the style alpha, so a disabled scope fades
  // the text like the toolkit's own.
  bool fade_with_style = false;
  // Above 0: the text wraps at this width.
  float wrap_width = 0.0f;
};

// The active language's text for `key`, ready to draw (display_text).
std::string display_tr(const LanguageConfig& language, std::string_view key);

// Size of `text` (already display text) in the font of `kind` at `size`,
// wrapped at `wrap_width` when above 0.
ImVec2 text_size(FontKind kind, float size, std::string_view text, float wrap_width = 0.0f);
// Paints `text` (display text, never a format string) with its top-left corner
// at `pos` into the window's draw list, without adding an item.
void paint_text(ImVec2 pos, std::string_view text, FontKind kind, float size, Rgba colour,
                const TextLook& look = {});
// `text` (display text) as it fits in `max_width` in the font of `kind` at
// `size`: the whole text when it fits, otherwise cut at a character boundary
// and ended with an ellipsis (nothing when not even the ellipsis fits).
std::string fit_text(std::string_view text, FontKind kind, float size, float max_width);
// A text at the cursor as one item.
void draw_text(std::string_view text, FontKind kind, float size, Rgba colour, bool italic = false);
void draw_text(std::string_view text, FontKind kind, float size, Rgba colour, const TextLook& look);
// A text centred in `width` on a line of its own.
void centred_text(float width, std::string_view text, FontKind kind, float size, Rgba colour,
                  bool italic = false);
// A text (display text) in the strong face at the current font size, laid out
// as the toolkit's own texts (line height, item spacing), in `colour` or the
// style's text colour.
void strong_text(std::string_view text, std::optional<Rgba> colour = std::nullopt);
// A failure shown where its data would be: `label` (display text) in the strong
// face, then `detail` (outside text, drawn as it is) wrapped to the available
// width, both in the active theme's warning colour.
void failure_notice(std::string_view label, std::string_view detail);
// Moves the cursor so that an item `item_width` wide is centred in `width`
// from the line's start.
void centre_next(float width, float item_width);
void vertical_space(float height);
// A horizontal line across `width` in the middle of 6 points of height.
void separator_line(float width);
// A vertical line in the middle of `width` x `height` at the cursor.
void vertical_separator(float width, float height);

// One row of items `width` wide and `height` tall, at the cursor, filled from
// the left (and one item from the right). Items are centred vertically; a text
// can instead sit on the baseline of a larger font size.
class Row {
 public:
  Row(float width, float height);
  // Places the cursor for the next item of w x h and moves past it.
  void place(float w, float h);
  void place_right(float w, float h);
  void skip(float w) { x_ += w; }
  // Screen x where the next item from the left begins.
  float next_x() const { return x_; }
  void text(std::string_view text, FontKind kind, float size, Rgba colour,
            float baseline_of_size = 0.0f);
  bool clickable_text(std::string_view text, FontKind kind, float size, Rgba colour);
  // Leaves the cursor below the row.
  void finish();

 private:
  float left_;
  float top_;
  float width_;
  float height_;
  float x_;
};

// The style's text colour as 8-bit channels, each rounded to the nearest value
// or cut down (the two ways the windows have always read it).
enum class ChannelRounding { Nearest, Down };
Rgba style_text_colour(ChannelRounding rounding = ChannelRounding::Nearest);

// True when `rect` contains the point.
inline bool rect_contains(const Rect& rect, ImVec2 p) {
  return p.x >= rect.min.x && p.x < rect.max.x && p.y >= rect.min.y && p.y < rect.max.y;
}

}  // namespace corvane
