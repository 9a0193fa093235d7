/*
 * Holds the constant colour table of the themes, turns a theme index into a complete ImGui style,
 * and adjusts single colours so that text stays readable. apply_theme records the index and
 * rewrites the current context's style; active_theme and readable_text then answer from the
 * recorded index, which is the only state that changes. The colour arithmetic is separate from
 * that state: legible_on blends the wanted colour over its fill, judges it by contrast_ratio, and
 * if needed searches for a mix with black or white that passes.
 */
#include "gui/view_layout/themes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace corvane {
namespace {

constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Rgba{r, g, b, 255}; }

// Roles in the order of ThemeColours; one column per theme.
const std::array<ThemeColours, 4> kThemes = {{
    // Dark
    {rgb(18, 18, 22),
     rgb(12, 12, 14),
     rgb(60, 60, 60),
     Rgba{0, 0, 0, 96},
     rgb(25, 25, 30),
     rgb(27, 27, 27),
     rgb(45, 45, 50),
     rgb(140, 140, 140),
     rgb(45, 45, 50),
     rgb(60, 60, 60),
     rgb(220, 220, 220),
     rgb(55, 55, 60),
     rgb(70, 70, 70),
     rgb(150, 150, 150),
     rgb(255, 255, 255),
     rgb(0, 230, 118),
     rgb(55, 55, 55),
     rgb(255, 255, 255),
     rgb(0, 0, 0),
     rgb(27, 27, 27),
     rgb(45, 45, 45),
     rgb(60, 60, 60),
     rgb(210, 210, 210),
     rgb(0, 230, 118),
     rgb(0, 0, 0),
     rgb(192, 222, 255),
     rgb(90, 170, 255),
     rgb(255, 143, 0),
     rgb(64, 64, 64),
     rgb(10, 10, 10),
     true},
    // MediumDark
    {rgb(38, 42, 47),
     rgb(30, 34, 38),
     rgb(60, 60, 60),
     Rgba{0, 0, 0, 96},
     rgb(48, 52, 58),
     rgb(27, 27, 27),
     rgb(68, 74, 82),
     rgb(140, 140, 140),
     rgb(58, 64, 72),
     rgb(60, 60, 60),
     rgb(230, 230, 230),
     rgb(70, 78, 88),
     rgb(70, 70, 70),
     rgb(150, 150, 150),
     rgb(255, 255, 255),
     rgb(200, 150, 20),
     rgb(55, 55, 55),
     rgb(255, 255, 255),
     rgb(0, 0, 0),
     rgb(27, 27, 27),
     rgb(45, 45, 45),
     rgb(60, 60, 60),
     rgb(210, 210, 210),
     rgb(150, 120, 20),
     rgb(0, 0, 0),
     rgb(192, 222, 255),
     rgb(90, 170, 255),
     rgb(255, 143, 0),
     rgb(64, 64, 64),
     rgb(10, 10, 10),
     true},
    // Colorful
    {rgb(15, 23, 33),
     rgb(10, 16, 24),
     rgb(60, 60, 60),
     Rgba{0, 0, 0, 96},
     rgb(20, 32, 44),
     rgb(27, 27, 27),
     rgb(32, 48, 64),
     rgb(140, 140, 140),
     rgb(32, 48, 64),
     rgb(60, 60, 60),
     rgb(240, 240, 240),
     rgb(44, 68, 88),
     rgb(70, 70, 70),
     rgb(150, 150, 150),
     rgb(255, 255, 255),
     rgb(255, 215, 0),
     rgb(55, 55, 55),
     rgb(255, 255, 255),
     rgb(0, 0, 0),
     rgb(27, 27, 27),
     rgb(45, 45, 45),
     rgb(60, 60, 60),
     rgb(210, 210, 210),
     rgb(255, 215, 0),
     rgb(0, 0, 0),
     rgb(192, 222, 255),
     rgb(90, 170, 255),
     rgb(255, 143, 0),
     rgb(64, 64, 64),
     rgb(10, 10, 10),
     true},
    // Light
    {rgb(244, 245, 247),
     rgb(255, 255, 255),
     rgb(190, 190, 190),
     Rgba{0, 0, 0, 25},
     rgb(233, 235, 238),
     rgb(248, 248, 248),
     rgb(200, 203, 208),
     rgb(30, 30, 35),
     rgb(220, 223, 228),
     rgb(230, 230, 230),
     rgb(30, 30, 35),
     rgb(205, 208, 215),
     rgb(220, 220, 220),
     rgb(105, 105, 105),
     rgb(0, 0, 0),
     rgb(13, 71, 161),
     rgb(165, 165, 165),
     rgb(0, 0, 0),
     rgb(255, 255, 255),
     rgb(220, 220, 220),
     rgb(220, 220, 220),
     rgb(160, 160, 160),
     rgb(0, 0, 0),
     rgb(13, 71, 161),
     rgb(255, 255, 255),
     rgb(0, 83, 125),
     rgb(0, 155, 255),
     rgb(255, 100, 0),
     rgb(230, 230, 230),
     rgb(255, 255, 255),
     false},
}};

// Stored only by apply_theme, which first replaces an index outside the table with 0; active_theme
// relies on this and indexes without a check. Being atomic, it can be read from another thread
// while it is being set.
std::atomic<std::uint8_t> g_active_theme{0};

ImVec4 with_alpha(Rgba c, std::uint8_t alpha) {
  c.a = alpha;
  return c.to_vec4();
}

// sRGB channel byte to linear light.
const std::array<double, 256>& linear_table() {
  // Built once, on first use, so that a luminance costs three lookups instead of three calls to
  // pow, which matters in the repeated tests of legible_on.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double v = static_cast<double>(i) / 255.0;
      // The curve is linear near black and a power above it: byte 10 (0.039) takes the first
      // branch, byte 11 (0.043) the second.
      t[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored; a translucent
// colour has to be blended over its background first.
double luminance(Rgba c) {
  const auto& lin = linear_table();
  return 0.2126 * lin[c.r] + 0.7152 * lin[c.g] + 0.0722 * lin[c.b];
}

std::uint8_t mix_channel(std::uint8_t from, std::uint8_t to, double t) {
  // The bytes are promoted to int, so the difference may be negative: from 200 to 0 at t 0.25
  // gives 150. With `t` within 0 to 1 the result stays between the two bytes and fits the cast.
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
}

Rgba mix(Rgba from, Rgba to, double t) {
  return Rgba{mix_channel(from.r, to.r, t), mix_channel(from.g, to.g, t),
              mix_channel(from.b, to.b, t), 255};
}

}  // namespace

const ThemeColours& theme_colours(std::uint8_t theme) {
  // The table is constant and lives as long as the program, so the reference stays valid, but it
  // keeps naming the same theme after another one is applied.
  return kThemes[theme < kThemes.size() ? theme : 0];
}

void write_theme_style(std::uint8_t theme, ImGuiStyle& style) {
  const ThemeColours& t = theme_colours(theme);
  // Starting from a fresh style drops whatever an earlier theme or caller had changed, so repeated
  // calls give the same result. The dark colours fill any entry that is not assigned below.
  // Adjustments of a caller's own must therefore come after this call.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);

  // Strokes and radii shared by every theme.
  style.WindowRounding = 8.0f;
  style.ChildRounding = 8.0f;
  style.PopupRounding = 6.0f;
  style.FrameRounding = 2.0f;
  style.GrabRounding = 2.0f;
  style.TabRounding = 2.0f;
  style.ScrollbarRounding = 3.0f;
  style.WindowBorderSize = 1.0f;
  style.ChildBorderSize = 1.5f;
  style.PopupBorderSize = 1.0f;
  style.FrameBorderSize = 0.0f;
  style.TabBorderSize = 0.0f;
  style.DisplaySafeAreaPadding = ImVec2(3.0f, 3.0f);
  style.MouseCursorScale = 1.0f;
  // Controls that cannot be used (the settings while the link is up) are
  // drawn clearly fainter than the others, so a click on them is not taken
  // for one that was ignored.
  style.DisabledAlpha = 0.35f;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = t.idle_text.to_vec4();
  c[ImGuiCol_TextDisabled] = t.noninteractive_text.to_vec4();
  c[ImGuiCol_WindowBg] = t.window_bg.to_vec4();
  c[ImGuiCol_ChildBg] = t.panel_bg.to_vec4();
  c[ImGuiCol_PopupBg] = t.window_bg.to_vec4();
  c[ImGuiCol_Border] = t.window_border.to_vec4();
  c[ImGuiCol_BorderShadow] = t.shadow.to_vec4();
  // Check boxes, radio buttons, combo frames, slider rails and text fields
  // take the idle fill of the widget states, which stands out from both the
  // window and the panel backgrounds; the extreme background is kept for the
  // plots the windows paint themselves.
  c[ImGuiCol_FrameBg] = t.idle_fill.to_vec4();
  c[ImGuiCol_FrameBgHovered] = t.hovered_fill.to_vec4();
  c[ImGuiCol_FrameBgActive] = t.hovered_fill.to_vec4();
  c[ImGuiCol_TitleBg] = t.noninteractive_fill.to_vec4();
  c[ImGuiCol_TitleBgActive] = t.idle_fill.to_vec4();
  c[ImGuiCol_TitleBgCollapsed] = t.noninteractive_fill.to_vec4();
  c[ImGuiCol_MenuBarBg] = t.panel_bg.to_vec4();
  c[ImGuiCol_ScrollbarBg] = t.panel_bg.to_vec4();
  c[ImGuiCol_ScrollbarGrab] = t.idle_fill.to_vec4();
  c[ImGuiCol_ScrollbarGrabHovered] = t.hovered_fill.to_vec4();
  c[ImGuiCol_ScrollbarGrabActive] = t.pressed_fill.to_vec4();
  c[ImGuiCol_CheckMark] = t.pressed_fill.to_vec4();
  // The slider's rail is already drawn in the idle fill, so the grab takes the text colour to
  // stand out from it.
  c[ImGuiCol_SliderGrab] = t.idle_text.to_vec4();
  c[ImGuiCol_SliderGrabActive] = t.pressed_fill.to_vec4();
  c[ImGuiCol_Button] = t.idle_button.to_vec4();
  c[ImGuiCol_ButtonHovered] = t.hovered_button.to_vec4();
  c[ImGuiCol_ButtonActive] = t.pressed_button.to_vec4();
  // Selected rows use the accent translucently, at 110 of 255 when idle and 160 while pressed, so
  // the background still shows through.
  c[ImGuiCol_Header] = with_alpha(t.selection_fill, 110);
  c[ImGuiCol_HeaderHovered] = t.hovered_fill.to_vec4();
  c[ImGuiCol_HeaderActive] = with_alpha(t.selection_fill, 160);
  c[ImGuiCol_Separator] = t.noninteractive_border.to_vec4();
  c[ImGuiCol_SeparatorHovered] = t.hovered_border.to_vec4();
  c[ImGuiCol_SeparatorActive] = t.pressed_border.to_vec4();
  c[ImGuiCol_ResizeGrip] = t.idle_fill.to_vec4();
  c[ImGuiCol_ResizeGripHovered] = t.hovered_fill.to_vec4();
  c[ImGuiCol_ResizeGripActive] = t.pressed_fill.to_vec4();
  c[ImGuiCol_Tab] = t.idle_button.to_vec4();
  c[ImGuiCol_TabHovered] = t.hovered_button.to_vec4();
  c[ImGuiCol_TabActive] = with_alpha(t.selection_fill, 140);
  c[ImGuiCol_TabUnfocused] = t.idle_button.to_vec4();
  c[ImGuiCol_TabUnfocusedActive] = with_alpha(t.selection_fill, 110);
  c[ImGuiCol_PlotLines] = t.idle_text.to_vec4();
  c[ImGuiCol_PlotLinesHovered] = t.pressed_fill.to_vec4();
  c[ImGuiCol_PlotHistogram] = t.pressed_fill.to_vec4();
  c[ImGuiCol_PlotHistogramHovered] = t.hovered_text.to_vec4();
  c[ImGuiCol_TableHeaderBg] = t.idle_fill.to_vec4();
  c[ImGuiCol_TableBorderStrong] = t.noninteractive_border.to_vec4();
  c[ImGuiCol_TableBorderLight] = t.noninteractive_border.to_vec4();
  // Plain rows add nothing to the background; alternate rows get a tint of about a third opacity
  // (90 of 255).
  c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableRowBgAlt] = with_alpha(t.noninteractive_fill, 90);
  c[ImGuiCol_TextSelectedBg] = with_alpha(t.selection_fill, 110);
  c[ImGuiCol_DragDropTarget] = t.pressed_fill.to_vec4();
  c[ImGuiCol_NavHighlight] = t.hyperlink.to_vec4();
  c[ImGuiCol_NavWindowingHighlight] = t.hovered_text.to_vec4();
  c[ImGuiCol_NavWindowingDimBg] = t.shadow.to_vec4();
  // The shadow colour carries its own alpha, so a modal dims the windows behind it by 96 of 255 in
  // the dark themes but only 25 of 255 in the light one.
  c[ImGuiCol_ModalWindowDimBg] = t.shadow.to_vec4();
}

void apply_theme(std::uint8_t theme) {
  // The index is recorded even without an ImGui context, so active_theme already answers before
  // one exists. The raw index can be passed on below because theme_colours applies the same
  // fallback to 0.
  g_active_theme.store(theme < kThemes.size() ? theme : 0);
  if (ImGui::GetCurrentContext()) write_theme_style(theme, ImGui::GetStyle());
}

const ThemeColours& active_theme() { return kThemes[g_active_theme.load()]; }

Rgba readable_text(Rgba on_dark) {
  const ThemeColours& t = active_theme();
  return t.dark_mode ? on_dark : t.idle_text;
}

double contrast_ratio(Rgba a, Rgba b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05 keeps
  // the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The alpha of `top` is the mixing share and that of `under` is ignored: white with alpha 51 over
// black is a share of 0.2 and gives grey 51.
Rgba blend_over(Rgba top, Rgba under) {
  return mix(Rgba{under.r, under.g, under.b, 255}, Rgba{top.r, top.g, top.b, 255},
             static_cast<double>(top.a) / 255.0);
}

// When the contrast suffices, `wanted` comes back unchanged, including its alpha; otherwise the
// result is an opaque colour mixed from what would be seen on the fill. `fill` is taken as opaque.
Rgba legible_on(Rgba wanted, Rgba fill, double ratio) {
  const Rgba seen = blend_over(wanted, fill);
  if (contrast_ratio(seen, fill) >= ratio) return wanted;
  // A little above the bound, so that blending and rounding on the way to the
  // screen cannot bring it back under.
  const double goal = ratio * 1.01;
  const double fill_luminance = luminance(fill);
  // Moves away from the fill first: text darker than the fill goes towards black, any other
  // towards white.
  Rgba toward = fill_luminance > luminance(seen) ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
  // White text on the light theme's window background reaches only about 1.09 even as pure white,
  // so it turns to black here. For the default ratio the goal is 4.545, and one of the two ends
  // reaches it on any fill, since the better end gives at least about 4.58.
  if (contrast_ratio(toward, fill) < goal) {
    // Too close to the end of the scale on this side of the fill (yellow on
    // a pale green): darken it past the fill instead, or lighten it.
    toward = toward.r == 0 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
  }
  const bool darker = toward.r == 0;
  // Along the way the colour may first cross the fill; past it the contrast
  // only grows: the least mixing that is past it and reaches the goal.
  auto enough = [&](Rgba c) {
    const double l = luminance(c);
    return (darker ? l < fill_luminance : l > fill_luminance) && contrast_ratio(c, fill) >= goal;
  };
  double low = 0.0;
  double high = 1.0;
  // Bisects on the share of mixing: `low` has not passed the test, `high` has, or is still the
  // full 1.0. Twelve halvings leave a gap of 1/4096, finer than one step of a byte channel.
  for (int i = 0; i < 12; ++i) {
    const double t = (low + high) * 0.5;
    (enough(mix(seen, toward, t)) ? high : low) = t;
  }
  // Uses `high`, the side that passed, and mixes exactly as the test did, so the rounded colour
  // returned is the one that was checked. If no share passed, `high` is still 1.0 and the result
  // is pure black or white.
  return mix(seen, toward, high);
}

}  // namespace corvane
