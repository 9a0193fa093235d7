// The main menu's check boxes and tutorial addresses: what hiding and showing
// each window does to its flags, and which changes save the settings.
#include "gui/dialogs/menu_actions.h"

#include <gtest/gtest.h>

#include "config_test_support.h"

namespace corvane::testing {
namespace {

using MenuActionsTest = DialogFixture;

TEST_F(MenuActionsTest, HidingAWindowClearsItsOpenFlagAndSavesShowingSavesNothing) {
  for (const MenuCheckbox& box : kMenuCheckboxes) {
    if (box.toggle == MenuToggle::Gains) continue;
    SCOPED_TRACE(std::string(box.key));
    bool* open = menu_open_flag(a(), box.toggle);
    ASSERT_NE(open, nullptr);
    menu_show_flag(a(), box.toggle) = true;
    *open = true;
    saved();

    EXPECT_TRUE(apply_menu_toggle(a(), box.toggle, false));
    EXPECT_FALSE(menu_show_flag(a(), box.toggle));
    EXPECT_FALSE(*open);
    EXPECT_TRUE(saved());

    EXPECT_FALSE(apply_menu_toggle(a(), box.toggle, true));
    EXPECT_TRUE(menu_show_flag(a(), box.toggle));
    EXPECT_FALSE(*open);  // the window opens itself on its next frame
    EXPECT_FALSE(saved());
  }
}

TEST_F(MenuActionsTest, TheFlagsAreTheWindowsOwn) {
  apply_menu_toggle(a(), MenuToggle::Vfo, false);
  EXPECT_FALSE(a().show_vfo_window);
  a().scope.show_window = true;
  a().scope_window_open = true;
  apply_menu_toggle(a(), MenuToggle::Scope, false);
  EXPECT_FALSE(a().scope.show_window);
  EXPECT_FALSE(a().scope_window_open);
  a().wiki_window_open = true;
  apply_menu_toggle(a(), MenuToggle::Info, false);
  EXPECT_FALSE(a().show_info_window);
  EXPECT_FALSE(a().wiki_window_open);
  // Hiding one window leaves the others open.
  a().clock_window_open = true;
  apply_menu_toggle(a(), MenuToggle::MemManager, false);
  EXPECT_TRUE(a().clock_window_open);
}

TEST_F(MenuActionsTest, GainsBoxSavesBothWays) {
  saved();
  EXPECT_TRUE(apply_menu_toggle(a(), MenuToggle::Gains, true));
  EXPECT_TRUE(a().show_gains_window);
  EXPECT_TRUE(saved());
  EXPECT_TRUE(apply_menu_toggle(a(), MenuToggle::Gains, false));
  EXPECT_FALSE(a().show_gains_window);
  EXPECT_TRUE(saved());
  EXPECT_EQ(menu_open_flag(a(), MenuToggle::Gains), nullptr);
}

TEST_F(MenuActionsTest, KeyerBoxMirrorsIntoTheSavedFlagAndLeavesTheLoopRunning) {
  a().keyer.running = true;
  apply_menu_toggle(a(), MenuToggle::Keyer, true);
  EXPECT_TRUE(a().keyer.window_shown);
  EXPECT_TRUE(a().show_keyer_window);
  a().keyer_window_open = true;
  saved();
  apply_menu_toggle(a(), MenuToggle::Keyer, false);
  EXPECT_FALSE(a().keyer.window_shown);
  EXPECT_FALSE(a().show_keyer_window);
  EXPECT_FALSE(a().keyer_window_open);
  EXPECT_TRUE(a().keyer.running);
  EXPECT_TRUE(saved());
}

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
