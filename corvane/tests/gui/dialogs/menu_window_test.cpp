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
    for (WindowId id : windows_in_menu_order()) out.push_back(*window_fields(a(), id).show);
    return out;
  }
};

TEST_F(MenuWindowTest, CheckBoxesInOrderHideTheirWindowsThenTheThemeChangesWithoutSaving) {
  for (WindowId id : windows_in_menu_order()) {
    const WindowFields f = window_fields(a(), id);
    *f.show = true;
    if (f.open) *f.open = true;
  }
  a().settings.selected_theme = 3;
  saved();

  // Click down the window; record each check box the first time it toggles.
  std::vector<WindowId> found;
  bool theme_changed = false;
  for (float y = 2.0f; y < 880.0f && !theme_changed; y += 3.0f) {
    const std::vector<bool> before = flags();
    click(ImVec2(14.0f, y), [&] { main_menu_view(a(), gui); });
    const std::vector<bool> after = flags();
    for (std::size_t i = 0; i < windows_in_menu_order().size(); ++i) {
      if (before[i] == after[i]) continue;
      const WindowId id = windows_in_menu_order()[i];
      if (!found.empty() && found.back() == id) continue;
      if (std::find(found.begin(), found.end(), id) != found.end()) continue;
      found.push_back(id);
      SCOPED_TRACE(std::string(window_key(id)));
      // The first click hid the window.
      EXPECT_FALSE(after[i]);
      if (bool* open = window_fields(a(), id).open) {
        EXPECT_FALSE(*open);
      }
      EXPECT_TRUE(saved());
    }
    probe->reset();
    if (a().settings.selected_theme != 3) {
      theme_changed = true;
      // The first radio button: Dark. The theme waits for the next full save.
      EXPECT_EQ(a().settings.selected_theme, 0);
      EXPECT_FALSE(saved());
    }
  }
  using W = WindowId;
  const std::vector<WindowId> expected = {W::Config, W::MemManager, W::Gains,     W::Csv,
                                          W::Wiki,   W::Vfo,        W::Reception, W::Bands,
                                          W::Scope,  W::Keyer,      W::Clock};
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(theme_changed);
}

}  // namespace
}  // namespace corvane::testing
