/*
 * Measures, places and paints text and simple shapes through ImGui's cursor and the current
 * window's draw list. Glyphs are mostly painted apart from the item that reserves their space, at
 * a position saved beforehand, because submitting an item moves the cursor. Centring, fitting and
 * rows measure with the same font kind and size that the painting uses, so measured and drawn
 * widths agree. The drawing calls need an ImGui frame in progress with a current window.
 */
#include "gui/view_layout/text_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

namespace {

// Scales the font's stored ascent to the wanted size: an ascent of 16 at FontSize 20 gives 8 at
// size 10. Without a usable font the baseline is put at 0.8 of the size.
float ascent_of(FontKind kind, float size) {
  const ImFont* font = gui_font(kind, size);
  if (font == nullptr || font->FontSize <= 0.0f) return size * 0.8f;
  return font->Ascent * size / font->FontSize;
}

// Slant of italic text: horizontal shift per point above the baseline.
constexpr float kItalicSlant = 0.2f;

}  // namespace

std::string display_tr(const LanguageConfig& language, std::string_view key) {
  return display_text(tr(language, key));
}

BoxStyle panel_box_style() {
  const ThemeColours& theme = active_theme();
  return BoxStyle{12.0f, 12.0f, 8.0f, 1.5f, theme.noninteractive_border, theme.noninteractive_fill};
}

// The content runs between BeginGroup and EndGroup, so its measured extent sets the box's height
// and can widen it: with an outer width of 200 and margins of 12 the content is offered 176, and
// if it takes 190 the box becomes 214 wide.
Rect draw_box(const BoxStyle& style, float outer_width, const std::function<void(float)>& content) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float inner = std::max(0.0f, outer_width - 2.0f * style.margin_x);
  // The background goes under the content, which is only measured once drawn:
  // a splitter of its own per box, so boxes can nest.
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + style.margin_x, start.y + style.margin_y));
  ImGui::BeginGroup();
  if (content) content(inner);
  ImGui::EndGroup();
  // The group must still be the last item here, since GetItemRectMax and GetItemRectSize describe
  // whatever was submitted last.
  const float bottom = ImGui::GetItemRectMax().y + style.margin_y;
  const ImVec2 max(start.x + std::max(outer_width, ImGui::GetItemRectSize().x + 2 * style.margin_x),
                   bottom);
  // Channel 0 is merged before channel 1, so the fill and stroke added now still end up beneath
  // the content.
  splitter.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(start, max, style.fill.to_u32(), style.radius);
  if (style.stroke_width > 0.0f) {
    dl->AddRect(start, max, style.stroke.to_u32(), style.radius, 0, style.stroke_width);
  }
  splitter.Merge(dl);
  // The group covered the content without its right and bottom margins; one item over the whole
  // rectangle makes the layout continue below the box.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(max.x - start.x, max.y - start.y));
  return Rect{{start.x, start.y}, {max.x, max.y}};
}

ImVec2 text_size(FontKind kind, float size, std::string_view text, float wrap_width) {
  const ImFont* font = gui_font(kind, size);
  return font->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
}

// Italic is made by moving vertices after AddText has appended them, so the vertex count is noted
// first and earlier drawing stays untouched.
void paint_text(ImVec2 pos, std::string_view text, FontKind kind, float size, Rgba colour,
                const TextLook& look) {
  ImFont* font = gui_font(kind, size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int first = dl->VtxBuffer.Size;
  if (look.fade_with_style) {
    // The product is cut down, not rounded: alpha 255 at style alpha 0.5 becomes 127.
    colour.a = static_cast<std::uint8_t>(static_cast<float>(colour.a) * ImGui::GetStyle().Alpha);
  }
  dl->AddText(font, size, pos, colour.to_u32(), text.data(), text.data() + text.size(),
              look.wrap_width);
  if (!look.italic) return;
  const float ascent = ascent_of(kind, size);
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    // The line is found from the vertex's own height. With pos.y 100, size 20 and ascent 16, a
    // vertex at y 125 is on row 1, whose baseline is 136, and moves right by 11 * 0.2 = 2.2.
    // Vertices below the baseline move left.
    const float row =
        look.slant_each_line ? std::max(0.0f, std::floor((v.pos.y - pos.y) / size)) : 0.0f;
    const float baseline = pos.y + row * size + ascent;
    v.pos.x += (baseline - v.pos.y) * kItalicSlant;
  }
}

void draw_text(std::string_view text, FontKind kind, float size, Rgba colour, bool italic) {
  TextLook look;
  look.italic = italic;
  draw_text(text, kind, size, colour, look);
}

void draw_text(std::string_view text, FontKind kind, float size, Rgba colour,
               const TextLook& look) {
  // Read before Dummy, which advances the cursor past the text. The reserved size is that of the
  // upright text, so a slant does not change the layout.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(text_size(kind, size, text, look.wrap_width));
  paint_text(pos, text, kind, size, colour, look);
}

void centred_text(float width, std::string_view text, FontKind kind, float size, Rgba colour,
                  bool italic) {
  centre_next(width, text_size(kind, size, text).x);
  draw_text(text, kind, size, colour, italic);
}

void strong_text(std::string_view text, std::optional<Rgba> colour) {
  ImGui::PushFont(gui_font(FontKind::Strong, ImGui::GetFontSize()));
  // The push and the pop depend on the same condition, which keeps ImGui's colour stack balanced.
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, colour->to_u32());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (colour) ImGui::PopStyleColor();
  ImGui::PopFont();
}

void failure_notice(std::string_view label, std::string_view detail) {
  const Rgba colour = active_theme().warning_text;
  strong_text(label, colour);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.to_u32());
  // A wrap position of 0 means the right end of the window's content region.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(detail.data(), detail.data() + detail.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void centre_next(float width, float item_width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // An item wider than `width` stays at the line's start instead of moving left of it.
  ImGui::SetCursorScreenPos(ImVec2(pos.x + std::max(0.0f, (width - item_width) * 0.5f), pos.y));
}

void vertical_space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void separator_line(float width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 6.0f));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x, pos.y + 3.0f),
                                      ImVec2(pos.x + width, pos.y + 3.0f),
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

void vertical_separator(float width, float height) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, height));
  const float x = pos.x + width * 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, pos.y), ImVec2(x, pos.y + height),
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

Rgba style_text_colour(ChannelRounding rounding) {
  const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  const float offset = rounding == ChannelRounding::Nearest ? 0.5f : 0.0f;
  // Clamping comes first because converting an out-of-range float to a byte is undefined. A
  // channel of 0.5 gives 127.5, hence 128 with Nearest and 127 with Down.
  const auto channel = [offset](float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + offset);
  };
  return Rgba{channel(c.x), channel(c.y), channel(c.z), channel(c.w)};
}

std::string fit_text(std::string_view text, FontKind kind, float size, float max_width) {
  if (text_size(kind, size, text).x <= max_width) return std::string(text);
  constexpr std::string_view kEllipsis = "\u2026";
  // Character boundaries of the text (UTF-8 lead bytes), then the longest
  // prefix that still fits with the ellipsis after it.
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < text.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx and are passed over: "aéb" takes four bytes and
    // yields the cuts 1 and 3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  }
  auto with_ellipsis = [&](std::size_t cut) {
    std::string out(text.substr(0, cut));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += kEllipsis;
    return out;
  };
  std::size_t lo = 0;
  std::size_t hi = cuts.size();
  while (lo < hi) {
    // `lo` counts the cuts known to fit. Rounding up is needed for progress: with lo 1 and hi 2,
    // rounding down would test cut 1 again without end.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (text_size(kind, size, with_ellipsis(cuts[mid - 1])).x <= max_width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  if (lo > 0) return with_ellipsis(cuts[lo - 1]);
  if (text_size(kind, size, kEllipsis).x <= max_width) return std::string(kEllipsis);
  return std::string();
}

Row::Row(float width, float height)
    : left_(ImGui::GetCursorScreenPos().x),
      top_(ImGui::GetCursorScreenPos().y),
      width_(width),
      height_(height),
      x_(left_) {}

void Row::place(float w, float h) {
  ImGui::SetCursorScreenPos(ImVec2(x_, top_ + (height_ - h) * 0.5f));
  x_ += w;
}

void Row::place_right(float w, float h) {
  // In a row 300 wide starting at x 10, an item of 50 begins at 260, or at `x_` if the items from
  // the left already reach further. Later items continue after it.
  const float x = std::max(x_, left_ + width_ - w);
  ImGui::SetCursorScreenPos(ImVec2(x, top_ + (height_ - h) * 0.5f));
  x_ = x + w;
}

void Row::text(std::string_view text, FontKind kind, float size, Rgba colour,
               float baseline_of_size) {
  const ImVec2 s = text_size(kind, size, text);
  if (baseline_of_size > 0.0f) {
    // Shares the baseline of a text of the larger size centred in the row.
    const float big = text_size(kind, baseline_of_size, "0").y;
    // With a row 40 tall, a large text 20 tall with ascent 16 has its baseline 26 below the top; a
    // small text with ascent 8 then starts at 18.
    const float baseline = top_ + (height_ - big) * 0.5f + ascent_of(kind, baseline_of_size);
    ImGui::SetCursorScreenPos(ImVec2(x_, baseline - ascent_of(kind, size)));
    x_ += s.x;
  } else {
    place(s.x, s.y);
  }
  draw_text(text, kind, size, colour);
}

bool Row::clickable_text(std::string_view text, FontKind kind, float size, Rgba colour) {
  const ImVec2 s = text_size(kind, size, text);
  place(s.x, s.y);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The ID is the same on each call, so several such texts in one ID scope need a pushed ID to
  // tell them apart. The text must not be empty, as InvisibleButton asserts on a zero width.
  const bool clicked = ImGui::InvisibleButton("##text", s);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  paint_text(pos, text, kind, size, colour);
  return clicked;
}

void Row::finish() {
  // Items may have left the cursor anywhere, so the whole row is submitted as one item from its
  // origin.
  ImGui::SetCursorScreenPos(ImVec2(left_, top_));
  ImGui::Dummy(ImVec2(width_, height_));
}

}  // namespace corvane
