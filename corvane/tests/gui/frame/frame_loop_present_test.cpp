// The program's frame presents only the windows whose drawing changed: the
// frame still runs every step and draws every shown window, but a window whose
// draw output is the one it last presented is neither rendered nor swapped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "gui/app/app_test_support.h"
#include "gui/app/window_commands.h"
#include "gui/app/window_rules.h"
#include "gui/frame/frame_loop.h"
#include "gui/view/clock_window.h"

namespace corvane {
namespace {

using corvane::testing::AppFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PresentFrameTest : public AppFixture {
 protected:
  void SetUp() override {
    clock = gui_.shared_clock();
    app_.emplace(make_app());
    frame_parts_of(app()) = program_frame_parts();
    app().services().utc_now = [this] { return utc_; };
    app().windows = host_window_commands(gui_);
    // The default windows plus the spectrum.
    app().settings.show_vfo_window = true;
    app().settings.show_mid_window = true;
    app().settings.show_right_window = true;
    app().settings.show_clock_window = true;
    app().scope.show_window = true;
    clock->advance(std::chrono::seconds(5));
    connect_and_sync(app());
    app().windows = host_window_commands(gui_);
  }

  App& app() { return *app_; }
  void frame() {
    gui_.frame([&](GuiContext& g) { app().update(g); });
  }
  // Frames until one presents nothing (the windows have settled), bounded.
  bool settle() {
    for (int i = 0; i < 30; ++i) {
      frame();
      if (gui_.presented.empty()) return true;
    }
    return false;
  }
  std::vector<uint8_t> sweep(std::uint8_t base) {
    std::vector<std::uint8_t> points(475);
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i] = static_cast<std::uint8_t>(base + (i * 7) % 60);
    }
    return points;
  }

  HeadlessGui gui_;
  std::optional<App> app_;
  std::chrono::system_clock::time_point utc_{std::chrono::hours(24 * 20000) +
                                             std::chrono::milliseconds(100)};
};

TEST_F(PresentFrameTest, AFrameWithNothingNewPresentsNothing) {
  frame();
  // The first frame presents every shown window once.
  EXPECT_THAT(gui_.presented,
              ElementsAre("vfo_window", "mid_window", "right_window", "scope_window",
                          "clock_window", std::string(kRootViewportId)));
  ASSERT_TRUE(settle());
  // Every window is still drawn in each frame.
  frame();
  EXPECT_THAT(gui_.presented, IsEmpty());
  EXPECT_THAT(gui_.shown, ElementsAre("vfo_window", "mid_window", "right_window", "scope_window",
                                      "clock_window"));
}

TEST_F(PresentFrameTest, EachRadioEventPresentsOnlyTheWindowThatShowsIt) {
  ASSERT_TRUE(settle());
  struct Case {
    const char* what;
    RadioEvent event;
    std::vector<std::string> presented;
  };
  const std::vector<Case> cases = {
      {"sweep", ev::ScopeWaveform{sweep(40)}, {"scope_window"}},
      {"another sweep", ev::ScopeWaveform{sweep(90)}, {"scope_window"}},
      {"S-meter reply", ev::Meter{0x02, 120}, {"mid_window"}},
      {"same S-meter reply again", ev::Meter{0x02, 120}, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(links->events().send(c.event)) << c.what;
    frame();
    EXPECT_EQ(gui_.presented, c.presented) << c.what;
    ASSERT_TRUE(settle()) << c.what;
  }
}

TEST_F(PresentFrameTest, TheClockTickPresentsTheClockWindowAlone) {
  ASSERT_TRUE(settle());
  utc_ += std::chrono::seconds(1);
  clock->advance(std::chrono::seconds(1));
  frame();
  EXPECT_THAT(gui_.presented, ElementsAre("clock_window"));
}

TEST_F(PresentFrameTest, AWindowTheWindowSystemRepaintsPresentsUnchanged) {
  ASSERT_TRUE(settle());
  // Exposed, resized to the same size, or focus moved: the window system
  // needs the picture again though nothing in it changed.
  gui_.force_present(window_key(WindowId::Reception));
  frame();
  EXPECT_THAT(gui_.presented, ElementsAre("mid_window"));
  frame();
  EXPECT_THAT(gui_.presented, IsEmpty());
}

}  // namespace
}  // namespace corvane
