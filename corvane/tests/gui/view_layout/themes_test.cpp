#include "gui/app/themes.h"

#include <gtest/gtest.h>

#include "fixtures/imgui_harness.h"

namespace corvane {
namespace {

ImU32 style_colour(const ImGuiStyle& style, ImGuiCol col) {
  return ImGui::ColorConvertFloat4ToU32(style.Colors[col]);
}

struct ThemeRow {
  std::uint8_t theme;
  Rgba window_bg;
  Rgba accent;
  Rgba idle_fill;
  Rgba idle_text;
  Rgba panel_stroke;
  Rgba panel_fill;
  Rgba pressed_text;
  bool dark;
};

class ThemeTable : public ::testing::TestWithParam<ThemeRow> {};

TEST_P(ThemeTable, StyleCarriesTheThemeColours) {
  const ThemeRow r = GetParam();
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiStyle style;
  write_theme_style(r.theme, style);
  EXPECT_EQ(style_colour(style, ImGuiCol_WindowBg), r.window_bg.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_CheckMark), r.accent.to_u32());
  EXPECT_EQ(style_colour(style, ImGuiCol_Text), r.idle_text.to_u32());

  const ThemeColours& t = theme_colours(r.theme);
  EXPECT_EQ(t.pressed_fill, r.accent);
  EXPECT_EQ(t.idle_fill, r.idle_fill);
  EXPECT_EQ(t.idle_text, r.idle_text);
  EXPECT_EQ(t.noninteractive_border, r.panel_stroke);
  EXPECT_EQ(t.noninteractive_fill, r.panel_fill);
  EXPECT_EQ(t.pressed_text, r.pressed_text);
  EXPECT_EQ(t.dark_mode, r.dark);
  ImGui::DestroyContext(ctx);
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeTable,
                         ::testing::Values(ThemeRow{0,
                                                    {18, 18, 22},
                                                    {0, 230, 118},
                                                    {45, 45, 50},
                                                    {220, 220, 220},
                                                    {45, 45, 50},
                                                    {25, 25, 30},
                                                    {0, 0, 0},
                                                    true},
                                           ThemeRow{1,
                                                    {38, 42, 47},
                                                    {200, 150, 20},
                                                    {58, 64, 72},
                                                    {230, 230, 230},
                                                    {68, 74, 82},
                                                    {48, 52, 58},
                                                    {0, 0, 0},
                                                    true},
                                           ThemeRow{2,
                                                    {15, 23, 33},
                                                    {255, 215, 0},
                                                    {32, 48, 64},
                                                    {240, 240, 240},
                                                    {32, 48, 64},
                                                    {20, 32, 44},
                                                    {0, 0, 0},
                                                    true},
                                           ThemeRow{3,
                                                    {244, 245, 247},
                                                    {13, 71, 161},
                                                    {220, 223, 228},
                                                    {30, 30, 35},
                                                    {200, 203, 208},
                                                    {233, 235, 238},
                                                    {255, 255, 255},
                                                    false}));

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
  EXPECT_EQ(root_bg, IM_COL32(18, 18, 22, 255));
  EXPECT_EQ(floating_bg, IM_COL32(18, 18, 22, 255));
  EXPECT_EQ(active_theme().pressed_fill, (Rgba{0, 230, 118}));
  frame(3);
  EXPECT_EQ(root_bg, IM_COL32(244, 245, 247, 255));
  EXPECT_EQ(floating_bg, IM_COL32(244, 245, 247, 255));
  EXPECT_EQ(active_theme().pressed_fill, (Rgba{13, 71, 161}));
  apply_theme(0);
}

}  // namespace
}  // namespace corvane
