/*
 * Puts the application object in a disturbed state, with windows open, one moved and the fake
 * clock advanced, then makes a single reset_layout call and checks it from three sides. Those are
 * the flags in memory, the settings read back from memories.db, and the commands captured by
 * RecordedWindows. The test never saves anything itself, so the stored values checked must come
 * from the reset.
 */
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "database/settings_table.h"

namespace corvane::testing {
namespace {

class Layout : public AppFixture {};

TEST_F(Layout, ResetShowsMenuAndSettingsOnlyAndSavesTheReferenceGeometry) {
  App app = make_app();
  app.scope.show_window = true;
  app.settings.show_keyer_window = true;
  app.settings.show_gains_window = true;
  window_state(app, WindowId::Vfo).open = true;
  window_state(app, WindowId::Config).open = true;
  // Differs from the 75 expected below, so a reset that left the old place alone would fail.
  app.settings.vfo_window_x = 900;
  // Separates the moment of the reset from the creation of the app, so an older time stamp cannot
  // match.
  clock->advance(std::chrono::seconds(2));
  // The command list is compared whole at the end, so it must hold only what the reset sends.
  windows->entries.clear();

  app.reset_layout();

  EXPECT_EQ(app.last_local_action, clock->now());
  EXPECT_FALSE(app.scope.show_window || app.settings.show_keyer_window ||
               app.settings.show_gains_window);
  // Config ends closed here, although its stored show flag is "1".
  EXPECT_FALSE(window_state(app, WindowId::Vfo).open || window_state(app, WindowId::Config).open);
  const SettingsMap s = load_settings((dir.path() / "memories.db").string());
  for (const char* key :
       {"show_vfo_window", "show_mid_window", "show_right_window", "show_keyer_window",
        "show_clock_window", "show_mem_manager", "show_info_window", "show_csv_manager",
        "show_gains_window", "scope_show_window"}) {
    // A key missing from the file makes at() throw, which also fails the test.
    EXPECT_EQ(s.at(key), "0") << key;
  }
  EXPECT_EQ(s.at("show_menu_window"), "1");
  EXPECT_EQ(s.at("show_config_window"), "1");
  // Under the main bar: the menu and the settings side by side, the hidden
  // windows each a title bar lower and further right than the one before.
  const struct {
    const char* window;
    const char* x;
    const char* y;
  } places[] = {{"menu", "45", "55"},    {"config", "311", "55"}, {"vfo", "75", "85"},
                {"mid", "105", "115"},   {"right", "135", "145"}, {"scope", "165", "175"},
                {"keyer", "195", "205"}, {"clock", "225", "235"}, {"mem", "255", "265"},
                {"wiki", "285", "295"},  {"csv", "315", "325"}};
  // Each hidden window steps 30 points both ways from vfo: csv, eight steps on, is at 75 + 8 * 30
  // = 315 and 85 + 8 * 30 = 325.
  for (const auto& p : places) {
    EXPECT_EQ(s.at(std::string(p.window) + "_window_x"), p.x) << p.window;
    EXPECT_EQ(s.at(std::string(p.window) + "_window_y"), p.y) << p.window;
  }
  EXPECT_EQ(s.at("config_window_width"), "533");
  EXPECT_EQ(s.at("config_window_height"), "742");
  EXPECT_EQ(s.at("keyer_window_width"), "717");

  using E = RecordedWindows::Entry;
  // Order counts, with the menu last, and an extra redraw would break the match. Config and keyer
  // get no command; their sizes are checked only as stored text.
  const std::vector<E> want = {
      {"position", "vfo_window", 75, 85},     {"size", "vfo_window", 460, 548},
      {"position", "mid_window", 105, 115},   {"size", "mid_window", 280, 545},
      {"position", "right_window", 135, 145}, {"size", "right_window", 316, 488},
      {"position", "scope_window", 165, 175}, {"size", "scope_window", 604, 390},
      {"position", "clock_window", 225, 235}, {"size", "clock_window", 267, 140},
      {"position", "menu_window", 45, 55},    {"size", "menu_window", 240, 554},
  };
  EXPECT_EQ(windows->entries, want);
}

}  // namespace
}  // namespace corvane::testing
