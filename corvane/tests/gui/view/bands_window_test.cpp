// The bands window's viewport: the operating-window rules around its body
// (open flag, focus id, close button, 16 ms pacing in every profile), the tab
// selectors, and the EiBi import's texts reaching the status line while the
// window is shown.
#include "gui/view/bands_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bands_window_test_support.h"
#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/view/bands_actions.h"
#include "gui/view_layout/translations.h"

namespace corvane::testing {
namespace {

using ::testing::StartsWith;

// Runs the bands window's viewport function frame by frame in the headless GUI and checks what it
// leaves in the App: open flag, focus id, tab and status line. SetUp makes a new App for each
// test, and frame() hands the body to bands_frame. Tests change settings or viewport state first
// and then run a frame, because the function acts on them only while it is called.
class RightWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    gui.set_mouse(std::nullopt, false, kBands);
  }
  App& a() { return *app; }
  std::function<void(GuiContext&)> body() {
    return [this](GuiContext& g) { bands_window_viewport(g, a()); };
  }
  void frame() { bands_frame(gui, body()); }

  HeadlessGui gui{ImVec2(900, 45)};
  std::optional<App> app;
};

TEST_F(RightWindowTest, OpenFlagFocusAndCloseButton) {
  window_state(a(), WindowId::Bands).open = false;
  frame();
  EXPECT_TRUE(window_state(a(), WindowId::Bands).open);
  EXPECT_FALSE(a().focused_window.has_value());

  gui.state(kBands).focused = true;
  frame();
  EXPECT_EQ(a().focused_window, std::optional<std::string>("right_window"));

  // The first frame showed that the same body raises the open flag, so a close request has to win
  // over that within one frame and clear the setting as well.
  gui.state(kBands).close_requested = true;
  frame();
  EXPECT_FALSE(a().settings.show_right_window);
  EXPECT_FALSE(window_state(a(), WindowId::Bands).open);
}

TEST_F(RightWindowTest, PacedToSixteenMillisecondsEvenInTheDynamicProfile) {
  a().settings.performance_profile = 1;  // Dynamic unthrottles other windows, not this one
  frame();
  // Pacing counts from the frame above. Once 10 ms have passed, the next frame adds only the
  // missing 6 ms to the fake clock, 16 ms in total.
  const Instant before = gui.fake_clock().now();
  gui.fake_clock().advance(std::chrono::milliseconds(10));
  frame();
  EXPECT_EQ(gui.fake_clock().now() - before, std::chrono::milliseconds(16));
}

TEST_F(RightWindowTest, TabSelectorsSwitchTheTab) {
  a().bands_tab = 0;
  frame();
  frame();
  // The selectors start at the first box's inner corner: the window's
  // padding plus the box margin of 12.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // Style, font size and text widths come from ImGui's current context, so the viewport's own is
  // selected for measuring and the previous one put back afterwards.
  ImGui::SetCurrentContext(gui.context_of(kBands));
  const ImVec2 padding = ImGui::GetStyle().WindowPadding;
  const float bands_width =
      ImGui::CalcTextSize(
          bands_selector_label(display_text(tr(a().language_config, "tab_bands")),
                               in_any_band(a().settings.frequency, a().settings.selected_radio))
              .c_str())
          .x;
  const float mem_width =
      ImGui::CalcTextSize(display_text(tr(a().language_config, "tab_mem")).c_str()).x;
  const float line = ImGui::GetFontSize();
  ImGui::SetCurrentContext(previous);
  const float left = padding.x + 12.0f;
  const float top = padding.y + 12.0f;

  // Middle of the second selector, past the first label's width and a gap of 8.
  const ImVec2 memories(left + bands_width + 8.0f + mem_width * 0.5f, top + line * 0.5f);
  right_click(gui, memories, body());
  EXPECT_EQ(a().bands_tab, 1);
  right_click(gui, ImVec2(left + 4.0f, top + line * 0.5f), body());
  EXPECT_EQ(a().bands_tab, 0);
}

TEST_F(RightWindowTest, ImportTextsReachTheStatusLineWhileShown) {
  EibiImportOptions options;
  options.url = "http://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/dx/sked-a26.csv";
  options.db_path = a().database_path().string();
  options.connect_timeout_ms = 2'000;
  options.total_timeout_ms = 5'000;
  ASSERT_TRUE(a().eibi_status_receiver.start(gui.waker(), options));
  // The limit is well above the import's own 5 s total timeout, so it only stops a run that fails
  // to end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (a().eibi_status_receiver.in_progress() && std::chrono::steady_clock::now() < deadline) {
    // The loop never polls the receiver itself: the texts can reach status_line only through these
    // frames.
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(a().eibi_status_receiver.in_progress());
  EXPECT_THAT(a().status_line, StartsWith("Erreur réseau : "));
}

}  // namespace
}  // namespace corvane::testing
