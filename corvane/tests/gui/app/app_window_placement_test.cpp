// Windows open and come back from the layout reset with every title bar in
// reach: not on the corner of another window, and not under the main bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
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

Rect outer(Vec2f at, Vec2f inner) {
  return Rect{at, {at.x + inner.x, at.y + inner.y + kTitleBarAllowance}};
}
float shared_area(const Rect& a, const Rect& b) {
  const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
  const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

// The title bar, `height` high, of a window's outer rectangle.
Rect bar_of(const Rect& r, float height) { return Rect{r.min, {r.max.x, r.min.y + height}}; }

// How much of the title bars of `under` the window hides.
float hidden_title_bars(const Rect& window, const std::vector<Rect>& under, float title) {
  float hidden = 0.0f;
  for (const Rect& r : under) hidden += shared_area(window, bar_of(r, title));
  return hidden;
}

// The least of the title bars of `under` that a window of `outer_size` hides
// with its own title bar clear of theirs, anywhere on `screen` (searched point
// by point, every 5 points).
float least_hidden_anywhere(Vec2f outer_size, const Rect& screen, const std::vector<Rect>& under,
                            float title) {
  float least = -1.0f;
  for (float y = screen.min.y; y + outer_size.y <= screen.max.y; y += 5.0f) {
    for (float x = screen.min.x; x + outer_size.x <= screen.max.x; x += 5.0f) {
      const Rect window{{x, y}, {x + outer_size.x, y + outer_size.y}};
      if (hidden_title_bars(bar_of(window, title), under, title) > 0.0f) continue;
      const float h = hidden_title_bars(window, under, title);
      if (least < 0.0f || h < least) least = h;
      if (least == 0.0f) return 0.0f;
    }
  }
  return least;
}

// The windows the program starts with (double VFO, reception, bands), open
// under the main bar as the window system shows them.
const std::vector<Rect> kStartLayout = {Rect{{10, 80}, {472, 653}}, Rect{{480, 80}, {762, 650}},
                                        Rect{{770, 80}, {1088, 593}}};

const Opening kScope{"spectrum", {200, 550}, {604, 390}};
const Opening kClock{"clock", {500, 300}, {267, 140}};

// One step of a session: a window opened from the menu (at `wanted`, or where
// it last stood when it is opened again), or closed.
struct Step {
  Opening window;
  bool close = false;
};
Step closing(const Opening& w) { return Step{w, true}; }

// Windows opened one after the other from the menu, each raised on top of the
// windows open before it, on three screen sizes: each opens with its title
// bar on the screen below the main bar and clear of theirs, and hides none of
// their title bars wherever the screen has room for that (searched over the
// whole screen), else no more of them than the least any place hides. Closed
// and opened again, a window asks for the place it last had. With the title
// bar and borders allowed for before any window was framed, and with those
// the window system shows (openbox's).
TEST(WindowPlacement, ANewWindowHidesNoTitleBarWhileTheScreenHasAClearPlace) {
  const std::vector<std::vector<Step>> sessions = {
      {{kMenu}, {kScope}, {kKeyer}},
      {{kMenu}, {kGains}, {kCsv}},
      {{kMenu}, {kWiki}, {kCsv}},
      {{kMenu}, {kKeyer}, {kGains}},
      {{kMenu}, {kKeyer}, {kWiki}},
      {{kMenu}, {kMem}, {kConfig}, {kWiki}, {kCsv}, {kGains}, {kKeyer}},
      {{kMenu}, {kKeyer}, {kGains}, {kCsv}, {kWiki}, {kConfig}, {kMem}},
      {{kMenu}, {kGains}, {kCsv}, {kWiki}, {kConfig}, {kMem}},
      {{kMenu}, {kMem}, {kConfig}, {kWiki}, {kCsv}, {kGains}, {kKeyer}, {kScope}, {kClock}},
      {{kMenu}, {kClock}, {kKeyer}, {kGains}, {kCsv}, {kWiki}, {kConfig}, {kMem}},
      {{kMenu}, {kWiki}, {kCsv}, {kGains}, closing(kWiki), {kWiki}, closing(kCsv), {kCsv}},
      {{kMenu},
       {kScope},
       {kConfig},
       closing(kConfig),
       {kKeyer},
       {kConfig},
       closing(kScope),
       {kScope}},
  };
  struct Decorations {
    const char* what;
    float title;
    float sides;
    float bottom;
  };
  const Decorations decorations[] = {{"allowed for", kTitleBarAllowance, 0, 0},
                                     {"as framed", 20, 2, 5}};
  for (const Decorations& d : decorations) {
    for (const Vec2f screen_size : {Vec2f{1280, 720}, Vec2f{1366, 768}, Vec2f{1920, 1080}}) {
      const Rect screen{{0, kMainBarHeight}, screen_size};
      for (const std::vector<Step>& session : sessions) {
        // Open windows, bottom to top, by name.
        std::vector<std::pair<std::string, Rect>> open;
        for (const Rect& r : kStartLayout) open.emplace_back("start", r);
        std::map<std::string, Vec2f> last_place;
        std::string done;
        for (const Step& step : session) {
          const Opening& w = step.window;
          done += std::string(done.empty() ? "" : ", ") + (step.close ? "close " : "") + w.name;
          SCOPED_TRACE(testing::Message()
                       << d.what << ", " << screen_size.x << "x" << screen_size.y << ": " << done);
          if (step.close) {
            std::erase_if(open, [&](const auto& o) { return o.first == w.name; });
            continue;
          }
          std::vector<Rect> under;
          for (const auto& o : open) under.push_back(o.second);
          const Vec2f wanted = last_place.count(w.name) ? last_place[w.name] : w.wanted;
          const Vec2f outer_size{w.inner.x + d.sides, w.inner.y + d.title + d.bottom};
          const Vec2f at = opening_position(wanted, outer_size, screen, under, d.title);
          // Larger than the screen, the window is made smaller to fit it.
          const Vec2f shown{std::min(outer_size.x, screen.width()),
                            std::min(outer_size.y, screen.height())};
          const Rect window{at, {at.x + shown.x, at.y + shown.y}};
          const Rect bar = bar_of(window, d.title);
          EXPECT_GE(window.min.x, screen.min.x);
          EXPECT_GE(window.min.y, screen.min.y);
          EXPECT_LE(window.max.x, screen.max.x);
          EXPECT_LE(window.max.y, screen.max.y);
          for (const Rect& r : under) {
            EXPECT_EQ(shared_area(bar, bar_of(r, d.title)), 0.0f)
                << w.name << "'s title bar on another's";
          }
          const float least = least_hidden_anywhere(shown, screen, under, d.title);
          const float hidden = hidden_title_bars(window, under, d.title);
          if (least == 0.0f) {
            EXPECT_EQ(hidden, 0.0f) << w.name << " at " << at.x << "," << at.y
                                    << " hides title bars while the screen has a clear place";
          } else {
            EXPECT_LE(hidden, least) << w.name << " hides more title bars than it must";
          }
          open.emplace_back(w.name, window);
          last_place[w.name] = at;
        }
      }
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
