/*
 * Draws a labelled meter: a title row with the name and the reading as text, then a bar of
 * segments lit up to the reading. The bar is painted back to front, first its background and
 * outline, then the segments over them. The title and the lit part both derive from the same raw
 * reading, so they agree within a frame.
 */
#include "gui/view/meter_bar.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "gui/view/reception_window_draw.h"

namespace corvane {

namespace {

constexpr Rgba kNameColour{220, 220, 220, 255};
constexpr Rgba kBarFill{18, 18, 22, 255};
constexpr Rgba kBarOutline{45, 45, 50, 255};
constexpr float kTextSize = 11.0f;

}  // namespace

void meter_title_row(float width, std::string_view name, std::uint8_t reading, Rgba value_colour,
                     MeterTextFn value_text) {
  // A meter without a text function passes an empty value, which leaves just the name in the row.
  const std::string value = value_text != nullptr ? value_text(reading) : std::string();
  // Drawn on the framed panel of the reception window.
  const Rgba panel = active_theme().noninteractive_fill;
  two_text_row(
      width, name,
      TextStyle{FontKind::Strong, kTextSize, legible_on(readable_text(kNameColour), panel)}, 0.0f,
      value, TextStyle{FontKind::Strong, kTextSize, legible_on(value_colour, panel)}, 0.0f);
}

void bargraph_meter(float width, std::string_view name, std::uint8_t reading, Rgba value_colour,
                    float full_scale, MeterTextFn value_text) {
  // In a very narrow window the width can come out negative; zero keeps the bar's right edge from
  // falling left of its left edge.
  const float w = std::max(width, 0.0f);
  meter_title_row(w, name, reading, value_colour, value_text);
  ImGui::Dummy(ImVec2(0.0f, 2.0f));

  // Taken before the Dummy moves the cursor on. The Dummy only reserves the space; the bar is
  // drawn into it through the draw list, which does not affect the layout.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, kMeterBarHeight));
  const Rect bar{{pos.x, pos.y}, {pos.x + w, pos.y + kMeterBarHeight}};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(bar.min.x, bar.min.y), ImVec2(bar.max.x, bar.max.y), kBarFill.to_u32(),
                    4.0f);
  dl->AddRect(ImVec2(bar.min.x, bar.min.y), ImVec2(bar.max.x, bar.max.y), kBarOutline.to_u32(),
              4.0f, 0, 1.0f);

  // The number of lit segments counted from the first: with 3, segments 0, 1 and 2 are lit. The
  // rest are still drawn, in the colour segment_colour gives for unlit ones.
  const int lit = lit_segments(reading, full_scale);
  for (int i = 0; i < kMeterSegments; ++i) {
    const Rect s = segment_rect(bar, i);
    // Segments without a positive width are left out; the bar itself stays.
    if (s.max.x <= s.min.x) continue;
    dl->AddRectFilled(ImVec2(s.min.x, s.min.y), ImVec2(s.max.x, s.max.y),
                      segment_colour(i, i < lit).to_u32(), 1.0f);
  }
}

}  // namespace corvane
