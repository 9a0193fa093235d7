// The main menu's check boxes and tutorial addresses: what hiding and showing
// each window does to its flags, and which changes save the settings.
#include "gui/dialogs/menu_actions.h"

#include <gtest/gtest.h>

#include "config_test_support.h"

namespace corvane::testing {
namespace {

using MenuActionsTest = DialogFixture;

// Hiding acts at once on both flags and saves. Showing sets the show flag alone, and neither saves
// nor opens the window itself.
TEST_F(MenuActionsTest, HidingAWindowClearsItsOpenFlagAndSavesShowingSavesNothing) {
  for (WindowId id : windows_in_menu_order()) {
    // Gains has no open flag and saves in both directions, so it has a test of its own below.
    if (id == WindowId::Gains) continue;
    SCOPED_TRACE(std::string(window_key(id)));
    const WindowFields f = window_fields(a(), id);
    bool* open = f.open;
    ASSERT_NE(open, nullptr);
    *f.show = true;
    *open = true;
    // saved() answers for the time since it was last called, so this call discards earlier saves
    // and the next one speaks for the toggle alone.
    saved();

    // The return value tells whether the toggle saved, and is checked against saved() in both
    // directions.
    EXPECT_TRUE(apply_menu_toggle(a(), id, false));
    EXPECT_FALSE(*f.show);
    EXPECT_FALSE(*open);
    EXPECT_TRUE(saved());

    EXPECT_FALSE(apply_menu_toggle(a(), id, true));
    EXPECT_TRUE(*f.show);
    EXPECT_FALSE(*open);  // the window opens itself on its next frame
    EXPECT_FALSE(saved());
  }
}

// Checks the flags by their real names, since the loop above goes through window_fields and would
// not notice two windows swapped there. The scope keeps its show flag outside the settings, and
// the wiki's is called show_info_window.
TEST_F(MenuActionsTest, TheFlagsAreTheWindowsOwn) {
  apply_menu_toggle(a(), WindowId::Vfo, false);
  EXPECT_FALSE(a().settings.show_vfo_window);
  a().scope.show_window = true;
  window_state(a(), WindowId::Scope).open = true;
  apply_menu_toggle(a(), WindowId::Scope, false);
  EXPECT_FALSE(a().scope.show_window);
  EXPECT_FALSE(window_state(a(), WindowId::Scope).open);
  window_state(a(), WindowId::Wiki).open = true;
  apply_menu_toggle(a(), WindowId::Wiki, false);
  EXPECT_FALSE(a().settings.show_info_window);
  EXPECT_FALSE(window_state(a(), WindowId::Wiki).open);
  // Hiding one window leaves the others open.
  window_state(a(), WindowId::Clock).open = true;
  apply_menu_toggle(a(), WindowId::MemManager, false);
  EXPECT_TRUE(window_state(a(), WindowId::Clock).open);
}

// The opposite of the other windows on showing: ticking this box saves as well.
TEST_F(MenuActionsTest, GainsBoxSavesBothWays) {
  saved();
  EXPECT_TRUE(apply_menu_toggle(a(), WindowId::Gains, true));
  EXPECT_TRUE(a().settings.show_gains_window);
  EXPECT_TRUE(saved());
  EXPECT_TRUE(apply_menu_toggle(a(), WindowId::Gains, false));
  EXPECT_FALSE(a().settings.show_gains_window);
  EXPECT_TRUE(saved());
  EXPECT_EQ(window_fields(a(), WindowId::Gains).open, nullptr);
}

TEST_F(MenuActionsTest, KeyerBoxDrivesTheSavedFlagAndLeavesTheLoopRunning) {
  // Set by hand to stand for a loop in progress; hiding the window must not clear it.
  a().keyer.running = true;
  apply_menu_toggle(a(), WindowId::Keyer, true);
  EXPECT_TRUE(a().settings.show_keyer_window);
  window_state(a(), WindowId::Keyer).open = true;
  saved();
  apply_menu_toggle(a(), WindowId::Keyer, false);
  EXPECT_FALSE(a().settings.show_keyer_window);
  EXPECT_FALSE(window_state(a(), WindowId::Keyer).open);
  EXPECT_TRUE(a().keyer.running);
  EXPECT_TRUE(saved());
}

// Backslashes become forward slashes, while spaces and accents stay as they are. The address has
// three slashes after "file:" whether the folder starts with a drive letter or a slash, and the
// root folder "/" adds no second slash before the file name.
TEST(TutorialUrl, PathWithForwardSlashesUnescaped) {
  struct Case {
    std::string folder;
    std::string_view file;
    std::string url;
  } cases[] = {
      // A drive path as the Windows working directory gives it.
      {"D:\\Radio", kTutorialGeneral, "file:///D:/Radio/Tutoriel géneral.html"},
      {"/home/op/Radio", kTutorialCompilation, "file:///home/op/Radio/Tutoriel compilation.html"},
      {"/", kTutorialCom0com, "file:///Tutoriel virtual com0com.html"},
      {"C:\\Mes Documents\\Station", kTutorialCom0com,
       "file:///C:/Mes Documents/Station/Tutoriel virtual com0com.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(tutorial_url(c.folder, c.file), c.url) << c.folder;
}

}  // namespace
}  // namespace corvane::testing
