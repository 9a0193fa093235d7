#include "gui/dialogs/config_draw.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace corvane {
namespace {

// Horizontal shift per point above the baseline of slanted text.
constexpr float kSlant = 0.2f;

}  // namespace

Rgba management_heading_colour(std::uint8_t selected_theme) {
  return selected_theme == static_cast<std::uint8_t>(Theme::Light) ? Rgba{13, 71, 161, 255}
                                                                   : Rgba{100, 200, 255, 255};
}

void styled_text(std::string_view text, FontKind kind, float size, Rgba colour, bool italic,
                 float wrap_width) {
  ImFont* font = gui_font(kind, size);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap_width, begin, end);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(extent);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int first = dl->VtxBuffer.Size;
  // A disabled scope fades its texts like the toolkit's own.
  Rgba shown = colour;
  shown.a = static_cast<std::uint8_t>(static_cast<float>(colour.a) * ImGui::GetStyle().Alpha);
  dl->AddText(font, size, pos, shown.to_u32(), begin, end, wrap_width);
  if (!italic) return;
  const float ascent = font->Ascent * size / font->FontSize;
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    // Each line of a wrapped text leans about its own baseline.
    const float row = std::max(0.0f, std::floor((v.pos.y - pos.y) / size));
    const float baseline = pos.y + row * size + ascent;
    v.pos.x += (baseline - v.pos.y) * kSlant;
  }
}

Rgba style_text_colour() {
  const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  const auto channel = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  return Rgba{channel(c.x), channel(c.y), channel(c.z), channel(c.w)};
}

void default_separator() { ImGui::Separator(); }

}  // namespace corvane
