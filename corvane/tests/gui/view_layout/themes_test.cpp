#include "gui/view_layout/themes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "fixtures/imgui_harness.h"

namespace corvane {
namespace {

ImU32 style_colour(const ImGuiStyle& style, ImGuiCol col) {
  return ImGui::ColorConvertFloat4ToU32(style.Colors[col]);
}

// Relative luminance and contrast ratio as the web's accessibility rules define them.
double luminance(Rgba c) {
  auto channel = [](std::uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast(Rgba a, Rgba b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

class EveryTheme : public ::testing::TestWithParam<std::uint8_t> {};

// The style ImGui draws with takes each colour from the theme's role for it.
TEST_P(EveryTheme, StyleTakesItsColoursFromTheThemeRoles) {
  const ThemeColours& t = theme_colours(GetParam());
  ImGuiStyle style;
  write_theme_style(GetParam(), style);
  EXPECT_EQ(style_colour(style, ImGuiCol_WindowBg), t.window_bg.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_ChildBg), t.panel_bg.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_Text), t.idle_text.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_TextDisabled), t.noninteractive_text.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_Button), t.idle_button.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_FrameBg), t.idle_fill.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_CheckMark), t.pressed_fill.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_SliderGrabActive), t.pressed_fill.to_u32());
}

// Every text stays readable on what it is drawn over, and the dark flag matches the
// background (a swapped pair of roles fails here).
TEST_P(EveryTheme, TextsAreReadableAndTheDarkFlagMatchesTheBackground) {
  const ThemeColours& t = theme_colours(GetParam());
  EXPECT_GE(contrast(t.idle_text, t.window_bg), 4.5);
  EXPECT_GE(contrast(t.idle_text, t.idle_button), 4.5);
  EXPECT_GE(contrast(t.pressed_text, t.pressed_fill), 4.5);
  EXPECT_GE(contrast(t.selection_text, t.selection_fill), 4.5);
  EXPECT_GE(contrast(t.noninteractive_text, t.window_bg), 3.0);
  EXPECT_EQ(t.dark_mode, luminance(t.window_bg) < luminance(t.idle_text));
}

// A control that cannot be used (a setting while the link is up) reads as
// such: its text, drawn over the window, keeps less than 3:1 of contrast,
// while the same text enabled stays readable.
TEST_P(EveryTheme, DisabledControlsAreClearlyFainter) {
  HeadlessGui gui;
  Rgba background;
  gui.window_frame([&] {
    apply_theme(GetParam());
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    background = Rgba{static_cast<std::uint8_t>(bg.x * 255.0f + 0.5f),
                      static_cast<std::uint8_t>(bg.y * 255.0f + 0.5f),
                      static_cast<std::uint8_t>(bg.z * 255.0f + 0.5f)};
    ImGui::BeginDisabled();
    ImGui::TextUnformatted("Verrou");
    ImGui::EndDisabled();
    ImGui::TextUnformatted("Libre");
  });
  // The text's colour as painted over the background.
  auto on_screen = [&](ImU32 c) {
    const ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
    auto mix = [&](float fg, std::uint8_t bg) {
      return static_cast<std::uint8_t>(fg * v.w * 255.0f + bg * (1.0f - v.w) + 0.5f);
    };
    return Rgba{mix(v.x, background.r), mix(v.y, background.g), mix(v.z, background.b)};
  };
  const std::optional<TextRun> disabled = find_text(gui, kRootViewportId, "Verrou");
  const std::optional<TextRun> enabled = find_text(gui, kRootViewportId, "Libre");
  ASSERT_TRUE(disabled && enabled);
  EXPECT_GE(contrast(on_screen(enabled->colour), background), 4.5);
  EXPECT_LT(contrast(on_screen(disabled->colour), background), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Themes, EveryTheme, ::testing::Values(0, 1, 2, 3));

TEST(Themes, IndicesNameFourDistinctThemesAndOnlyLightIsLight) {
  std::set<ImU32> backgrounds, accents;
  for (std::uint8_t theme = 0; theme < 4; ++theme) {
    backgrounds.insert(theme_colours(theme).window_bg.to_u32());
    accents.insert(theme_colours(theme).pressed_fill.to_u32());
    EXPECT_EQ(theme_colours(theme).dark_mode, theme != static_cast<std::uint8_t>(Theme::Light));
  }
  EXPECT_EQ(backgrounds.size(), 4u);
  EXPECT_EQ(accents.size(), 4u);
}

TEST(Themes, UnknownIndexFallsBackToDark) {
  EXPECT_EQ(&theme_colours(4), &theme_colours(0));
  EXPECT_EQ(&theme_colours(255), &theme_colours(0));
}

TEST(Themes, FixedStrokesAndRadiiAreTheSameInEveryTheme) {
  for (std::uint8_t theme = 0; theme < 4; ++theme) {
    ImGuiStyle style;
    style.WindowRounding = 99.0f;
    write_theme_style(theme, style);
    EXPECT_EQ(style.WindowRounding, 8.0f);
    EXPECT_EQ(style.PopupRounding, 6.0f);
    EXPECT_EQ(style.FrameRounding, 2.0f);
    EXPECT_EQ(style.WindowBorderSize, 1.0f);
    EXPECT_EQ(style.FrameBorderSize, 0.0f);
  }
}

TEST(Themes, ThemeChangeShowsInEveryWindowOnTheNextFrame) {
  HeadlessGui gui;
  ImU32 root_bg = 0, floating_bg = 0;
  auto frame = [&](std::uint8_t theme) {
    gui.frame([&](GuiContext& g) {
      apply_theme(theme);
      root_bg = ImGui::GetColorU32(ImGuiCol_WindowBg);
      g.show_viewport("menu_window", {},
                      [&](GuiContext&) { floating_bg = ImGui::GetColorU32(ImGuiCol_WindowBg); });
    });
  };
  frame(0);
  EXPECT_EQ(root_bg, theme_colours(0).window_bg.to_u32());
  EXPECT_EQ(floating_bg, theme_colours(0).window_bg.to_u32());
  EXPECT_EQ(&active_theme(), &theme_colours(0));
  frame(3);
  EXPECT_EQ(root_bg, theme_colours(3).window_bg.to_u32());
  EXPECT_EQ(floating_bg, theme_colours(3).window_bg.to_u32());
  EXPECT_EQ(&active_theme(), &theme_colours(3));
  apply_theme(0);
}

// A text colour made to read on a fill: kept when it already does, otherwise
// moved towards black or white just past the bound, keeping its hue.
TEST(Themes, LegibleTextKeepsItsHueAndReachesTheContrast) {
  struct Case {
    Rgba wanted;
    Rgba fill;
    bool kept;
  };
  const Case cases[] = {
      {{220, 220, 220, 255}, {18, 18, 22, 255}, true},      // Dark body text
      {{100, 200, 255, 255}, {255, 255, 255, 255}, false},  // light blue on white
      {{255, 255, 0, 255}, {217, 255, 219, 255}, false},    // yellow on light green
      {{120, 120, 120, 255}, {12, 12, 14, 255}, false},     // a grey just too dark
      {{0, 0, 0, 255}, {7, 106, 59, 255}, false},           // black on a dark green
      {{255, 152, 0, 128}, {255, 255, 255, 255}, false},    // see-through orange
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted.r) + "," + std::to_string(c.wanted.g) + "," +
                 std::to_string(c.wanted.b));
    const Rgba got = legible_on(c.wanted, c.fill);
    EXPECT_GE(contrast_ratio(blend_over(got, c.fill), c.fill), kBodyTextContrast);
    EXPECT_EQ(got == c.wanted, c.kept);
    if (c.kept || c.wanted.a < 255 || (c.wanted.r == 0 && c.wanted.g == 0 && c.wanted.b == 0)) {
      continue;
    }
    // Only as far as needed: just past the bound, not to black or white.
    EXPECT_LT(contrast_ratio(got, c.fill), kBodyTextContrast + 0.3);
    // The hue stays: the channels keep their order.
    EXPECT_EQ(got.r >= got.g, c.wanted.r >= c.wanted.g);
    EXPECT_EQ(got.g >= got.b, c.wanted.g >= c.wanted.b);
  }
}

}  // namespace
}  // namespace corvane
