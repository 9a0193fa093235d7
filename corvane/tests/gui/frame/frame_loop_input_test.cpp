// What an input changes is on the screen without any further input: after a
// click the window host goes on building frames until the windows have
// settled, so the last picture presented already shows the click's whole
// result (a button's action, a combo's open list, a new language).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fixtures/imgui_harness.h"
#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/frame/frame_loop.h"
#include "gui/view_layout/translations.h"

namespace corvane {
namespace {

using corvane::testing::AppFixture;

class InputFrameTest : public AppFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load_language_config(language_, CORVANE_LANGUAGES_FILE).ok());
  }

  // The application showing only `window`, settled after its first frames.
  void open_alone(HeadlessGui& gui, WindowId window) {
    app_.emplace(make_app());
    frame_parts_of(*app_) = program_frame_parts();
    app_->language_config = language_;
    app_->language_config.active_language = "fr";
    app_->windows = host_window_commands(gui);
    for (const FloatingWindow& w : window_table()) *window_fields(*app_, w.id).show = false;
    *window_fields(*app_, window).show = true;
    for (int i = 0; i < 30; ++i) {
      frame(gui);
      if (gui.presented.empty()) return;
    }
    ADD_FAILURE() << "the windows never settled";
  }
  void frame(HeadlessGui& gui) {
    gui.frame([&](GuiContext& g) { app_->update(g); });
  }
  int frames_after_input(HeadlessGui& gui) {
    return gui.frames_after_input([&](GuiContext& g) { app_->update(g); });
  }

  LanguageConfig language_;
  std::optional<App> app_;
};

struct ClickCase {
  const char* what;
  WindowId window;
  // Text clicked (its first run in the window).
  const char* target;
  // Clicked first, to reach the target (a combo's list); empty: none.
  const char* opener;
  // On the last picture presented: the click's result is shown.
  std::function<bool(HeadlessGui&, std::string_view window, const Rect& target_before)> shows;
};

TEST_F(InputFrameTest, AQuickClickIsDrawnWholeWithNoInputAfterIt) {
  const ClickCase cases[] = {
      {"VFO B's activate button", WindowId::Vfo, "Activer", "",
       [](HeadlessGui& gui, std::string_view window, const Rect& before) {
         // VFO A's block, above, now offers the button.
         const std::optional<Rect> now = text_rect(gui, window, "Activer");
         return now.has_value() && now->max.y < before.min.y &&
                text_rect(gui, window, "ACTIF").has_value();
       }},
      {"language combo opened", WindowId::Config, "Français", "",
       [](HeadlessGui& gui, std::string_view window, const Rect&) {
         return text_rect(gui, window, "Deutsch").has_value() &&
                text_rect(gui, window, "Русский").has_value();
       }},
      {"language switched from the combo's list", WindowId::Config, "English", "Français",
       [](HeadlessGui& gui, std::string_view window, const Rect&) {
         // The rows above the language row as well as those below it.
         return text_rect(gui, window, "Language").has_value() &&
                !text_rect(gui, window, "Langue").has_value() &&
                text_rect(gui, window, "Radio model").has_value();
       }},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGui gui;
    open_alone(gui, c.window);
    const std::string_view window = window_key(c.window);
    auto click = [&](const char* text) -> std::optional<Rect> {
      const std::optional<Rect> at = text_rect(gui, window, text);
      if (!at) return std::nullopt;
      // The pointer comes, rests, then clicks quickly: press and release
      // reach the program together, and nothing follows them.
      gui.pointer_event(window, centre_of(*at));
      frames_after_input(gui);
      gui.quick_click_event(window, centre_of(*at));
      EXPECT_LE(frames_after_input(gui), SettleFrames::kMaxFrames);
      return at;
    };
    if (*c.opener) {
      ASSERT_TRUE(click(c.opener).has_value()) << c.opener;
    }
    const std::optional<Rect> target = click(c.target);
    ASSERT_TRUE(target.has_value()) << c.target;
    EXPECT_TRUE(c.shows(gui, window, *target));
    // The picture on the screen is the settled one: a frame more draws
    // nothing new.
    frame(gui);
    EXPECT_TRUE(gui.presented.empty()) << ::testing::PrintToString(gui.presented);
  }
}

TEST_F(InputFrameTest, WithoutInputNoFrameIsBuiltAndAHoverSettlesInAFewFrames) {
  HeadlessGui gui;
  open_alone(gui, WindowId::Vfo);
  EXPECT_EQ(frames_after_input(gui), 0);
  const std::string_view window = window_key(WindowId::Vfo);
  const std::optional<Rect> button = text_rect(gui, window, "Activer");
  ASSERT_TRUE(button.has_value());
  gui.pointer_event(window, centre_of(*button));
  // The hover is drawn, then a frame that draws the same ends it.
  const int built = frames_after_input(gui);
  EXPECT_GE(built, SettleFrames::kMinFrames);
  EXPECT_LT(built, SettleFrames::kMaxFrames);
  EXPECT_EQ(frames_after_input(gui), 0);
}

}  // namespace
}  // namespace corvane
