/*
 * Draws the pieces from which the list rows are built, directly on the current ImGui window. A row
 * is made in steps: list_row claims the space and reports hover and click, then the caller may
 * fill the returned rectangle and paints the texts last, so that they lie on top of the fill.
 * Wrapping and text layout both measure through text_size. The search button hands its address to
 * a callback and does not open anything itself.
 */
#include "gui/view/bands_draw.h"

#include <algorithm>

#include "gui/view/bands_actions.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr float kRowPadding = 8.0f;
constexpr float kTextGap = 8.0f;
constexpr float kRadius = 4.0f;

}  // namespace

ListRow list_row(std::string_view id, float width) {
  ListRow row;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // InvisibleButton asserts on a zero size, so the width is at least 1.
  const ImVec2 size(std::max(width, 1.0f), kListRowHeight);
  // A string_view need not end in a null character, so both ends are passed.
  ImGui::PushID(id.data(), id.data() + id.size());
  row.clicked = ImGui::InvisibleButton("##row", size);
  ImGui::PopID();
  // Refers to the last item submitted, so no other item may come between the button and this call.
  row.hovered = ImGui::IsItemHovered();
  row.rect = Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return row;
}

void fill_row(const Rect& rect, Rgba premultiplied) {
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(rect.min.x, rect.min.y),
                                            ImVec2(rect.max.x, rect.max.y),
                                            straight_colour(premultiplied), kRadius);
}

void outline_row(const Rect& rect, Rgba premultiplied, float width) {
  ImGui::GetWindowDrawList()->AddRect(ImVec2(rect.min.x, rect.min.y),
                                      ImVec2(rect.max.x, rect.max.y),
                                      straight_colour(premultiplied), kRadius, 0, width);
}

void paint_row_texts(const Rect& rect, const std::vector<RowText>& texts) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float x = rect.min.x + kRowPadding;
  const float centre_y = (rect.min.y + rect.max.y) * 0.5f;
  // Texts are not shortened to fit; whatever runs past the row is cut off by this clip.
  dl->PushClipRect(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y), true);
  for (const RowText& t : texts) {
    const ImVec2 size = text_size(t.kind, t.size, t.text);
    paint_text(ImVec2(x, centre_y - size.y * 0.5f), t.text, t.kind, t.size, t.colour);
    x += size.x + kTextGap;
  }
  dl->PopClipRect();
}

std::vector<std::string> wrap_text(std::string_view text, FontKind kind, float size, float width) {
  auto measure = [&](std::string_view t) { return text_size(kind, size, t).x; };
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  // With `<=`, an empty text still makes one pass; the last word sets pos to size + 1, which ends
  // the loop.
  while (pos <= text.size()) {
    const std::size_t space = std::min(text.find(' ', pos), text.size());
    const std::string_view word = text.substr(pos, space - pos);
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    // An overlong word is accepted on an empty line. With room for seven equally wide characters,
    // "one two three" becomes "one two" and "three".
    if (!line.empty() && measure(candidate) > width) {
      lines.push_back(std::move(line));
      line = std::string(word);
    } else {
      line = std::move(candidate);
    }
    pos = space + 1;
  }
  // An empty text gives one empty line, so the result has at least one entry.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

bool web_search_button(const LanguageConfig& language, const UrlOpener& open, std::string_view name,
                       std::uint64_t hz) {
  const bool clicked = ImGui::Button("ℹ");
  if (ImGui::IsItemHovered()) {
    const std::string tip = display_text(tr(language, "tooltip_google_search"));
    // The text goes through "%s" because a percent sign in a translation would otherwise be read
    // as a format.
    ImGui::SetTooltip("%s", tip.c_str());
  }
  if (clicked && open) open(web_search_url(name, hz));
  return clicked;
}

}  // namespace corvane
