// Windows open and come back from the layout reset with every title bar in
// reach: not on the corner of another window, and not under the main bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/app/window_placement.h"

namespace corvane {
namespace {

TEST(WindowPlacement, AWindowOpeningOnAnotherOnesCornerMovesDownAndRight) {
  struct Case {
    const char* what;
    Vec2f wanted;
    std::vector<Vec2f> others;
    Vec2f want;
  };
  const Case cases[] = {
      {"alone", {300, 200}, {}, {300, 200}},
      {"far from the others", {300, 200}, {{10, 80}, {480, 80}}, {300, 200}},
      {"on the same corner", {300, 200}, {{300, 200}}, {330, 230}},
      {"20 points below another", {300, 180}, {{300, 200}}, {330, 210}},
      {"a step apart already", {300, 230}, {{300, 200}}, {300, 230}},
      {"three on one corner", {300, 200}, {{300, 200}, {330, 230}}, {360, 260}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cascade_position(c.wanted, c.others), c.want) << c.what;
  }
}

// Windows as they first open from the menu: first-start place and inner size
// (raised to the window's minimum), plus the title bar above.
struct Opening {
  const char* name;
  Vec2f wanted;
  Vec2f inner;
};
const Opening kMenu{"menu", {200, 80}, {240, 554}};
const Opening kMem{"memories", {490, 85}, {650, 500}};
const Opening kConfig{"settings", {460, 55}, {380, 480}};
const Opening kWiki{"wiki", {550, 145}, {540, 420}};
const Opening kCsv{"csv", {580, 175}, {420, 360}};
const Opening kGains{"gains", kUnsavedWindowPlace, {320, 540}};
const Opening kKeyer{"keyer", {520, 115}, {717, 412}};

Rect title_bar(Vec2f at, Vec2f inner) {
  return Rect{at, {at.x + inner.x, at.y + kTitleBarAllowance}};
}
Rect outer(Vec2f at, Vec2f inner) {
  return Rect{at, {at.x + inner.x, at.y + inner.y + kTitleBarAllowance}};
}
float shared_area(const Rect& a, const Rect& b) {
  const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
  const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

// Tool windows opened one after the other, each raised on top of those
// before it: each new window's title bar is on the screen below the main bar
// and clear of the title bars opened before it; where a short move finds
// room (the wiki and the CSV window, the keyer and the gains window, which
// overlap at their first-start places), clear of their bodies as well, so
// that it shows even if the window system keeps an older window above it.
TEST(WindowPlacement, EachNewWindowsTitleBarIsOnTheScreenAndClearOfTheWindowsOpenedBefore) {
  struct Case {
    Vec2f screen;
    std::vector<Opening> order;
    bool clear_of_bodies;
  };
  const Case cases[] = {
      {{1280, 720}, {kMenu, kWiki, kCsv}, true},
      {{1920, 1080}, {kMenu, kWiki, kCsv}, true},
      {{1920, 1080}, {kMenu, kKeyer, kGains}, true},
      {{1280, 720}, {kMenu, kKeyer, kGains}, true},
      {{1920, 1080}, {kMenu, kKeyer, kWiki}, true},
      {{1920, 1080}, {kMenu, kMem, kConfig, kWiki, kCsv, kGains, kKeyer}, false},
      {{1920, 1080}, {kMenu, kKeyer, kGains, kCsv, kWiki, kConfig, kMem}, false},
      {{1280, 720}, {kMenu, kMem, kConfig, kWiki, kCsv, kGains}, false},
      {{1280, 720}, {kMenu, kGains, kCsv, kWiki, kConfig, kMem}, false},
  };
  for (const Case& c : cases) {
    const Rect screen{{0, kMainBarHeight}, c.screen};
    std::vector<Rect> open;
    std::vector<Rect> title_bars;
    std::string opened;
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      const Opening& w = c.order[i];
      opened += std::string(opened.empty() ? "" : ", ") + w.name;
      SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << ": " << opened);
      const Vec2f at =
          opening_position(w.wanted, {w.inner.x, w.inner.y + kTitleBarAllowance}, screen, open);
      const Rect bar = title_bar(at, w.inner);
      EXPECT_GE(bar.min.x, screen.min.x);
      EXPECT_GE(bar.min.y, screen.min.y);
      EXPECT_LE(bar.max.x, screen.max.x);
      EXPECT_LE(bar.max.y, screen.max.y);
      for (std::size_t k = 0; k < open.size(); ++k) {
        EXPECT_EQ(shared_area(bar, title_bars[k]), 0.0f) << "under title bar " << k;
        if (c.clear_of_bodies) {
          EXPECT_EQ(shared_area(bar, open[k]), 0.0f) << "under window " << k;
        }
      }
      open.push_back(outer(at, w.inner));
      title_bars.push_back(bar);
    }
  }
}

TEST(WindowPlacement, AWindowOpensWhereItAsksWhenItsTitleBarIsClear) {
  const Rect screen{{0, kMainBarHeight}, {1280, 720}};
  // Beside the menu, below another window's title bar is fine when the
  // other is to one side.
  EXPECT_EQ(opening_position({300, 200}, {300, 330}, screen, {}), (Vec2f{300, 200}));
  EXPECT_EQ(opening_position({500, 100}, {300, 330}, screen, {outer({100, 100}, {390, 500})}),
            (Vec2f{500, 100}));
  // Past the screen's edge: pulled back onto it.
  EXPECT_EQ(opening_position({1200, 600}, {300, 330}, screen, {}), (Vec2f{980, 390}));
  EXPECT_EQ(opening_position({-50, 10}, {300, 330}, screen, {}), (Vec2f{0, kMainBarHeight}));
}

TEST(WindowPlacement, ResetLinesUpTheShownWindowsUnderTheMainBar) {
  const std::array<Vec2f, kWindowCount> at = reset_positions();
  std::vector<std::pair<Vec2f, Vec2f>> shown;  // corner, size
  for (const FloatingWindow& w : window_table()) {
    const Vec2f p = at[static_cast<std::size_t>(w.id)];
    SCOPED_TRACE(std::string(w.key));
    EXPECT_GE(p.y, kMainBarHeight);
    EXPECT_GE(p.x, 45.0f);
    if (w.shown_after_reset) shown.emplace_back(p, w.reset_size);
    // No two windows on the same corner.
    for (const FloatingWindow& o : window_table()) {
      if (o.id == w.id) continue;
      const Vec2f q = at[static_cast<std::size_t>(o.id)];
      EXPECT_FALSE(std::fabs(p.x - q.x) < kCascadeStep && std::fabs(p.y - q.y) < kCascadeStep)
          << o.key;
    }
  }
  // The menu and the settings side by side: neither hides the other.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GT(shown[1].first.x, shown[0].first.x + shown[0].second.x);
  EXPECT_EQ(shown[0].first.y, shown[1].first.y);
}

}  // namespace
}  // namespace corvane
