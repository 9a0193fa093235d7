// A window placed by the program stays usable: inside the screen, below the
// always-on-top main bar, and no larger than the room left there.
#include "gui/view_layout/screen_fit.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const Rect k1280{{0, 0}, {1280, 720}};
constexpr float kBarBottom = 45.0f;

TEST(ScreenFit, PlacesAWindowBelowTheMainBarAndInsideTheScreen) {
  const Borders none{};
  const Borders decorated{25, 1, 1, 1};
  struct Case {
    const char* what;
    WindowPlace asked;
    Borders borders;
    WindowPlace want;
  };
  const Case cases[] = {
      {"fits: unchanged", {{460, 60}, {533, 600}}, none, {{460, 60}, {533, 600}}},
      {"at the top: moved below the bar", {{45, 0}, {240, 554}}, none, {{45, 45}, {240, 554}}},
      {"taller than the room: as tall as it, its top at the bar",
       {{300, 50}, {533, 742}},
       none,
       {{300, 45}, {533, 675}}},
      {"with a title bar: the title below the bar",
       {{300, 50}, {533, 742}},
       decorated,
       {{300, 45}, {533, 649}}},
      {"past the right edge: moved left",
       {{1000, 100}, {604, 390}},
       none,
       {{676, 100}, {604, 390}}},
      {"past the bottom: moved up", {{10, 600}, {267, 140}}, none, {{10, 580}, {267, 140}}},
      {"left of the screen: moved right",
       {{-500, 100}, {300, 300}},
       decorated,
       {{0, 100}, {300, 300}}},
      {"wider than the screen", {{0, 100}, {2000, 300}}, decorated, {{0, 100}, {1278, 300}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_to_screen(c.asked, c.borders, k1280, kBarBottom), c.want) << c.what;
  }
}

TEST(ScreenFit, MinimumSizeNeverExceedsTheRoomLeft) {
  EXPECT_EQ(fit_minimum_size({533, 742}, Borders{}, k1280, kBarBottom), (Vec2f{533, 675}));
  EXPECT_EQ(fit_minimum_size({533, 742}, Borders{}, Rect{{0, 0}, {1720, 1280}}, kBarBottom),
            (Vec2f{533, 742}));
  EXPECT_EQ(fit_minimum_size({717, 412}, Borders{25, 1, 1, 1}, Rect{{0, 0}, {640, 480}}, 45),
            (Vec2f{638, 409}));
}

// A window the window system has not framed (yet, or again) is fitted with
// the decorations it had, else with another window's; with no window system
// framing windows, with none.
TEST(ScreenFit, AWindowNotYetFramedIsFittedWithTheDecorationsItWillHave) {
  const Borders none{};
  const Borders own{20, 1, 5, 1};
  const Borders other{24, 2, 2, 2};
  EXPECT_EQ(decorations_for_fit(own, std::nullopt, other), own);
  EXPECT_EQ(decorations_for_fit(other, own, std::nullopt), other);
  EXPECT_EQ(decorations_for_fit(none, own, other), own);
  EXPECT_EQ(decorations_for_fit(none, std::nullopt, other), other);
  EXPECT_EQ(decorations_for_fit(none, std::nullopt, std::nullopt), none);
  // The communication settings window on a 720-point screen under a main bar
  // ending at 66: fitted with its decorations, title bar and borders included.
  const Rect screen{{0, 0}, {1280, 720}};
  const Borders framed = decorations_for_fit(none, own, std::nullopt);
  EXPECT_EQ(fit_to_screen({{745, 66}, {533, 742}}, framed, screen, 66).inner_size,
            (Vec2f{533, 629}));
  EXPECT_EQ(fit_minimum_size({533, 742}, framed, screen, 66), (Vec2f{533, 629}));
}

}  // namespace
}  // namespace corvane
