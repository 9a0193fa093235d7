/*
 * Draws themed buttons, LEDs, cells, panels and fields in ImGui's immediate mode. The hand-painted
 * controls first submit an invisible button or an empty item, which takes the input and the layout
 * space, then read back its rectangle and paint into the window's draw list, where later shapes
 * cover earlier ones. The colour helpers turn premultiplied colours into the straight ones ImGui
 * blends. The wrapping check box and radio button share one routine that uses the toolkit's own
 * widget whenever the label fits on one line.
 */
#include "gui/view_layout/widgets.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/view_layout/text_draw.h"

namespace corvane {
namespace {

float srgb_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L));
}

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

}  // namespace

ImU32 straight_colour(Rgba p) {
  if (p.a == 0) return IM_COL32(0, 0, 0, 0);
  const int top = std::max({p.r, p.g, p.b});
  if (top <= p.a) {
    // Representable: undo the premultiplication.
    auto un = [&](std::uint8_t c) { return static_cast<int>(c) * 255 / p.a; };
    // {50, 20, 0, 100} becomes 127, 51, 0 with alpha 100; no channel exceeds alpha here, so none
    // can pass 255.
    return IM_COL32(un(p.r), un(p.g), un(p.b), p.a);
  }
  // Brighter than its alpha allows (a glow): keep the hue at full strength and
  // let the brightest channel decide the coverage.
  auto up = [&](std::uint8_t c) { return static_cast<int>(c) * 255 / top; };
  // kLedOnHalo {0, 99, 47, 40} becomes 0, 255, 121 with alpha 99.
  return IM_COL32(up(p.r), up(p.g), up(p.b), top);
}

Rgba straight_rgba(Rgba premultiplied) {
  const ImU32 c = straight_colour(premultiplied);
  return Rgba{static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT),
              static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
              static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT),
              static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
}

Rgba scale_linear(Rgba c, float factor) {
  auto ch = [&](std::uint8_t v) {
    // Light is scaled, not the stored value: with factor 35/255 a channel of 255 becomes 104 while
    // an alpha of 255 becomes 35, so straight_colour then takes its glow branch.
    return to_byte(linear_to_srgb(srgb_to_linear(static_cast<float>(v) / 255.0f) * factor));
  };
  return Rgba{ch(c.r), ch(c.g), ch(c.b), to_byte(static_cast<float>(c.a) / 255.0f * factor)};
}

bool toggle_button(std::string_view text, bool active, float width, float height) {
  const ThemeColours& theme = active_theme();
  const std::string label = display_text(text);
  // An empty id would hash to the id of the enclosing scope. Buttons with the same text in one
  // scope share an id, so callers must separate them with PushID.
  const std::string id = label.empty() ? std::string("##toggle") : label;
  const bool clicked =
      ImGui::InvisibleButton(id.c_str(), ImVec2(width, height), ImGuiButtonFlags_MouseButtonLeft);
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  const Rgba text_colour = active ? theme.pressed_text : theme.idle_text;
  const Rgba fill = active ? theme.pressed_fill : theme.idle_fill;
  // The button sinks as soon as the mouse holds it, but its fill and text colours follow `active`
  // alone.
  const bool pushed = active || held;

  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const float dy = pushed ? 1.0f : 0.0f;
  const ImVec2 body_min(min.x, min.y + dy);
  const ImVec2 body_max(max.x, max.y + dy);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // The shadow ignores dy: a pushed body moves 1 point down over it, leaving 0.5 point showing
  // below instead of 1.5.
  dl->AddRectFilled(ImVec2(min.x, min.y + 1.5f), ImVec2(max.x, max.y + 1.5f),
                    kButtonShadow.to_u32(), 4.0f);
  if (active) {
    // Painted before the body, which then covers all but the 2-point rim.
    dl->AddRectFilled(ImVec2(body_min.x - 2, body_min.y - 2),
                      ImVec2(body_max.x + 2, body_max.y + 2),
                      straight_colour(scale_linear(fill, 35.0f / 255.0f)), 5.0f);
  }
  dl->AddRectFilled(body_min, body_max, fill.to_u32(), 4.0f);
  const ImVec2 corner(body_min.x + 1, body_min.y + 1);
  const ImU32 bevel = pushed ? kPushedBevel.to_u32() : kRaisedBevel.to_u32();
  const float bevel_width = pushed ? 1.2f : 1.0f;
  dl->AddLine(corner, ImVec2(body_max.x - 1, body_min.y + 1), bevel, bevel_width);
  dl->AddLine(corner, ImVec2(body_min.x + 1, body_max.y - 1), bevel, bevel_width);
  dl->AddRect(body_min, body_max, kButtonOutline.to_u32(), 4.0f, 0, 1.0f);
  if (hovered && !active) dl->AddRectFilled(body_min, body_max, straight_colour(kHoverVeil), 4.0f);

  const float size = 11.0f;
  const ImVec2 ts = text_size(FontKind::Proportional, size, label);
  const ImVec2 pos((body_min.x + body_max.x - ts.x) * 0.5f,
                   (body_min.y + body_max.y - ts.y) * 0.5f);
  paint_text(pos, label, FontKind::Proportional, size, text_colour);
  // The active state reads bold: the label painted twice, half a point apart.
  if (active)
    paint_text(add(pos, ImVec2(0.5f, 0)), label, FontKind::Proportional, size, text_colour);
  return clicked;
}

namespace {

void led(float box, float halo_radius, float radius, bool draw_halo, Rgba halo, Rgba body) {
  ImGui::Dummy(ImVec2(box, box));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 c(min.x + box * 0.5f, min.y + box * 0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (draw_halo) dl->AddCircleFilled(c, halo_radius, straight_colour(halo), 24);
  dl->AddCircleFilled(c, radius, body.to_u32(), 24);
  dl->AddCircle(c, radius, kLedOutline.to_u32(), 24, 1.0f);
}

}  // namespace

void status_led(bool lit) {
  led(14.0f, 6.5f, 4.0f, true, lit ? kLedOnHalo : kStatusLedOffHalo, lit ? kLedOn : kStatusLedOff);
}

void block_led(bool lit) { led(12.0f, 5.5f, 3.5f, lit, kLedOnHalo, lit ? kLedOn : kBlockLedOff); }

bool caption_cell(float width, std::string_view text, FontKind kind, float size, ImU32 colour) {
  const std::string label = display_text(text);
  ImGui::PushID(label.c_str());
  const bool clicked = ImGui::InvisibleButton("##cell", ImVec2(width, 22.0f));
  ImGui::PopID();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 ts = text_size(kind, size, label);
  // Colour 0 stands for the style's text colour, so it cannot be used to ask for invisible text.
  const ImU32 col = colour != 0 ? colour : ImGui::GetColorU32(ImGuiCol_Text);
  ImGui::GetWindowDrawList()->AddText(
      gui_font(kind, size), size,
      ImVec2(min.x + (width - ts.x) * 0.5f, min.y + (22.0f - ts.y) * 0.5f), col, label.c_str(),
      label.c_str() + label.size());
  return clicked;
}

void panel_frame(const std::function<void(float width)>& content) {
  constexpr float kMargin = 12.0f;
  const ThemeColours& theme = active_theme();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The frame's size is known only once the content is laid out, yet it must lie beneath it:
  // content goes to channel 1, the frame to channel 0, and the merge puts 0 first. ImGui does not
  // nest splits on one draw list, so `content` must not call panel_frame in the same window.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
  ImGui::BeginGroup();
  // The width passed is not reduced by the two side margins, 24 in total.
  if (content) content(width);
  ImGui::EndGroup();
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  // Content that is too wide stretches the frame: start 10, width 300 and content reaching 320
  // give 332, not 310.
  const ImVec2 max(std::max(start.x + width, inner_max.x + kMargin), inner_max.y + kMargin);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(start, max, theme.noninteractive_fill.to_u32(), 8.0f);
  dl->AddRect(start, max, theme.noninteractive_border.to_u32(), 8.0f, 0, 1.5f);
  dl->ChannelsMerge();
  // Submits the whole panel as one item, so that the layout counts its margins and following
  // widgets start below it.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(max.x - start.x, max.y - start.y));
}

void labeled_text_field(std::string_view caption, std::string& value) {
  const std::string label = display_text(caption);
  // The caption scopes the fixed "##value" id, so fields with different captions can share a
  // window.
  ImGui::PushID(label.c_str());
  ImGui::TextUnformatted(label.c_str());
  ImGui::SameLine();
  ImGui::InputText("##value", &value);
  ImGui::PopID();
}

namespace {

// The toolkit's check box or radio button, with a label that wraps inside the
// available width instead of running past the window's edge. `mark` draws the
// box alone; clicking the wrapped label acts like clicking the box.
bool wrapped_choice(const std::string& label, const std::function<bool()>& mark,
                    const std::function<bool()>& full) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float box = ImGui::GetFrameHeight();
  // What is left for the label beside the box: 200 available, a box of 20 and a spacing of 4 leave
  // 176.
  const float room = ImGui::GetContentRegionAvail().x - box - style.ItemInnerSpacing.x;
  if (room <= 0.0f || ImGui::CalcTextSize(label.c_str()).x <= room) return full();
  ImGui::PushID(label.c_str());
  bool clicked = mark();
  ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
  const ImVec2 text_pos = ImGui::GetCursorScreenPos();
  // The wrap position is window-local, hence GetCursorPosX here and not the screen position above.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + room);
  // Aligned with the box's text line.
  ImGui::SetCursorScreenPos(ImVec2(text_pos.x, text_pos.y + style.FramePadding.y));
  ImGui::TextUnformatted(label.c_str());
  ImGui::PopTextWrapPos();
  // The last item is the text. This fires on the press, whereas the toolkit's box reports on
  // release.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) clicked = true;
  ImGui::PopID();
  return clicked;
}

}  // namespace

bool wrapped_checkbox(const std::string& label, bool& value) {
  bool toggled = false;
  const bool clicked = wrapped_choice(
      label, [&] { return toggled = ImGui::Checkbox("##box", &value); },
      [&] { return toggled = ImGui::Checkbox(label.c_str(), &value); });
  // A click on the label flips the value as a click on the box does.
  if (clicked && !toggled) value = !value;
  return clicked;
}

// The caller changes the selection when this returns true; `active` only sets how the dot is
// drawn.
bool wrapped_radio_button(const std::string& label, bool active) {
  return wrapped_choice(
      label, [&] { return ImGui::RadioButton("##dot", active); },
      [&] { return ImGui::RadioButton(label.c_str(), active); });
}

}  // namespace corvane
