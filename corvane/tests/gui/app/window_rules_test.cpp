/*
 * Drives the rules for floating windows frame by frame in a headless GUI and checks what they
 * store, log and ask of the viewport. A test sets the reported viewport state in gui_, runs a
 * frame helper that passes the app and the viewport to the rules, then reads the settings, the
 * window state, the console lines, the queued commands or the database. The app and gui_ live
 * through a whole test, so earlier frames count: the menu needs ten of them to leave its opening
 * guard. The last tests feed key events straight to the space bar rule, without a frame.
 */
#include "gui/app/window_rules.h"

#include <gtest/gtest.h>

#include "database/settings_table.h"
#include "fixtures/imgui_harness.h"
#include "gui/app/app_test_support.h"

namespace corvane {
namespace {

using corvane::testing::AppFixture;

// Takes a corner and a size, while Rect stores two corners: rect_at(10, 10, 200, 500) ends at
// (210, 510).
Rect rect_at(float x, float y, float w, float h) { return Rect{{x, y}, {x + w, y + h}}; }

class WindowRulesTest : public AppFixture {
 protected:
  void SetUp() override {
    app_.emplace(make_app());
    // Geometry is trusted one second after the last control action.
    clock->advance(std::chrono::seconds(5));
    // Gives the harness the same time as the app, so that ages of control actions agree whichever
    // of the two clocks is read.
    gui_.shared_clock()->set(clock->now());
  }

  App& app() { return *app_; }

  // One frame of the main window showing the menu window.
  void menu_frame(bool root_closing = false) {
    // The rules run inside a child viewport of the main frame, because reported state and queued
    // commands are kept under that viewport's key.
    gui_.frame([&](GuiContext& g) {
      g.show_viewport(window_key(WindowId::Menu), {}, [&](GuiContext& m) {
        menu_window_viewport(app(), m, root_closing, nullptr);
      });
    });
  }

  // One frame of an operating window with the given burst flag.
  void operating_frame(WindowId id, bool burst = false) {
    gui_.frame([&](GuiContext& g) {
      g.show_viewport(window_key(id), {}, [&](GuiContext& w) {
        const FloatingWindow& rule = floating_window(id);
        // Tracking and minimise handling come first and the close rule last, so a closing frame is
        // still seen by the tracking rules before the window is hidden.
        operating_window_rules(app(), w, rule, burst);
        window_close_rule(app(), w, rule);
      });
    });
  }

  void dialog_frame(WindowId id, bool root_closing) {
    gui_.frame([&](GuiContext& g) {
      g.show_viewport(window_key(id), {}, [&](GuiContext& w) {
        dialog_window_rules(app(), w, floating_window(id), root_closing);
      });
    });
  }

  // Reads the database again on each call, so it proves that a save took place and not merely that
  // the settings changed in memory. A missing key and an empty value look the same, which lets a
  // test check that nothing was saved.
  std::string saved(const char* key) {
    const SettingsMap m = load_settings(app().database_path().string());
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
  }

  // Matches part of a line, so a short fragment such as "minimisé" also catches the message of
  // another window.
  std::size_t lines_with(std::string_view text) { return console->count_containing(text); }

  HeadlessGui gui_;
  std::optional<App> app_;
};

// Saving and restoring hang on the change of state, not on the state itself. Three minimised
// frames give one line and one save, and two restored frames give one line and one pair of
// commands.
TEST_F(WindowRulesTest, MinimisingTheMenuSavesOnceAndRestoringPutsItBack) {
  for (int i = 0; i < 10; ++i) menu_frame();  // past the opening guard
  app().settings.menu_window_x = 123;
  app().settings.menu_window_y = 45;
  app().settings.menu_window_width = 300;
  app().settings.menu_window_height = 600;
  gui_.state(window_key(WindowId::Menu)).minimised = true;
  menu_frame();
  menu_frame();
  menu_frame();
  EXPECT_EQ(lines_with("Viewport Menu principal minimisé : sauvegarde de précaution."), 1u);
  EXPECT_EQ(saved("menu_window_x"), "123");
  EXPECT_TRUE(window_state(app(), WindowId::Menu).minimised);
  // Nothing is sent to the viewport while it is minimised; the saved place is put back only once
  // it returns.
  EXPECT_TRUE(gui_.commands.empty());

  gui_.state(window_key(WindowId::Menu)).minimised = false;
  menu_frame();
  menu_frame();
  EXPECT_EQ(lines_with("Viewport Menu principal restauré/maximisé : restitution des coordonnées."),
            1u);
  ASSERT_EQ(gui_.commands.size(), 2u);
  EXPECT_EQ(gui_.commands[0].viewport, window_key(WindowId::Menu));
  // The position is sent before the size, both from the settings and not from what the viewport
  // last reported.
  EXPECT_EQ(gui_.commands[0].command, ViewportCommand::outer_position(123, 45));
  EXPECT_EQ(gui_.commands[1].command, ViewportCommand::inner_size(300, 600));
}

// During the first ten frames, state changes are noted but have no effect. What counts is the
// frame in which a change happens: a restore after the guard acts even though the minimise before
// it was silent.
TEST_F(WindowRulesTest, MenuMinimisedWhileGuardedIsSilentUntilRestoredAfterTheGuard) {
  menu_frame();
  gui_.state(window_key(WindowId::Menu)).minimised = true;
  menu_frame();
  EXPECT_EQ(lines_with("minimisé"), 0u);
  EXPECT_EQ(saved("menu_window_x"), "");
  // Restored while still guarded: no line, no commands.
  gui_.state(window_key(WindowId::Menu)).minimised = false;
  menu_frame();
  EXPECT_TRUE(gui_.commands.empty());
  // Minimised again inside the guard, restored after it.
  gui_.state(window_key(WindowId::Menu)).minimised = true;
  while (window_state(app(), WindowId::Menu).frames_since_open < 10) menu_frame();
  // The frame counter goes on rising while the window is minimised, which is what ends the loop
  // above. The minimise itself fell inside the guard and left no line.
  EXPECT_EQ(lines_with("minimisé"), 0u);
  gui_.state(window_key(WindowId::Menu)).minimised = false;
  menu_frame();
  EXPECT_EQ(lines_with("restauré/maximisé"), 1u);
  EXPECT_EQ(gui_.commands.size(), 2u);
}

// The name becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores.
struct DragCase {
  const char* name;
  Rect outer;
  Duration since_action;  // negative: an action stamped in the future
  bool stored;
};

class MenuDrag : public WindowRulesTest, public ::testing::WithParamInterface<DragCase> {};

// A new position is stored when it is more than 2 points away on an axis, at least one second has
// passed since the last control action, and the rectangle is plausible. Each refused case breaks
// one of these conditions.
TEST_P(MenuDrag, PositionIsTrackedOnlyWhenTrustworthy) {
  const DragCase c = GetParam();
  app().settings.menu_window_x = 200;
  app().settings.menu_window_y = 200;
  // The saved size equals the inner size reported below, so position is the only thing that can
  // change.
  app().settings.menu_window_width = 240;
  app().settings.menu_window_height = 554;
  for (int i = 0; i < 10; ++i) menu_frame();
  gui_.state(window_key(WindowId::Menu)).outer_rect = c.outer;
  gui_.state(window_key(WindowId::Menu)).inner_rect =
      rect_at(c.outer.min.x, c.outer.min.y, 240, 554);
  // A negative age puts the stamp ahead of the clock: -3 seconds becomes now + 3. Such an action
  // counts as recent, so the position is not trusted.
  app().last_local_action = clock->now() - c.since_action;
  menu_frame();
  EXPECT_EQ(app().settings.menu_window_x == c.outer.min.x &&
                app().settings.menu_window_y == c.outer.min.y,
            c.stored);
  // The check above already fails when a single coordinate differs from the report. These two make
  // sure that neither was taken over, for instance x without y in the two_points case.
  if (!c.stored) {
    EXPECT_EQ(app().settings.menu_window_x, 200);
    EXPECT_EQ(app().settings.menu_window_y, 200);
  }
}

// The limits are met from both sides: a shift of 2 is ignored and 3 is stored; 999 ms is too soon
// and 1 s is enough. Windows places minimised windows at -32000, a position that must never be
// saved, or the window would reopen out of sight.
INSTANTIATE_TEST_SUITE_P(
    Moves, MenuDrag,
    ::testing::Values(
        DragCase{"two_points", rect_at(202, 198, 240, 554), std::chrono::seconds(2), false},
        DragCase{"three_points", rect_at(203, 200, 240, 554), std::chrono::seconds(2), true},
        DragCase{"three_points_after_tuning", rect_at(203, 200, 240, 554),
                 std::chrono::milliseconds(999), false},
        DragCase{"one_second_after_tuning", rect_at(203, 200, 240, 554), std::chrono::seconds(1),
                 true},
        DragCase{"action_in_future", rect_at(300, 300, 240, 554), -std::chrono::seconds(3), false},
        DragCase{"off_screen", rect_at(-32000, -32000, 240, 554), std::chrono::seconds(2), false},
        DragCase{"too_narrow", rect_at(300, 300, 99, 554), std::chrono::seconds(2), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The reported 200 by 500 is raised to 240 by 554 before it is compared and stored. The second
// frame reports the same small size, but its raised form now equals the saved one, so no second
// line appears.
TEST_F(WindowRulesTest, MenuSizeIsRaisedToItsMinimumWithOneResizeLine) {
  app().settings.menu_window_width = 300;
  app().settings.menu_window_height = 600;
  for (int i = 0; i < 10; ++i) menu_frame();
  gui_.state(window_key(WindowId::Menu)).inner_rect = rect_at(10, 10, 200, 500);
  menu_frame();
  menu_frame();
  EXPECT_EQ(app().settings.menu_window_width, 240);
  EXPECT_EQ(app().settings.menu_window_height, 554);
  EXPECT_EQ(lines_with("Resize Menu -> L: 240.0, H: 554.0"), 1u);
  // Within 2 points of the saved size: nothing.
  app().settings.menu_window_width = 241.5f;
  menu_frame();
  // The raised width is what gets compared: 240 is only 1.5 away from 241.5. The reported 200
  // would be 41.5 away and count as a change.
  EXPECT_EQ(app().settings.menu_window_width, 241.5f);
}

// Twelve frames take the counter past the guard, so the 0 at the end comes from the close.
// Reopening the menu then waits out the guard again.
TEST_F(WindowRulesTest, OwnCloseHidesTheMenuAndRestartsItsGuard) {
  app().settings.show_menu_window = true;
  for (int i = 0; i < 12; ++i) menu_frame();
  gui_.state(window_key(WindowId::Menu)).close_requested = true;
  menu_frame();
  EXPECT_FALSE(app().settings.show_menu_window);
  EXPECT_FALSE(window_state(app(), WindowId::Menu).open);
  EXPECT_EQ(window_state(app(), WindowId::Menu).frames_since_open, 0u);
}

TEST_F(WindowRulesTest, MenuCapturesItsGeometryWhenTheMainWindowCloses) {
  for (int i = 0; i < 10; ++i) menu_frame();
  // A control was just used: tracking is off, the closing capture is not.
  app().stamp_local_action();
  gui_.state(window_key(WindowId::Menu)).outer_rect = rect_at(50, 60, 250, 560);
  gui_.state(window_key(WindowId::Menu)).inner_rect = rect_at(50, 80, 150, 300);
  menu_frame(true);
  // Position comes from the outer rectangle and size from the inner one: y is 60 and not 80, and
  // the width is 150 and not 250.
  EXPECT_EQ(app().settings.menu_window_x, 50);
  EXPECT_EQ(app().settings.menu_window_y, 60);
  // Without the minimum size.
  EXPECT_EQ(app().settings.menu_window_width, 150);
  EXPECT_EQ(app().settings.menu_window_height, 300);
}

// A burst frame still marks the window open and records its focus; only the geometry is left out.
TEST_F(WindowRulesTest, OperatingWindowsSkipTrackingInBurstFramesAndReportFocus) {
  app().settings.vfo_window_x = 100;
  app().settings.vfo_window_y = 100;
  gui_.state(window_key(WindowId::Vfo)).outer_rect = rect_at(400, 300, 460, 548);
  gui_.state(window_key(WindowId::Vfo)).focused = true;
  operating_frame(WindowId::Vfo, true);
  EXPECT_TRUE(window_state(app(), WindowId::Vfo).open);
  EXPECT_EQ(app().focused_window, std::optional<std::string>("vfo_window"));
  EXPECT_EQ(app().settings.vfo_window_x, 100);
  // The same rectangle is stored as soon as the burst flag is gone. This is the window's second
  // frame, so the ten frames the menu tests run first are not needed here.
  operating_frame(WindowId::Vfo, false);
  EXPECT_EQ(app().settings.vfo_window_x, 400);
  EXPECT_EQ(app().settings.vfo_window_y, 300);
}

TEST_F(WindowRulesTest, VfoWindowHasItsOwnRestoreLineAndClosesItself) {
  gui_.state(window_key(WindowId::Vfo)).minimised = true;
  // The minimise is logged in the very first frame, since this window has no opening guard like
  // the menu's.
  operating_frame(WindowId::Vfo);
  EXPECT_EQ(lines_with("Viewport VFO minimisé : sauvegarde de précaution."), 1u);
  gui_.state(window_key(WindowId::Vfo)).minimised = false;
  operating_frame(WindowId::Vfo);
  EXPECT_EQ(lines_with("Viewport VFO maximisé/restauré : restitution des coordonnées de sécurité."),
            1u);
  gui_.state(window_key(WindowId::Vfo)).close_requested = true;
  operating_frame(WindowId::Vfo);
  EXPECT_FALSE(app().settings.show_vfo_window);
  EXPECT_FALSE(window_state(app(), WindowId::Vfo).open);
}

// Here closing means that the main window is closing, and reported_height is the inner height of
// the dialog.
struct TrackCase {
  WindowId id;
  float reported_height;
  bool closing;
  float stored_height;
};

class DialogSizes : public WindowRulesTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(DialogSizes, TrackingAndClosingClampsDiffer) {
  const TrackCase c = GetParam();
  // The width matches the reported 800, so a difference can come only from the height.
  app().settings.mem_window_width = 800;
  app().settings.mem_window_height = 700;
  gui_.state(window_key(c.id)).inner_rect = rect_at(10, 10, 800, c.reported_height);
  dialog_frame(c.id, c.closing);
  EXPECT_EQ(app().settings.mem_window_height, c.stored_height);
}

// While tracking, 490 is raised to 500. At closing the lower limit is 486, so 490 is kept and 480
// becomes 486. A height of 50 is taken as a bad report: it is not raised but dropped, and the
// saved 700 stays.
INSTANTIATE_TEST_SUITE_P(MemoryManager, DialogSizes,
                         ::testing::Values(TrackCase{WindowId::MemManager, 490, false, 500},
                                           TrackCase{WindowId::MemManager, 490, true, 490},
                                           TrackCase{WindowId::MemManager, 480, true, 486},
                                           TrackCase{WindowId::MemManager, 50, true, 700}));

TEST_F(WindowRulesTest, KeyerStoresEverySizeChangeAndItsGeometryOnClose) {
  app().settings.show_keyer_window = true;
  app().stamp_local_action();  // no time condition for the keyer
  auto keyer_frame = [&] {
    gui_.frame([&](GuiContext& g) {
      g.show_viewport(window_key(WindowId::Keyer), {}, [&](GuiContext& w) {
        keyer_window_rules(app(), w, false);
        keyer_window_close_rule(app(), w);
      });
    });
  };
  // Stored as reported: the keyer window has no minimum that would raise 90 by 80.
  gui_.state(window_key(WindowId::Keyer)).inner_rect = rect_at(0, 0, 90, 80);
  keyer_frame();
  EXPECT_EQ(app().settings.keyer_window_width, 90);
  EXPECT_EQ(app().settings.keyer_window_height, 80);
  EXPECT_EQ(lines_with("Resize Keyer -> L: 90.0, H: 80.0"), 1u);
  // A slightly negative x is a valid place and must be kept, unlike the far off-screen position
  // refused for the menu.
  gui_.state(window_key(WindowId::Keyer)).outer_rect = rect_at(-20, 5, 100, 100);
  gui_.state(window_key(WindowId::Keyer)).close_requested = true;
  keyer_frame();
  EXPECT_EQ(app().settings.keyer_window_x, -20);
  EXPECT_FALSE(app().settings.show_keyer_window);
  EXPECT_FALSE(window_state(app(), WindowId::Keyer).open);
}

// The flag changed stands for two things that must agree: the return value of the rule and whether
// a command went out.
struct PttCase {
  const char* name;
  bool tx_lock;
  bool ptt_before;
  std::vector<KeyEvent> keys;
  bool ptt_after;
  bool changed;
};

class SpaceBar : public WindowRulesTest, public ::testing::WithParamInterface<PttCase> {};

TEST_P(SpaceBar, PushToTalkAndLatching) {
  const PttCase c = GetParam();
  // Without a synced link the rule ignores the key, and the cases that expect a change would fail.
  connect_and_sync(app());
  app().settings.tx_lock = c.tx_lock;
  // Set directly and not through a control, so no command from the preparation is waiting in the
  // queue when it is counted.
  app().ptt_on = c.ptt_before;
  InputLog input;
  input.key_events = c.keys;
  EXPECT_EQ(space_bar_ptt(app(), input), c.changed);
  EXPECT_EQ(app().ptt_on, c.ptt_after);
  const auto sent = testing::describe_all(testing::drain(links->commands()));
  EXPECT_EQ(sent.size(), c.changed ? 1u : 0u);
}

constexpr std::int32_t kSpace = static_cast<std::int32_t>(Key::Space);

// Without the latch, a press keys and a release unkeys. With it, a fresh press flips the state and
// a release means nothing. In both modes a repeat is ignored, which is why it is told apart from a
// press by its own flag.
INSTANTIATE_TEST_SUITE_P(
    Keys, SpaceBar,
    ::testing::Values(
        PttCase{"press_keys", false, false, {{kSpace, true, false}}, true, true},
        PttCase{"release_unkeys", false, true, {{kSpace, false, false}}, false, true},
        PttCase{"repeat_while_held_does_nothing", false, true, {{kSpace, true, true}}, true, false},
        PttCase{"latch_toggles_on", true, false, {{kSpace, true, false}}, true, true},
        PttCase{"latch_toggles_off", true, true, {{kSpace, true, false}}, false, true},
        // Holding Space: the auto-repeated presses must not toggle again.
        PttCase{"latch_ignores_repeats",
                true,
                true,
                {{kSpace, true, true}, {kSpace, true, true}},
                true,
                false},
        PttCase{"latch_ignores_release", true, true, {{kSpace, false, false}}, true, false},
        PttCase{"other_key", false, false, {{'a', true, false}}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The app is never connected here. Keying it anyway would show a transmission that the radio was
// not told about.
TEST_F(WindowRulesTest, SpaceBarDoesNothingBeforeTheRadioIsSynced) {
  InputLog input;
  input.key_events = {{kSpace, true, false}};
  EXPECT_FALSE(space_bar_ptt(app(), input));
  EXPECT_FALSE(app().ptt_on);
}

}  // namespace
}  // namespace corvane
