// The main menu drawn in the headless GUI: its check boxes, found by clicking
// down the window, come in display order and drive their windows' flags;
// the theme choice changes the theme without saving.
#include "gui/dialogs/menu_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "config_test_support.h"
#include "gui/dialogs/menu_actions.h"

namespace corvane::testing {
namespace {

class MenuWindowTest : public DialogFixture {
 protected:
  std::vector<bool> flags() {
    std::vector<bool> out;
    for (const MenuCheckbox& box : kMenuCheckboxes) out.push_back(menu_show_flag(a(), box.toggle));
    return out;
  }
};

TEST_F(MenuWindowTest, CheckBoxesInOrderHideTheirWindowsThenTheThemeChangesWithoutSaving) {
  for (const MenuCheckbox& box : kMenuCheckboxes) {
    menu_show_flag(a(), box.toggle) = true;
    if (bool* open = menu_open_flag(a(), box.toggle)) *open = true;
  }
  a().selected_theme = 3;
  saved();

  // Click down the window; record each check box the first time it toggles.
  std::vector<MenuToggle> found;
  bool theme_changed = false;
  for (float y = 2.0f; y < 880.0f && !theme_changed; y += 3.0f) {
    const std::vector<bool> before = flags();
    click(ImVec2(14.0f, y), [&] { main_menu_view(a(), gui); });
    const std::vector<bool> after = flags();
    for (std::size_t i = 0; i < kMenuCheckboxes.size(); ++i) {
      if (before[i] == after[i]) continue;
      const MenuCheckbox& box = kMenuCheckboxes[i];
      if (!found.empty() && found.back() == box.toggle) continue;
      if (std::find(found.begin(), found.end(), box.toggle) != found.end()) continue;
      found.push_back(box.toggle);
      SCOPED_TRACE(std::string(box.key));
      // The first click hid the window.
      EXPECT_FALSE(after[i]);
      if (bool* open = menu_open_flag(a(), box.toggle)) {
        EXPECT_FALSE(*open);
      }
      EXPECT_TRUE(saved());
    }
    probe->reset();
    if (a().selected_theme != 3) {
      theme_changed = true;
      // The first radio button: Dark. The theme waits for the next full save.
      EXPECT_EQ(a().selected_theme, 0);
      EXPECT_FALSE(saved());
    }
  }
  std::vector<MenuToggle> expected;
  for (const MenuCheckbox& box : kMenuCheckboxes) expected.push_back(box.toggle);
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(theme_changed);
}

}  // namespace
}  // namespace corvane::testing
