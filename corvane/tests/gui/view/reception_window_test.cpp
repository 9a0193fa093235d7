// The reception window drawn in the headless harness: clicks on its buttons
// reach App and the link only when synced, the meter block follows the
// transmit flag, the bars light their segments, and the viewport callback
// paces, opens and closes the window.
#include "gui/view/reception_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "reception_window_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Dark theme: the fill of an active button; also the lit green segments.
const ImU32 kActiveFill = IM_COL32(0, 230, 118, 255);
const ImU32 kLitYellow = IM_COL32(255, 215, 0, 255);
const ImU32 kLitRed = IM_COL32(255, 40, 40, 255);
const ImU32 kBarFill = IM_COL32(18, 18, 22, 255);

// Bars of the last frame, top to bottom, as the y ranges of their fill.
std::vector<std::pair<float, float>> bar_rows(HeadlessGui& gui) {
  std::vector<float> ys;
  for (const ImVec2& p : vertices_of(gui, kReception, kBarFill)) ys.push_back(p.y);
  std::sort(ys.begin(), ys.end());
  std::vector<std::pair<float, float>> rows;
  for (float y : ys) {
    if (rows.empty() || y - rows.back().second > 8.0f) {
      rows.emplace_back(y, y);
    } else {
      rows.back().second = y;
    }
  }
  return rows;
}

// Segments painted in `colour`, per bar from the top: each vertex is placed
// in its segment by the bar's 60-segment pitch.
std::vector<int> segments_per_bar(HeadlessGui& gui, ImU32 colour) {
  const std::vector<std::pair<float, float>> rows = bar_rows(gui);
  const std::optional<Rect> bars = bounds_of(gui, kReception, kBarFill);
  std::vector<std::set<int>> lit(rows.size());
  if (!bars) return {};
  // The painted fill lies half a point inside the bar's rectangle.
  const float left = bars->min.x - 0.5f;
  const float width = bars->width() + 1.0f;
  const float pitch = (width - 2.0f - 59.0f) / 60.0f + 1.0f;
  for (const ImVec2& p : vertices_of(gui, kReception, colour)) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (p.y >= rows[r].first && p.y <= rows[r].second) {
        lit[r].insert(static_cast<int>(std::floor((p.x - left - 1.0f) / pitch)));
      }
    }
  }
  std::vector<int> out;
  for (const std::set<int>& s : lit) out.push_back(static_cast<int>(s.size()));
  return out;
}

class MidWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    // No button active and no lit segment unless a test sets one: the
    // active fill then marks exactly what the test chose.
    a().settings.filter = 0;
    a().settings.preamp = 9;
    a().settings.agc = 0;
    a().ptt_on = true;
    gui.set_mouse(std::nullopt, false, kReception);
  }

  App& a() { return *app; }
  void frame() { reception_frame(gui, *app); }
  // Synchronisation drops a transmit state set before the radio answered; the
  // fixture's layout (four transmit meters) wants it back.
  void sync() {
    connect_and_sync(a());
    a().ptt_on = true;
  }

  // The one active button of the frame.
  Rect active_button() {
    frame();
    const std::optional<Rect> r = bounds_of(gui, kReception, kActiveFill);
    EXPECT_TRUE(r.has_value());
    return r.value_or(Rect{});
  }

  HeadlessGui gui;
  std::optional<App> app;
};

TEST_F(MidWindowTest, FilterButtonOfVfoBSendsModeThenDataFlag) {
  sync();
  a().settings.active_vfo = 1;
  a().settings.mode = RadioMode::Lsb;
  a().settings.is_data_mode = true;
  a().settings.filter = 1;
  const Rect fil1 = active_button();
  // FIL2 is the next button of the row, 6 points on.
  const ImVec2 fil2(rect_centre(fil1).x + fil1.width() + 6.0f, rect_centre(fil1).y);
  clock->advance(seconds(2));
  mid_click(gui, a(), fil2);
  EXPECT_EQ(a().settings.filter, 2);
  EXPECT_EQ(a().settings.filter_b, 2);
  EXPECT_EQ(a().settings.filter_a, 1);
  EXPECT_EQ(a().last_local_action, clock->now());
  EXPECT_THAT(
      describe_all(drain(links->commands())),
      ElementsAre(describe(cmd::SetMode{RadioMode::Lsb, 2}), describe(cmd::SetDataMode{true})));

  // The active button clicked again repeats its command.
  mid_click(gui, a(), fil2);
  EXPECT_THAT(
      describe_all(drain(links->commands())),
      ElementsAre(describe(cmd::SetMode{RadioMode::Lsb, 2}), describe(cmd::SetDataMode{true})));
}

TEST_F(MidWindowTest, AttenuatorWhileOfflineChangesAppOnly) {
  a().settings.attenuator = true;
  const ImVec2 att = rect_centre(active_button());
  mid_click(gui, a(), att);
  EXPECT_FALSE(a().settings.attenuator);
  EXPECT_EQ(links->started(), 0u);

  // Linked but not synced yet: still nothing on the link.
  ASSERT_TRUE(a().connect().ok());
  mid_click(gui, a(), att);
  EXPECT_TRUE(a().settings.attenuator);
  EXPECT_THAT(drain(links->commands()), IsEmpty());
  a().disconnect();
}

TEST_F(MidWindowTest, TunerBesideTheAttenuatorWhenSynced) {
  sync();
  a().settings.attenuator = true;
  const Rect att = active_button();
  const ImVec2 tuner(rect_centre(att).x + att.width() + 6.0f, rect_centre(att).y);
  mid_click(gui, a(), tuner);
  EXPECT_TRUE(a().settings.tuner);
  EXPECT_TRUE(a().settings.attenuator);
  EXPECT_THAT(describe_all(drain(links->commands())), ElementsAre(describe(cmd::SetTuner{true})));
}

TEST_F(MidWindowTest, GainsButtonTogglesTheGainsWindowWithoutCommands) {
  sync();
  a().settings.show_gains_window = true;
  const Rect gains = active_button();
  // As wide as the block inside the panel margins, like the meter bars.
  const std::optional<Rect> bars = bounds_of(gui, kReception, kBarFill);
  ASSERT_TRUE(bars.has_value());
  EXPECT_NEAR(gains.width(), bars->width(), 1.5f);
  EXPECT_GT(gains.width(), 200.0f);
  // Everything fits the minimum window while transmitting (four meters).
  EXPECT_LT(gains.max.y, floating_window(WindowId::Reception).min_size.y);
  mid_click(gui, a(), rect_centre(gains));
  EXPECT_FALSE(a().settings.show_gains_window);
  EXPECT_THAT(drain(links->commands()), IsEmpty());
}

TEST_F(MidWindowTest, MeterBlockFollowsTheTransmitFlag) {
  // Receiving: the S-meter alone, half scale lights 30 green segments.
  a().ptt_on = false;
  a().s_meter = 120;
  frame();
  EXPECT_EQ(bar_rows(gui).size(), 1u);
  EXPECT_THAT(segments_per_bar(gui, kActiveFill), ElementsAre(30));
  EXPECT_THAT(segments_per_bar(gui, kLitYellow), ElementsAre(0));

  // Transmitting: four bars (power, SWR, ALC, compression); SWR 90 of 120
  // lights 45 (36 green, 9 yellow), the others read 0.
  a().ptt_on = true;
  a().swr_meter = 90;
  frame();
  EXPECT_EQ(bar_rows(gui).size(), 4u);
  EXPECT_THAT(segments_per_bar(gui, kActiveFill), ElementsAre(0, 36, 0, 0));
  EXPECT_THAT(segments_per_bar(gui, kLitYellow), ElementsAre(0, 9, 0, 0));
  EXPECT_THAT(segments_per_bar(gui, kLitRed), ElementsAre(0, 0, 0, 0));

  // Full power and compression light whole bars, red end included.
  a().po_meter = 255;
  a().comp_meter = 210;
  frame();
  EXPECT_THAT(segments_per_bar(gui, kLitRed), ElementsAre(10, 0, 0, 10));
  EXPECT_THAT(segments_per_bar(gui, kActiveFill), ElementsAre(36, 36, 0, 36));
}

TEST_F(MidWindowTest, VeryNarrowWindowStillDraws) {
  a().ptt_on = false;
  a().s_meter = 241;
  a().settings.attenuator = true;
  reception_frame(gui, a(), Vec2f{60.0f, 545.0f});
  const std::optional<Rect> att = bounds_of(gui, kReception, kActiveFill);
  ASSERT_TRUE(att.has_value());
  EXPECT_GE(att->width(), 8.9f);  // 10 wide, less the fringe
  EXPECT_EQ(bar_rows(gui).size(), 1u);
}

// Through the viewport callback, as the frame shows it.
class MidViewportTest : public MidWindowTest {
 protected:
  void viewport_frame() {
    reception_frame(gui, a(), floating_window(WindowId::Reception).min_size, true);
  }
  Duration paced_frame_after(Duration gap) {
    gui.fake_clock().advance(gap);
    const Instant before = gui.fake_clock().now();
    viewport_frame();
    return gui.fake_clock().now() - before;
  }
};

TEST_F(MidViewportTest, PacedUnlessTheProfileIsDynamic) {
  viewport_frame();
  EXPECT_EQ(paced_frame_after(milliseconds(5)), milliseconds(11));
  EXPECT_EQ(paced_frame_after(milliseconds(20)), Duration::zero());
  a().settings.performance_profile = 1;
  EXPECT_EQ(paced_frame_after(milliseconds(5)), Duration::zero());
}

TEST_F(MidViewportTest, OpensReportsFocusAndClosesWithItsOwnButton) {
  a().settings.show_mid_window = true;
  viewport_frame();
  EXPECT_TRUE(window_state(a(), WindowId::Reception).open);
  gui.state(kReception).focused = true;
  viewport_frame();
  EXPECT_EQ(a().focused_window, std::optional<std::string>("mid_window"));
  gui.state(kReception).close_requested = true;
  viewport_frame();
  EXPECT_FALSE(a().settings.show_mid_window);
  EXPECT_FALSE(window_state(a(), WindowId::Reception).open);
}

TEST_F(MidViewportTest, MinimisingPrintsItsLineOnce) {
  gui.state(kReception).minimised = true;
  viewport_frame();
  viewport_frame();
  EXPECT_EQ(console->count_containing("Viewport Métrologie minimisé : sauvegarde de précaution."),
            1u);
  gui.state(kReception).minimised = false;
  viewport_frame();
  EXPECT_EQ(console->count_containing("Viewport Métrologie restauré/maximisé"), 1u);
}

}  // namespace
}  // namespace corvane::testing
