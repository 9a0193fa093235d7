/*
 * Draws the widgets in a headless Dear ImGui window and judges them by the rectangle of the last
 * item, the value or click they report, and the colours found in the vertices of the last frame.
 * The draw callbacks store the item's rectangle in rect_, so a frame must be drawn before the
 * mouse can be aimed at the item, and another before the new mouse state has an effect. Colour
 * arithmetic is tested apart, without a window.
 */
#include "gui/view_layout/widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "fixtures/imgui_harness.h"

namespace corvane {
namespace {

// min_y starts far below the drawn area, so a colour that was not drawn leaves 1e9 there and fails
// the position checks.
struct Vertices {
  int count = 0;
  float min_y = 1e9f;
};

// Vertices of a colour in the main viewport's last frame.
Vertices vertices_of(HeadlessGui& gui, ImU32 colour) {
  Vertices v;
  const ImDrawData* data = gui.draw_data();
  if (!data) return v;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& vert : data->CmdLists[l]->VtxBuffer) {
      if (vert.col == colour) {
        ++v.count;
        v.min_y = std::min(v.min_y, vert.pos.y);
      }
    }
  }
  return v;
}

class WidgetTest : public ::testing::Test {
 protected:
  // gui_ is built before SetUp runs and destroyed after TearDown, so the harness is in place for
  // both calls.
  void SetUp() override { apply_theme(0); }
  void TearDown() override { apply_theme(0); }

  // Draws one 80 x 24 button at (20, 10) of the harness window.
  std::function<void()> button(bool active, int* clicks = nullptr) {
    return [this, active, clicks] {
      ImGui::SetCursorScreenPos(ImVec2(20, 10));
      // The button call stands first in the condition so that it is drawn even when clicks is
      // null.
      if (toggle_button("SPLIT", active, 80.0f, 24.0f) && clicks) ++*clicks;
      rect_ = last_item_rect();
    };
  }

  HeadlessGui gui_{ImVec2(400, 200)};
  Rect rect_;
};

TEST_F(WidgetTest, ToggleButtonReportsOneClickOnRelease) {
  int clicks = 0;
  // The first frame lays the button out, at x 20 to 100 and y 10 to 34; rect_ is empty of meaning
  // before it.
  gui_.window_frame(button(false, &clicks));
  EXPECT_FLOAT_EQ(rect_.width(), 80.0f);
  EXPECT_FLOAT_EQ(rect_.height(), 24.0f);
  gui_.set_mouse(centre_of(rect_), false);
  gui_.window_frame(button(false, &clicks));
  gui_.set_mouse(centre_of(rect_), true);
  gui_.window_frame(button(false, &clicks));
  gui_.window_frame(button(false, &clicks));
  EXPECT_EQ(clicks, 0) << "held down, not yet released";
  gui_.set_mouse(centre_of(rect_), false);
  gui_.window_frame(button(false, &clicks));
  EXPECT_EQ(clicks, 1);
  gui_.window_frame(button(false, &clicks));
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, PressOutsideThenReleaseInsideIsNoClick) {
  int clicks = 0;
  gui_.window_frame(button(false, &clicks));
  gui_.set_mouse(ImVec2(300, 150), true);
  gui_.window_frame(button(false, &clicks));
  // The mouse button was already down on the way in, so no press starts on the widget and the
  // release has nothing to complete.
  gui_.set_mouse(centre_of(rect_), true);
  gui_.window_frame(button(false, &clicks));
  gui_.set_mouse(centre_of(rect_), false);
  gui_.window_frame(button(false, &clicks));
  EXPECT_EQ(clicks, 0);
}

TEST_F(WidgetTest, ButtonHeldDownIsDrawnPushedWhileInactive) {
  const ImU32 idle_fill = theme_colours(0).idle_fill.to_u32();
  gui_.window_frame(button(false));
  // The fill's top edge (its anti-aliased fringe included).
  const float top = vertices_of(gui_, idle_fill).min_y;
  EXPECT_NEAR(top, rect_.min.y, 0.6f);
  gui_.set_mouse(centre_of(rect_), true);
  gui_.window_frame(button(false));
  gui_.window_frame(button(false));
  // Measured against the idle position, not the rectangle, so a constant edge offset cancels out
  // and only the one-pixel push remains.
  EXPECT_NEAR(vertices_of(gui_, idle_fill).min_y, top + 1.0f, 0.01f);
  gui_.set_mouse(std::nullopt, false);
  gui_.window_frame(button(false));
  EXPECT_NEAR(vertices_of(gui_, idle_fill).min_y, top, 0.01f);
}

TEST_F(WidgetTest, HoverVeilOnlyOnHoveredInactiveButtons) {
  const ImU32 veil = straight_colour(kHoverVeil);
  struct Case {
    bool active;
    bool hovered;
    bool veil;
  };
  for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, true, false},
                       Case{true, false, false}}) {
    // Each case starts with the pointer away: hover from the case before is cleared, and rect_ is
    // set before the pointer is aimed at it.
    gui_.set_mouse(std::nullopt);
    gui_.window_frame(button(c.active));
    gui_.set_mouse(c.hovered ? std::optional<ImVec2>(centre_of(rect_)) : std::nullopt);
    gui_.window_frame(button(c.active));
    gui_.window_frame(button(c.active));
    EXPECT_EQ(vertices_of(gui_, veil).count > 0, c.veil)
        << "active " << c.active << " hovered " << c.hovered;
  }
}

TEST_F(WidgetTest, ActiveButtonUsesTheAccentOfTheThemeAndAHalo) {
  struct Case {
    std::uint8_t theme;
    Rgba accent;
  };
  for (const Case c : {Case{0, {0, 230, 118}}, Case{1, {200, 150, 20}}, Case{2, {255, 215, 0}},
                       Case{3, {13, 71, 161}}}) {
    gui_.window_frame([&] {
      apply_theme(c.theme);
      button(true)();
    });
    EXPECT_GT(vertices_of(gui_, c.accent.to_u32()).count, 0) << int(c.theme);
    EXPECT_GT(vertices_of(gui_, straight_colour(scale_linear(c.accent, 35.0f / 255.0f))).count, 0)
        << int(c.theme);
    EXPECT_EQ(vertices_of(gui_, theme_colours(c.theme).idle_fill.to_u32()).count, 0);
  }
}

TEST_F(WidgetTest, LedsPaintTheirStateColours) {
  struct Case {
    bool status;
    bool lit;
    Rgba body;
    bool halo;
  };
  for (const Case c : {Case{true, true, kLedOn, true}, Case{true, false, kStatusLedOff, true},
                       Case{false, true, kLedOn, true}, Case{false, false, kBlockLedOff, false}}) {
    gui_.window_frame([&] {
      if (c.status) {
        status_led(c.lit);
      } else {
        block_led(c.lit);
      }
      rect_ = last_item_rect();
    });
    EXPECT_FLOAT_EQ(rect_.width(), c.status ? 14.0f : 12.0f);
    EXPECT_GT(vertices_of(gui_, c.body.to_u32()).count, 0);
    // An unlit block LED has no halo, so its case looks for the unlit status LED's halo colour and
    // expects to find none.
    const Rgba halo = c.lit ? kLedOnHalo : kStatusLedOffHalo;
    EXPECT_EQ(vertices_of(gui_, straight_colour(halo)).count > 0, c.halo);
  }
}

TEST_F(WidgetTest, LabeledTextFieldEditsTheValueInPlace) {
  std::string value = "COM";
  auto draw = [&] {
    labeled_text_field("Port", value);
    rect_ = last_item_rect();
  };
  gui_.window_frame(draw);
  // The click gives the field the keyboard focus, which it needs for the typed text to reach the
  // value.
  gui_.click(centre_of(rect_), draw);
  gui_.input().text = "4";
  gui_.window_frame(draw);
  EXPECT_EQ(value, "COM4");
}

TEST_F(WidgetTest, CaptionCellIsTwentyTwoHighAndClickable) {
  bool clicked = false;
  auto draw = [&] {
    // Set but not cleared here, so a later frame without a click cannot hide the one that reported
    // it.
    if (caption_cell(120.0f, "S-mètre")) clicked = true;
    rect_ = last_item_rect();
  };
  gui_.window_frame(draw);
  EXPECT_FLOAT_EQ(rect_.width(), 120.0f);
  EXPECT_FLOAT_EQ(rect_.height(), 22.0f);
  gui_.click(centre_of(rect_), draw);
  EXPECT_TRUE(clicked);
}

TEST_F(WidgetTest, PanelFrameWrapsItsContentWithMarginsAndThemeColours) {
  float given_width = 0.0f;
  Rect inner;
  gui_.window_frame([&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    panel_frame([&](float width) {
      given_width = width;
      ImGui::Dummy(ImVec2(100, 40));
      inner = last_item_rect();
    });
    rect_ = last_item_rect();
  });
  EXPECT_GT(given_width, 100.0f);
  // The panel starts at 10 and its content 12 further in, at 22. The same margin follows the
  // 40-high dummy, so the bottom lies at 22 + 40 + 12 = 74.
  EXPECT_FLOAT_EQ(inner.min.x, 22.0f);
  EXPECT_FLOAT_EQ(inner.min.y, 22.0f);
  EXPECT_FLOAT_EQ(rect_.max.y, inner.max.y + 12.0f);
  EXPECT_GT(vertices_of(gui_, theme_colours(0).noninteractive_fill.to_u32()).count, 0);
  EXPECT_GT(vertices_of(gui_, theme_colours(0).noninteractive_border.to_u32()).count, 0);
}

struct StraightCase {
  Rgba premultiplied;
  ImU32 straight;
};

class StraightColour : public ::testing::TestWithParam<StraightCase> {};

TEST_P(StraightColour, MatchesThePremultipliedColour) {
  EXPECT_EQ(straight_colour(GetParam().premultiplied), GetParam().straight);
}

// Channels are divided by alpha and the fraction is dropped: 10 * 255 / 128 is 19.9 and gives 19.
// Where a channel exceeds alpha, the largest channel becomes the new alpha: {0, 99, 47, 40} takes
// 99, and 47 * 255 / 99 gives 121. All zeros stay zeros, a case where a plain division would be by
// zero.
INSTANTIATE_TEST_SUITE_P(
    Colours, StraightColour,
    ::testing::Values(StraightCase{{30, 30, 35, 255}, IM_COL32(30, 30, 35, 255)},
                      StraightCase{{10, 20, 0, 128}, IM_COL32(19, 39, 0, 128)},
                      StraightCase{{69, 69, 69, 15}, IM_COL32(255, 255, 255, 69)},
                      StraightCase{{0, 99, 47, 40}, IM_COL32(0, 255, 121, 99)},
                      StraightCase{{0, 0, 0, 0}, IM_COL32(0, 0, 0, 0)}));

TEST(ScaleLinear, ScalesAlphaAndDarkensInLinearLight) {
  // Alpha scales directly, so 255 becomes 40, but colour channels scale in linear light: by the
  // sRGB curve, 230 would end near 99, not at the 36 of a plain product. The tolerance of 1 below
  // allows for rounding.
  const Rgba halo = scale_linear(kLedOn, 40.0f / 255.0f);
  EXPECT_EQ(halo.a, 40);
  EXPECT_EQ(halo.r, 0);
  // The given halo colour of the lit LED is this same scaling.
  EXPECT_NEAR(halo.g, kLedOnHalo.g, 1);
  EXPECT_NEAR(halo.b, kLedOnHalo.b, 1);
  const Rgba off = scale_linear(kStatusLedOff, 40.0f / 255.0f);
  EXPECT_NEAR(off.r, kStatusLedOffHalo.r, 1);
  EXPECT_NEAR(off.g, kStatusLedOffHalo.g, 1);
}

}  // namespace
}  // namespace corvane
