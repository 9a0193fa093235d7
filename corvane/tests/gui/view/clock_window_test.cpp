// The station clock window in the headless harness, on an injected UTC time:
// the texts of the current second in the cache, the theme's colours, the
// redraw at the next second, pacing that is never unthrottled, open and close.
#include "gui/view/clock_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "reception_window_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::Contains;
namespace chr = std::chrono;

class ClockWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    // The captions in the program's own French texts, as at a start.
    ASSERT_TRUE(load_language_config(app->language_config, CORVANE_LANGUAGES_FILE).ok());
    app->services().utc_now = [this] { return utc_; };
  }

  void at_unix(std::int64_t seconds, chr::milliseconds extra = chr::milliseconds(0)) {
    utc_ = chr::system_clock::time_point(chr::seconds(seconds)) + extra;
  }
  void frame() { clock_frame(gui, *app); }
  App& a() { return *app; }

  HeadlessGui gui;
  std::optional<App> app;
  chr::system_clock::time_point utc_{};
};

TEST_F(ClockWindowTest, ShowsTheInjectedSecondAcrossTheSpringChange) {
  at_unix(1711846799, chr::milliseconds(900));  // last Sunday of March, 00:59:59.9 UTC
  frame();
  std::optional<ClockTexts> t = station_clock_texts(a());
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->utc_time, "00:59:59");
  EXPECT_EQ(t->local_time, "01:59:59");
  EXPECT_FALSE(t->summer);

  at_unix(1711846800);
  frame();
  t = station_clock_texts(a());
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->utc_time, "01:00:00");
  EXPECT_EQ(t->local_time, "03:00:00");
  EXPECT_EQ(t->local_date, "2024-03-31");
  EXPECT_TRUE(t->summer);
}

// One frame a second, just after the second changes: never a second shown
// late, never a frame that shows the same second again.
TEST_F(ClockWindowTest, AsksForARedrawJustAfterTheNextSecond) {
  struct Case {
    chr::milliseconds into_second;
    chr::milliseconds delay;
  };
  const Case cases[] = {{chr::milliseconds(0), chr::milliseconds(1005)},
                        {chr::milliseconds(250), chr::milliseconds(755)},
                        {chr::milliseconds(999), chr::milliseconds(6)}};
  for (const Case& c : cases) {
    at_unix(1718452800, c.into_second);
    gui.clear_records();
    frame();
    EXPECT_THAT(gui.delayed_redraws, Contains(Duration(c.delay))) << c.into_second.count();
  }
  // Before 1970 the second starts below the time, not above it.
  EXPECT_EQ(clock_redraw_delay(chr::system_clock::time_point(chr::milliseconds(-250))),
            Duration(chr::milliseconds(255)));
}

TEST_F(ClockWindowTest, TimesInTheThemeColours) {
  struct Case {
    std::uint8_t theme;
    ImU32 utc;
    ImU32 local;
  };
  const Case cases[] = {
      {0, IM_COL32(100, 200, 255, 255), IM_COL32(0, 230, 118, 255)},
      {2, IM_COL32(100, 200, 255, 255), IM_COL32(0, 230, 118, 255)},
      {3, IM_COL32(13, 71, 161, 255), IM_COL32(46, 125, 50, 255)},
  };
  at_unix(1718452800);
  for (const Case& c : cases) {
    a().settings.selected_theme = c.theme;
    frame();
    const std::optional<Rect> utc = bounds_of(gui, kClock, c.utc);
    const std::optional<Rect> local = bounds_of(gui, kClock, c.local);
    ASSERT_TRUE(utc && local) << int(c.theme);
    // UTC above the local time, both at the right end of their rows.
    EXPECT_LT(utc->max.y, local->min.y);
    EXPECT_NEAR(utc->max.x, local->max.x, 3.0f);
    EXPECT_GT(utc->min.x, floating_window(WindowId::Clock).min_size.x / 2.0f - 40.0f);
    // The dates' grey, darker on the light theme's white to stay readable.
    const Rgba date = clock_colours(c.theme).date;
    if (c.theme == 3) {
      EXPECT_LT(date.r, 160);
      EXPECT_GE(contrast_ratio(date, theme_colours(3).panel_bg), kBodyTextContrast);
    } else {
      EXPECT_EQ(date, (Rgba{160, 160, 160, 255}));
    }
    // Both date lines, the last within the minimum window.
    const std::optional<Rect> dates = bounds_of(gui, kClock, date.to_u32());
    ASSERT_TRUE(dates.has_value());
    EXPECT_GT(dates->max.y, local->max.y);
    EXPECT_LT(dates->max.y, floating_window(WindowId::Clock).min_size.y);
  }
}

TEST_F(ClockWindowTest, ViewportIsPacedOpensAndCloses) {
  at_unix(1718452800);
  a().settings.show_clock_window = true;
  a().settings.performance_profile = 1;  // Dynamic does not unpace the clock
  frame();
  EXPECT_TRUE(window_state(a(), WindowId::Clock).open);
  gui.fake_clock().advance(milliseconds(5));
  const Instant before = gui.fake_clock().now();
  frame();
  EXPECT_EQ(gui.fake_clock().now() - before, milliseconds(11));

  gui.state(kClock).focused = true;
  frame();
  EXPECT_EQ(a().focused_window, std::optional<std::string>("clock_window"));
  gui.state(kClock).close_requested = true;
  frame();
  EXPECT_FALSE(a().settings.show_clock_window);
  EXPECT_FALSE(window_state(a(), WindowId::Clock).open);
}

}  // namespace
}  // namespace corvane::testing
