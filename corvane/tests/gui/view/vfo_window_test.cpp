// The VFO window drawn in the headless harness: the selected digit and its
// blink, digit clicks, wheel, arrow keys and knob over the panel, and the
// Space-bar PTT, with the commands that reach the link.
#include "gui/view/vfo_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/app/app_test_support.h"
#include "gui/app/vfo_actions.h"
#include "gui/app/window_rules.h"
#include "view_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These tests find drawn shapes by their exact colour, so the four values must match what the
// window paints; otherwise bounds_of() finds nothing.
const ImU32 kDigitColour = IM_COL32(120, 255, 180, 255);
const ImU32 kSelectedColour = IM_COL32(255, 235, 59, 255);
const ImU32 kBlinkColour = IM_COL32(30, 45, 35, 255);
const ImU32 kKnobRingColour = IM_COL32(45, 45, 48, 255);

// Draws the window alone, without the program's frame around it. The link starts down, so a test
// that expects commands calls connect_and_sync() first. Because gui is declared before app, it is
// destroyed after it.
class VfoWindowTest : public AppFixture {
 protected:
  // The numbers expected below start from these settings: 7'100'000 Hz and a step of 1'000 Hz. The
  // pointer starts outside the window, so nothing is hovered.
  void SetUp() override {
    app.emplace(make_app());
    app->settings.vfo_step = 1'000;
    app->set_frequency(7'100'000);
    gui.set_mouse(std::nullopt, false, kVfo);
  }

  App& a() { return *app; }
  void frame() { vfo_frame(gui, *app); }

  // A point inside the framed panel: the selected digit.
  ImVec2 panel_point() {
    // bounds_of() reads what was last drawn, so a frame has to come first. The digit is not yellow
    // in the dark phase of its blink: call this before the pointer goes over the panel, and with a
    // step that the display can show.
    frame();
    const std::optional<Rect> r = bounds_of(gui, kVfo, kSelectedColour);
    EXPECT_TRUE(r.has_value());
    // EXPECT does not leave the helper, so a missing digit is recorded as a failure and a fixed
    // point is returned instead of reading an empty optional.
    return r ? centre_of(*r) : ImVec2(230, 200);
  }

  HeadlessGui gui{ImVec2(900, 45)};
  std::optional<App> app;
};

TEST_F(VfoWindowTest, StepSelectsTheDigitDrawnInYellow) {
  frame();
  const std::optional<Rect> selected = bounds_of(gui, kVfo, kSelectedColour);
  ASSERT_TRUE(selected.has_value());
  // 07.100.000 with a 1 kHz step: four digits and one dot before the fifth
  // digit, one glyph (four vertices) each.
  std::size_t left = 0;
  // The selected digit has a colour of its own and is not counted. The band of 40 units above and
  // below it keeps out text of the digit colour further up or down.
  for (const ImVec2& p : vertices_of(gui, kVfo, kDigitColour)) {
    if (p.x < selected->min.x && p.y >= selected->min.y - 40 && p.y <= selected->max.y + 40) ++left;
  }
  EXPECT_EQ(left, 5u * 4u);

  // A step above the display's top digit selects none.
  a().settings.vfo_step = 100'000'000;
  frame();
  EXPECT_FALSE(bounds_of(gui, kVfo, kSelectedColour).has_value());
}

TEST_F(VfoWindowTest, ClickOnADigitSelectsItsStep) {
  frame();
  const std::optional<Rect> selected = bounds_of(gui, kVfo, kSelectedColour);
  // This box covers everything painted in the digit colour, so only its left edge is used; the
  // height of the row is taken from the selected digit.
  const std::optional<Rect> digits = bounds_of(gui, kVfo, kDigitColour);
  ASSERT_TRUE(selected && digits);
  // The first digit: the leftmost glyph of the row.
  const ImVec2 first(digits->min.x + 3.0f, centre_of(*selected).y);
  const std::uint64_t before = a().settings.frequency;
  // The leftmost of the eight digits stands for 10'000'000 Hz. A click changes the step alone,
  // hence the check that the frequency is as before.
  vfo_click(gui, a(), first);
  EXPECT_EQ(a().settings.vfo_step, 10'000'000u);
  EXPECT_EQ(a().settings.frequency, before);

  // Arrow keys leave a step off the ladder alone.
  connect_and_sync(a());
  gui.set_mouse(first, false, kVfo);
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Left), true, false},
                          {static_cast<std::int32_t>(Key::Right), true, false}};
  frame();
  EXPECT_EQ(a().settings.vfo_step, 10'000'000u);
}

TEST_F(VfoWindowTest, ActivateButtonOfTheIdleBlockSwitchesVfo) {
  connect_and_sync(a());
  a().settings.frequency_b = 21'074'000;
  a().settings.mode_b = RadioMode::Lsb;
  frame();
  // The idle block's footer is the window's only standard button.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // Style colours belong to a context, so the window's own context must be current while the
  // button colour is read. The previous one is put back before the next frame.
  ImGui::SetCurrentContext(gui.context_of(kVfo));
  const ImU32 button = ImGui::GetColorU32(ImGuiCol_Button);
  ImGui::SetCurrentContext(previous);
  const std::optional<Rect> footer = bounds_of(gui, kVfo, button);
  ASSERT_TRUE(footer.has_value());
  vfo_click(gui, a(), centre_of(*footer));
  EXPECT_EQ(a().settings.active_vfo, 1);
  EXPECT_EQ(a().settings.frequency, 21'074'000u);
  EXPECT_EQ(a().settings.mode, RadioMode::Lsb);
  // ElementsAre covers the whole queue: the switch sends one SelectVfo and no separate frequency
  // or mode command, although both settings now hold the other VFO's values.
  EXPECT_THAT(describe_all(drain(links->commands())), ElementsAre(describe(cmd::SelectVfo{1})));
}

// Hovering is learnt while one frame is drawn and affects the colour in the next, so each move of
// the pointer is followed by two frames.
TEST_F(VfoWindowTest, SelectedDigitBlinksOnlyUnderThePointer) {
  const ImVec2 inside = panel_point();
  gui.set_mouse(inside, false, kVfo);
  frame();  // learns that the pointer is over the panel
  ASSERT_TRUE(a().vfo_panel_hovered);
  frame();  // the harness's time is still in the first quarter second: dark phase
  EXPECT_TRUE(bounds_of(gui, kVfo, kBlinkColour).has_value());
  EXPECT_FALSE(bounds_of(gui, kVfo, kSelectedColour).has_value());

  gui.set_mouse(std::nullopt, false, kVfo);
  frame();
  EXPECT_FALSE(a().vfo_panel_hovered);
  frame();
  EXPECT_TRUE(bounds_of(gui, kVfo, kSelectedColour).has_value());
  EXPECT_FALSE(bounds_of(gui, kVfo, kBlinkColour).has_value());
}

TEST_F(VfoWindowTest, WheelOverThePanelTunesAndTheThrottleSendsIt) {
  connect_and_sync(a());
  const ImVec2 inside = panel_point();
  gui.set_mouse(inside, false, kVfo);
  // Drops the redraw requests of earlier frames, so that the checks below see those of the wheel
  // frame alone.
  gui.clear_records();
  // A wheel movement of 2.0 still tunes a single step: 7'100'000 + 1'000 = 7'101'000.
  gui.input(kVfo).wheel_y = 2.0f;
  frame();
  EXPECT_EQ(a().settings.frequency, 7'101'000u);
  EXPECT_THAT(gui.delayed_redraws, Contains(milliseconds(100)));
  EXPECT_GE(gui.redraw_requests, 1);

  // vfo_frame() runs only the window, not the app's update, so the throttle is ticked by hand once
  // its clock has moved on.
  clock->advance(milliseconds(60));
  a().tick_frequency_throttle();
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetFrequency{7'101'000})));

  // Pointer outside the panel: the wheel does nothing.
  gui.set_mouse(std::nullopt, false, kVfo);
  gui.input(kVfo).wheel_y = 1.0f;
  frame();
  EXPECT_EQ(a().settings.frequency, 7'101'000u);
}

TEST_F(VfoWindowTest, NothingTunesBeforeTheRadioAnswers) {
  ASSERT_TRUE(a().connect().ok());  // up, not synced
  gui.set_mouse(panel_point(), false, kVfo);
  // Forgets what panel_point() requested, so the empty list at the end speaks for the frame with
  // the wheel and the keys.
  gui.clear_records();
  gui.input(kVfo).wheel_y = 1.0f;
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Up), true, false},
                          {static_cast<std::int32_t>(Key::Space), true, false}};
  frame();
  EXPECT_EQ(a().settings.frequency, 7'100'000u);
  EXPECT_FALSE(a().ptt_on);
  EXPECT_THAT(gui.delayed_redraws, IsEmpty());
}

TEST_F(VfoWindowTest, ArrowKeysIncludingRepeatsClimbAndTune) {
  connect_and_sync(a());
  gui.set_mouse(panel_point(), false, kVfo);
  // Left raises the step from 1'000 to 10'000 and Up then adds the new step: 7'100'000 + 10'000 =
  // 7'110'000.
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Left), true, false},
                          {static_cast<std::int32_t>(Key::Up), true, true}};
  frame();
  EXPECT_EQ(a().settings.vfo_step, 10'000u);
  EXPECT_EQ(a().settings.frequency, 7'110'000u);
  // Down is listed before Right, yet the step changes first: it falls to 1'000, and 7'110'000 -
  // 1'000 = 7'109'000. Tuning in list order would give 7'100'000.
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Down), true, true},
                          {static_cast<std::int32_t>(Key::Right), true, true}};
  frame();
  EXPECT_EQ(a().settings.vfo_step, 1'000u);
  EXPECT_EQ(a().settings.frequency, 7'109'000u);
}

TEST_F(VfoWindowTest, KnobDragTurnsTheFrequency) {
  frame();
  const std::optional<Rect> ring = bounds_of(gui, kVfo, kKnobRingColour);
  ASSERT_TRUE(ring.has_value());
  const ImVec2 c = centre_of(*ring);
  a().settings.vfo_step = 10;
  // Hover, press and movement each get their own frame, so the drag is measured from the centre of
  // the knob.
  gui.set_mouse(c, false, kVfo);
  frame();
  gui.set_mouse(c, true, kVfo);
  frame();
  // Five units of travel make one step. The 12 units give two steps of 10 Hz and leave 2 units in
  // the accumulator.
  gui.set_mouse(ImVec2(c.x + 12.0f, c.y), true, kVfo);
  frame();
  EXPECT_EQ(a().settings.frequency, 7'100'020u);
  EXPECT_FLOAT_EQ(a().knob_accumulator, 2.0f);
  // The 2 units left over and these 8 make 10, which is two more steps. Upward travel counts the
  // same way as travel to the right.
  gui.set_mouse(ImVec2(c.x + 12.0f, c.y - 8.0f), true, kVfo);  // up: 8 more units
  frame();
  EXPECT_EQ(a().settings.frequency, 7'100'040u);
  gui.set_mouse(ImVec2(c.x + 12.0f, c.y - 8.0f), false, kVfo);
  frame();
}

TEST_F(VfoWindowTest, SpaceBarIgnoresAutoRepeatsWhenLatching) {
  connect_and_sync(a());
  a().settings.tx_lock = true;
  gui.set_mouse(ImVec2(5, 5), false, kVfo);  // over the window, not the panel
  const auto space = [](bool pressed, bool repeat) {
    return KeyEvent{static_cast<std::int32_t>(Key::Space), pressed, repeat};
  };
  struct Step {
    std::vector<KeyEvent> keys;
    bool ptt_after;
  };
  // With the lock set, a fresh press flips PTT, while a release or a repeat leaves it alone. Each
  // row is one frame and builds on the state left by the row before.
  const Step steps[] = {
      {{space(true, false)}, true},
      {{space(true, true)}, true},  // held: repeats are not presses
      {{space(true, true), space(true, true)}, true},
      {{space(false, false)}, true},
      {{space(true, false)}, false},
  };
  for (const Step& s : steps) {
    gui.input(kVfo).keys = s.keys;
    frame();
    EXPECT_EQ(a().ptt_on, s.ptt_after);
  }
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetPtt{true}), describe(cmd::SetPtt{false})));
}

TEST_F(VfoWindowTest, SpaceBarNeedsThePointerOrTheFocus) {
  connect_and_sync(a());
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Space), true, false}};
  frame();  // pointer elsewhere, window not focused
  EXPECT_FALSE(a().ptt_on);

  // Focus alone is enough, as the pointer is still outside. Without the latch PTT follows the key:
  // on with the press, kept through the repeat, off with the release.
  gui.state(kVfo).focused = true;
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Space), true, false}};
  frame();
  EXPECT_TRUE(a().ptt_on);
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Space), true, true}};
  frame();
  EXPECT_TRUE(a().ptt_on);
  gui.input(kVfo).keys = {{static_cast<std::int32_t>(Key::Space), false, false}};
  frame();
  EXPECT_FALSE(a().ptt_on);
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetPtt{true}), describe(cmd::SetPtt{false})));
}

// The window through its viewport callback, as the frame shows it.
class VfoViewportTest : public VfoWindowTest {
 protected:
  void SetUp() override { VfoWindowTest::SetUp(); }
  // Goes through vfo_window_viewport() instead of calling body and input directly, so pacing,
  // focus and closing take part as well.
  void viewport_frame() {
    gui.frame([&](GuiContext& g) {
      ViewportOptions options;
      options.inner_size = floating_window(WindowId::Vfo).min_size;
      g.show_viewport(kVfo, options, [&](GuiContext& vg) { vfo_window_viewport(vg, a()); });
    });
  }
  // Time the frame spent waiting for its turn.
  Duration paced_frame_after(Duration gap) {
    // Waiting moves the fake clock, so the time that passes on it during the frame is the wait
    // itself; the gap is added before the measurement starts.
    gui.fake_clock().advance(gap);
    const Instant before = gui.fake_clock().now();
    viewport_frame();
    return gui.fake_clock().now() - before;
  }
};

TEST_F(VfoViewportTest, PacedUnlessTuningUnderThePointer) {
  connect_and_sync(a());
  viewport_frame();
  // Frames are spaced 16 ms apart: after a gap of 5 ms the remaining 11 are waited, and after 20
  // ms nothing is left to wait for.
  EXPECT_EQ(paced_frame_after(milliseconds(5)), milliseconds(11));
  EXPECT_EQ(paced_frame_after(milliseconds(20)), Duration::zero());

  // Pointer over the panel (learnt in one frame), then the wheel turns.
  gui.set_mouse(panel_point(), false, kVfo);
  viewport_frame();
  ASSERT_TRUE(a().vfo_panel_hovered);
  gui.input(kVfo).wheel_y = 1.0f;
  EXPECT_EQ(paced_frame_after(milliseconds(5)), Duration::zero());
  EXPECT_EQ(paced_frame_after(milliseconds(5)), milliseconds(11));  // wheel at rest

  // Under this profile even a gap of 5 ms brings no wait, with the pointer away and the wheel at
  // rest.
  a().settings.performance_profile = 1;  // Dynamic
  gui.set_mouse(std::nullopt, false, kVfo);
  EXPECT_EQ(paced_frame_after(milliseconds(5)), Duration::zero());
}

TEST_F(VfoViewportTest, OpensAndClosesWithItsOwnButton) {
  a().settings.show_vfo_window = true;
  viewport_frame();
  EXPECT_TRUE(window_state(a(), WindowId::Vfo).open);
  gui.state(kVfo).focused = true;
  viewport_frame();
  EXPECT_EQ(a().focused_window, std::optional<std::string>("vfo_window"));
  // The close request has to clear both the saved setting and the window's open state; a setting
  // left on would ask for the window again.
  gui.state(kVfo).close_requested = true;
  viewport_frame();
  EXPECT_FALSE(a().settings.show_vfo_window);
  EXPECT_FALSE(window_state(a(), WindowId::Vfo).open);
}

}  // namespace
}  // namespace corvane::testing
