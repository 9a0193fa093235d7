// Shared pieces of the management window tests: an application in a temporary
// folder whose settings saves can be counted, and pointer and key helpers for
// widgets drawn in the headless GUI.
#pragma once

#include <imgui.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "gui/app/app.h"
#include "gui/app/app_test_support.h"

namespace corvane::testing {

// A full settings save rewrites waterfall_history.bin; a save is seen as the
// file coming back after it was removed.
class SaveProbe {
 public:
  explicit SaveProbe(const App& app) : path_(app.history_path()) { reset(); }
  void reset() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  // Whether a save happened since the last call (or reset).
  bool saved() {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path_, ec);
    reset();
    return exists;
  }

 private:
  std::filesystem::path path_;
};

class DialogFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppServices s = services();
    s.list_serial_ports = [this]() { return ports_result; };
    s.open_audio_bridge = opener;
    app.emplace(App::create(std::move(s)));
    app->windows = windows;
    probe.emplace(*app);
  }
  App& a() { return *app; }
  bool saved() { return probe->saved(); }

  // One frame of `draw` in a window filling the main viewport.
  void frame(const std::function<void()>& draw) { gui.window_frame(draw); }
  void click(ImVec2 pos, const std::function<void()>& draw) { gui.click(pos, draw); }
  void press(Key key, const std::function<void()>& draw) {
    const auto code = static_cast<std::int32_t>(key);
    gui.input().keys = {{code, true, false}, {code, false, false}};
    frame(draw);
    // A frame with the key up, so the next press is a new one.
    frame(draw);
  }
  void type(const std::string& text, const std::function<void()>& draw) {
    gui.input().text = text;
    frame(draw);
  }
  // Clicks along the line at `y` from the left until a text field takes the
  // keyboard. Returns the point that did.
  std::optional<ImVec2> focus_text_field_on_line(float y, const std::function<void()>& draw) {
    for (float x = 4.0f; x < 600.0f; x += 12.0f) {
      click(ImVec2(x, y), draw);
      if (ImGui::IsAnyItemActive()) return ImVec2(x, y);
    }
    return std::nullopt;
  }
  // A click where there is no widget: takes the keyboard from a field.
  void click_empty(const std::function<void()>& draw) { click(ImVec2(590.0f, 880.0f), draw); }

  Result<std::vector<std::string>> ports_result = std::vector<std::string>{"COM5", "COM7"};
  AudioBridgeOpener opener;
  HeadlessGui gui{ImVec2(600, 900)};
  std::optional<App> app;
  std::optional<SaveProbe> probe;
};

}  // namespace corvane::testing
