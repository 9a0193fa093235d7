// The EiBi download button: one click starts one import, the spinner stands in
// for the button while it runs so no second one starts, the run's texts reach
// the status line and the button comes back when it has ended. The schedule
// address is a loopback port nobody listens on, so nothing leaves the machine.
#include "gui/view/eibi_download_button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bands_window_test_support.h"
#include "gui/app/app_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

EibiImportOptions unreachable_schedule(const std::filesystem::path& dir) {
  EibiImportOptions options;
  options.url = "http://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/dx/sked-a26.csv";
  options.db_path = (dir / "memories.db").string();
  options.connect_timeout_ms = 2'000;
  options.total_timeout_ms = 5'000;
  return options;
}

// Polls a running import until it ends (20 s at most); returns its texts.
std::vector<std::string> wait_for_end(EibiImportHandle& handle) {
  std::vector<std::string> texts;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (handle.in_progress() && std::chrono::steady_clock::now() < deadline) {
    EibiImportPoll poll = handle.poll();
    texts.insert(texts.end(), poll.texts.begin(), poll.texts.end());
    if (handle.in_progress()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return texts;
}

class EibiDownloadButtonTest : public AppFixture {
 protected:
  void SetUp() override { gui.set_mouse(std::nullopt, false, kBands); }

  std::function<void(GuiContext&)> button_body(EibiImportHandle& handle,
                                               const EibiImportOptions& options) {
    return [&handle, options, this](GuiContext& g) {
      if (eibi_download_button(handle, g, "Télécharger EiBi", options)) ++started;
    };
  }
  std::optional<Rect> standard_button() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui.context_of(kBands));
    const ImU32 c = ImGui::GetColorU32(ImGuiCol_Button);
    ImGui::SetCurrentContext(previous);
    return bounds_of(gui, kBands, c);
  }

  HeadlessGui gui{ImVec2(900, 45)};
  int started = 0;
};

TEST_F(EibiDownloadButtonTest, OneClickOneImportAndNoSecondWhileItRuns) {
  EibiImportHandle handle;
  const auto body = button_body(handle, unreachable_schedule(dir.path()));
  bands_frame(gui, body);
  const std::optional<Rect> button = standard_button();
  ASSERT_TRUE(button.has_value());

  right_click(gui, centre_of(*button), body);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(handle.in_progress());

  // Until the run's end has been taken, the spinner stands where the button
  // was: clicks there start nothing, and the handle refuses a second run.
  right_click(gui, centre_of(*button), body);
  right_click(gui, centre_of(*button), body);
  EXPECT_EQ(started, 1);
  gui.set_mouse(std::nullopt, false, kBands);
  bands_frame(gui, body);
  EXPECT_FALSE(standard_button().has_value());
  EXPECT_FALSE(handle.start(gui.waker(), unreachable_schedule(dir.path())));
  // The spinner keeps frames coming while it turns.
  EXPECT_FALSE(gui.delayed_redraws.empty());

  const std::vector<std::string> texts = wait_for_end(handle);
  ASSERT_FALSE(handle.in_progress()) << "the import did not end";
  // One run: one start text, then its network error.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kEibiStatusStart);
  EXPECT_THAT(texts[1], StartsWith("Erreur réseau : "));

  // The button is back and starts a new run.
  gui.set_mouse(std::nullopt, false, kBands);
  bands_frame(gui, body);
  const std::optional<Rect> back = standard_button();
  ASSERT_TRUE(back.has_value());
  right_click(gui, centre_of(*back), body);
  EXPECT_EQ(started, 2);
  // The second run ends before the test does.
  wait_for_end(handle);
}

TEST_F(EibiDownloadButtonTest, TextsReachTheStatusLineAndTheButtonComesBack) {
  App app = make_app();
  store_schedule(app, {"7200;0000-2400;;;Radio Alpha;F;Eu"});
  app.set_frequency(7'200'000);
  ASSERT_EQ(app.stations_near_vfo.size(), 1u);
  ASSERT_TRUE(app.eibi_status_receiver.start(gui.waker(), unreachable_schedule(dir.path())));

  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.eibi_status_receiver.in_progress() && std::chrono::steady_clock::now() < deadline) {
    if (poll_eibi_import(app)) seen.push_back(app.status_line);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(app.eibi_status_receiver.in_progress());
  ASSERT_FALSE(seen.empty());
  EXPECT_THAT(app.status_line, StartsWith("Erreur réseau : "));
  // A failed download leaves the schedule as it was.
  EXPECT_EQ(app.stations_near_vfo.size(), 1u);
  // Idle: polling changes nothing more.
  EXPECT_FALSE(poll_eibi_import(app));
  // Each posted text asked the GUI for a frame.
  EXPECT_GE(gui.counting_waker()->count.load(), 2u);
}

TEST_F(EibiDownloadButtonTest, ImportsIntoTheApplicationsDatabase) {
  // The options name the application's own memories.db, not the process's
  // working folder.
  App app = make_app();
  const EibiImportOptions options = eibi_import_options(app);
  EXPECT_EQ(options.db_path, app.database_path().string());
  EXPECT_THAT(options.url, HasSubstr("/dx/sked-a26.csv"));
}

}  // namespace
}  // namespace corvane::testing
