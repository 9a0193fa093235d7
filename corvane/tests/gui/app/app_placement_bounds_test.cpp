// Placing a window whose wanted place or size lies far off any screen (a
// value held before it could be refused, a window system's odd report): the
// placement ends at once with a place on the screen it was given, however
// wide that screen is.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gui/app/window_placement.h"

namespace corvane {
namespace {

TEST(PlacementBoundsTest, FarPlacesAndHugeScreensGiveAPlaceOnTheScreenAtOnce) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vec2f wanted;
    Vec2f size;
    Rect screen;
  };
  const std::vector<Rect> open = {Rect{{0, 45}, {500, 600}}, Rect{{600, 45}, {900, 500}}};
  const Case cases[] = {
      {"a screen that reaches a place far off",
       {1e30f, 1e30f},
       {300, 400},
       {{0, 45}, {1e30f, 1e30f}}},
      {"a screen past the float range", {0, 0}, {300, 400}, {{-3e38f, -3e38f}, {3e38f, 3e38f}}},
      {"a place at infinity", {inf, -inf}, {300, 400}, {{0, 45}, {1920, 1080}}},
      {"no number", {nan, nan}, {300, 400}, {{0, 45}, {1920, 1080}}},
      {"an infinite screen", {100, 100}, {300, 400}, {{-inf, 45}, {inf, inf}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec2f at = opening_position(c.wanted, c.size, c.screen, open);
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << at.x << ", " << at.y;
    if (std::isfinite(c.screen.min.x)) {
      EXPECT_GE(at.x, c.screen.min.x);
    }
    EXPECT_GE(at.y, c.screen.min.y);
  }
}

}  // namespace
}  // namespace corvane
