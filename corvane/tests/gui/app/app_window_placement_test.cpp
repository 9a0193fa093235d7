// Windows open and come back from the layout reset with every title bar in
// reach: not on the corner of another window, and not under the main bar.
#include <gtest/gtest.h>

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
