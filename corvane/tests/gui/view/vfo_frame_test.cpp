// The VFO window and the status row inside the program's frame: connect from
// the status row, then a wheel notch over the VFO panel reaches the link
// through the frame's frequency throttle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/frame/frame_loop.h"
#include "view_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::Contains;

class VfoFrameTest : public AppFixture {
 protected:
  void SetUp() override {
    clock = gui.shared_clock();
    app.emplace(make_app());
    frame_parts_of(*app) = program_frame_parts();
    app->windows = host_window_commands(gui);
    app->settings.show_vfo_window = true;
    app->settings.vfo_step = 100;
    app->set_frequency(7'100'000);
    clock->advance(seconds(5));
  }

  void frame() {
    gui.frame([&](GuiContext& g) { app->update(g); });
  }

  HeadlessGui gui;
  std::optional<App> app;
};

TEST_F(VfoFrameTest, ConnectFromTheRowThenTheWheelIsSentByTheThrottle) {
  gui.set_mouse(std::nullopt, false, kVfo);
  frame();
  ASSERT_THAT(gui.shown, Contains(std::string(kVfo)));
  const std::optional<Rect> panic = bounds_of(gui, kRootViewportId, IM_COL32(183, 28, 28, 255));
  ASSERT_TRUE(panic.has_value());
  // The connect button: right of the panic button.
  const ImVec2 connect(panic->max.x + 30.0f, centre_of(*panic).y);
  for (bool down : {false, true, false}) {
    gui.set_mouse(connect, down);
    frame();
  }
  ASSERT_TRUE(app->link_up);
  ASSERT_TRUE(links->events().send(ev::Meter{0x01, 0}));  // the radio answers
  frame();
  ASSERT_TRUE(app->radio_synced);
  drain(links->commands());

  // The selected digit lies in the panel.
  const std::optional<Rect> digit = bounds_of(gui, kVfo, IM_COL32(255, 235, 59, 255));
  ASSERT_TRUE(digit.has_value());
  gui.set_mouse(std::nullopt);
  gui.set_mouse(centre_of(*digit), false, kVfo);
  frame();
  clock->advance(milliseconds(100));
  gui.input(kVfo).wheel_y = -1.0f;
  frame();
  EXPECT_EQ(app->settings.frequency, 7'099'900u);
  clock->advance(milliseconds(100));
  frame();
  EXPECT_THAT(describe_all(drain(links->commands())),
              Contains(describe(cmd::SetFrequency{7'099'900})));
}

}  // namespace
}  // namespace corvane::testing
