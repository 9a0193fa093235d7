// The gains window: percentages, the level under the pointer, a change sent
// only while the link is up (synced or not) and saved every time, a click at
// the current level doing nothing, and the close button saving nothing.
#include "gui/dialogs/gains_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/gains_actions.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Levels are scaled from 0..255 to percent: 1 is 0.39 and shows 0, 2 is 0.78 and shows 1. 127
// (49.8) and 128 (50.2) meet at 50, and 254 (99.6) already reads 100.
TEST(LevelPercent, RoundedHalfAwayFromZero) {
  struct Case {
    std::uint8_t value;
    std::string_view text;
  } cases[] = {{0, "0 %"},    {1, "0 %"},     {2, "1 %"},     {128, "50 %"},
               {127, "50 %"}, {254, "100 %"}, {255, "100 %"}, {64, "25 %"}};
  // The cast prints the level as a number; a std::uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(level_percent_text(c.value), c.text) << int(c.value);
}

TEST(LevelAt, PointerAlongTheBarClampedAndRounded) {
  struct Case {
    float x;
    std::uint8_t level;
  } cases[] = {{100.0f, 0},   {355.0f, 255}, {227.5f, 128}, {50.0f, 0},
               {900.0f, 255}, {101.0f, 1},   {227.0f, 127}};
  // The bar runs from 100 to 355, so one point is one level: x = 101 gives 1, and 227.5 lies 127.5
  // along and rounds to 128. 50 and 900 lie off the bar and take the nearer end.
  for (const Case& c : cases) EXPECT_EQ(level_at(c.x, 100.0f, 355.0f), c.level) << c.x;
  // NaN fails every ordered comparison and has no defined conversion to an integer, so it needs an
  // answer of its own: 0.
  EXPECT_EQ(level_at(std::nanf(""), 100.0f, 355.0f), 0);
  // Here the position along the bar would be 20 divided by 0; the level is 0 instead.
  EXPECT_EQ(level_at(120.0f, 100.0f, 100.0f), 0);  // a bar of no width
}

class GainsTest : public DialogFixture {};

TEST_F(GainsTest, ChangeIsSentOnlyWithTheLinkUpAndAlwaysSaved) {
  struct Case {
    std::string name;
    bool connect;
    bool sync;
    bool sent;
  } cases[] = {
      {"link down", false, false, false},
      {"link up, not synced", true, false, true},
      {"link up and synced", true, true, true},
  };
  // Goes up by one in each case (11, 12, 13), so each call is a real change; an equal value would
  // return false.
  std::uint8_t value = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one app, so a link left up by the case before is dropped first.
    if (a().link_up) a().disconnect();
    if (c.connect) {
      if (c.sync) {
        connect_and_sync(a());
      } else {
        ASSERT_TRUE(a().connect().ok());
      }
      // Empties the queue of what connecting put there, so that the check below sees the gain
      // command alone.
      drain(links->commands());
    }
    // Reading saved() also clears it, so the result is dropped here to forget earlier saves.
    saved();
    // Moves the clock on, so last_local_action cannot match by still holding the time of the case
    // before.
    clock->advance(std::chrono::seconds(5));
    const Instant now = clock->now();
    ++value;
    EXPECT_TRUE(apply_gain_change(a(), GainLevel::RfPower, value));
    EXPECT_EQ(a().settings.rf_power, value);
    EXPECT_EQ(a().last_local_action, now);
    EXPECT_TRUE(saved());
    if (c.connect) {
      const auto sent = describe_all(drain(links->commands()));
      if (c.sent) {
        EXPECT_THAT(sent, ElementsAre(describe(cmd::SetRfPower{value})));
      } else {
        EXPECT_THAT(sent, IsEmpty());
      }
    }
  }
  // The same value again: nothing sent, nothing saved.
  drain(links->commands());
  // value is still 13, the level the last case set.
  EXPECT_FALSE(apply_gain_change(a(), GainLevel::RfPower, value));
  EXPECT_THAT(drain(links->commands()), IsEmpty());
  EXPECT_FALSE(saved());
}

TEST_F(GainsTest, EachRowEditsItsOwnLevelAndSendsItsOwnCommand) {
  ASSERT_TRUE(a().connect().ok());
  std::uint8_t value = 3;
  for (const GainRow& row : kGainRows) {
    // 200 lies outside the values sent (4 to 14), so counting the levels that differ from it gives
    // the number of levels this change touched.
    for (const GainRow& other : kGainRows) gain_level(a(), other.level) = 200;
    apply_gain_change(a(), row.level, ++value);
    int changed = 0;
    for (const GainRow& other : kGainRows) changed += gain_level(a(), other.level) != 200;
    EXPECT_EQ(changed, 1) << row.caption_key;
  }
  // Eleven rows counted up from 3 end at 14, on the USB transmit row.
  EXPECT_EQ(a().settings.usb_tx_level, 14);
  // The commands come out in the order of kGainRows, each with its own number, so two rows with
  // swapped commands would show.
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetAfGain{4}), describe(cmd::SetRfGain{5}),
                          describe(cmd::SetSquelch{6}), describe(cmd::SetNoiseBlankerLevel{7}),
                          describe(cmd::SetNoiseReductionLevel{8}), describe(cmd::SetMicGain{9}),
                          describe(cmd::SetCompLevel{10}), describe(cmd::SetMonitorLevel{11}),
                          describe(cmd::SetRfPower{12}), describe(cmd::SetUsbRxLevel{13}),
                          describe(cmd::SetUsbTxLevel{14})));
}

class GainsWindowTest : public DialogFixture {
 protected:
  void draw() {
    frame([&] { gains_view(a()); });
  }
  void click_at(ImVec2 p) {
    click(p, [&] { gains_view(a()); });
  }
  // The window is 600 wide with 8 points of padding: the bars run from 8 to
  // 592, so 300 is their middle.
  static constexpr float kMiddle = 300.0f;
};

TEST_F(GainsWindowTest, BarsFollowThePointerAndAClickAtTheLevelDoesNothing) {
  ASSERT_TRUE(a().connect().ok());
  // Starts at 0, so that a click on the middle of the bar is certain to change the level and the
  // search below can notice it.
  a().settings.af_gain = 0;
  draw();
  float bar_y = -1.0f;
  // Steps down from the top padding and stops at the first height where a click changes the level,
  // so the test does not depend on the exact row layout.
  for (float y = 8.0f; y < 60.0f && bar_y < 0.0f; y += 2.0f) {
    click_at(ImVec2(kMiddle, y));
    if (a().settings.af_gain != 0) bar_y = y;
  }
  ASSERT_GT(bar_y, 0.0f);
  EXPECT_EQ(a().settings.af_gain, 128);  // exactly halfway: 127.5 rounded up
  // One command for the whole search: clicks above the bar sent nothing, and holding and releasing
  // at the same place added nothing.
  EXPECT_THAT(describe_all(drain(links->commands())), ElementsAre(describe(cmd::SetAfGain{128})));

  // The same place again: no command, no save.
  saved();
  click_at(ImVec2(kMiddle, bar_y));
  EXPECT_THAT(drain(links->commands()), IsEmpty());
  EXPECT_FALSE(saved());

  // A drag past either end clamps; each frame that changes the level sends
  // and saves.
  gui.set_mouse(ImVec2(kMiddle, bar_y), true);
  // This frame only takes hold of the bar: the level is already 128, so the press sends no
  // command.
  draw();
  // The pointer is 40 points below the bar and left of its start at 8; the drag still holds and
  // gives 0.
  gui.set_mouse(ImVec2(1.0f, bar_y + 40.0f), true);
  draw();
  EXPECT_EQ(a().settings.af_gain, 0);
  EXPECT_TRUE(saved());
  gui.set_mouse(ImVec2(599.0f, bar_y - 5.0f), true);
  draw();
  EXPECT_EQ(a().settings.af_gain, 255);
  EXPECT_TRUE(saved());
  // Releasing at the same x leaves the level at 255, so no third command follows.
  gui.set_mouse(ImVec2(599.0f, bar_y), false);
  draw();
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetAfGain{0}), describe(cmd::SetAfGain{255})));
  // The other rows were not touched.
  EXPECT_EQ(a().settings.rf_gain, 255);
  EXPECT_EQ(a().settings.squelch, 0);
}

TEST_F(GainsWindowTest, CloseButtonHidesWithoutSaving) {
  a().settings.show_gains_window = true;
  const auto levels = [&] {
    std::vector<int> out;
    for (const GainRow& row : kGainRows) out.push_back(gain_level(a(), row.level));
    return out;
  };
  // The search for the button clicks blindly, so the levels are compared afterwards to show that
  // no bar was hit on the way.
  const std::vector<int> before = levels();
  draw();
  saved();
  // The close button is the lowest widget: found from the bottom up.
  for (float y = 890.0f; y > 0.0f && a().settings.show_gains_window; y -= 4.0f) {
    click_at(ImVec2(kMiddle, y));
  }
  EXPECT_FALSE(a().settings.show_gains_window);
  EXPECT_FALSE(saved());
  EXPECT_EQ(levels(), before);
}

TEST_F(GainsWindowTest, OwnCloseBoxHidesTheWindow) {
  a().settings.show_gains_window = true;
  // The request is set before the frame; gains_viewport has to pick it up while drawing and clear
  // the setting.
  gui.state(window_key(WindowId::Gains)).close_requested = true;
  gui.frame([&](GuiContext& g) {
    g.show_viewport(window_key(WindowId::Gains), ViewportOptions{},
                    [&](GuiContext& vg) { gains_viewport(vg, a()); });
  });
  EXPECT_FALSE(a().settings.show_gains_window);
}

}  // namespace
}  // namespace corvane::testing
