// The four colour themes. The style is rebuilt from these constants on every
// frame, so a theme change shows on the next frame in every window.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace corvane {

enum class Theme : std::uint8_t { Dark = 0, MediumDark = 1, Colorful = 2, Light = 3 };

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  ImU32 to_u32() const { return IM_COL32(r, g, b, a); }
  ImVec4 to_vec4() const {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                  static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f);
  }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The colours that depend on the theme, by widget state.
struct ThemeColours {
  Rgba window_bg;
  Rgba panel_bg;
  Rgba window_border;
  Rgba shadow;
  Rgba noninteractive_fill;
  Rgba noninteractive_button;
  Rgba noninteractive_border;
  Rgba noninteractive_text;
  Rgba idle_fill;
  Rgba idle_button;
  Rgba idle_text;
  Rgba hovered_fill;
  Rgba hovered_button;
  Rgba hovered_border;
  Rgba hovered_text;
  Rgba pressed_fill;  // the theme's accent
  Rgba pressed_button;
  Rgba pressed_border;
  Rgba pressed_text;
  Rgba open_fill;
  Rgba open_button;
  Rgba open_border;
  Rgba open_text;
  Rgba selection_fill;
  Rgba selection_text;
  Rgba text_cursor;
  Rgba hyperlink;
  Rgba warning_text;
  Rgba code_bg;
  Rgba extreme_bg;  // text fields and plots
  bool dark_mode = true;
};

// A style colour (channels 0..1) as 8-bit channels, rounded.
inline Rgba rgba_of(const ImVec4& c) {
  auto ch = [](float v) {
    return static_cast<std::uint8_t>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : v * 255.0f + 0.5f);
  };
  return Rgba{ch(c.x), ch(c.y), ch(c.z), ch(c.w)};
}

// Colours of a theme index; an index above 3 gives `Dark`.
const ThemeColours& theme_colours(std::uint8_t theme);

// Writes the theme (fixed strokes and radii plus its colours) into `style`,
// starting from ImGui's dark style.
void write_theme_style(std::uint8_t theme, ImGuiStyle& style);

// Writes the theme into the current ImGui context's style and makes it the
// active theme read by the themed widgets. The window host copies the main
// window's style into every floating window of the same frame.
void apply_theme(std::uint8_t theme);

// Colours of the theme applied last (Dark before any).
const ThemeColours& active_theme();

// A fixed light text colour meant for a dark background, or the active
// theme's text colour when the theme is light (where the fixed colour would
// vanish on the background).
Rgba readable_text(Rgba on_dark);

// Body text needs this contrast ratio against what it is drawn on.
inline constexpr double kBodyTextContrast = 4.5;

// Contrast ratio of two opaque colours by their relative luminance: 1 (the
// same) to 21 (black and white).
double contrast_ratio(Rgba a, Rgba b);

// `top` (straight alpha) blended over the opaque `under`; opaque.
Rgba blend_over(Rgba top, Rgba under);

// A text colour that reads on `fill`: `wanted` itself when it stands out by
// `ratio`, otherwise `wanted` mixed with black (on a light fill) or white (on
// a dark one) just enough to, so it keeps its hue. A fixed colour chosen for
// the dark themes thus gets a darker variant on the light theme's fills.
Rgba legible_on(Rgba wanted, Rgba fill, double ratio = kBodyTextContrast);

}  // namespace corvane
