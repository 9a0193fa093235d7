// The window table: the ids the host, the stored settings and the scripts know
// the windows by, the orders the frame and the menu follow, and the fields each
// row hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app_test_support.h"
#include "gui/app/window_table.h"

namespace corvane::testing {
namespace {

class WindowTable : public AppFixture {};

TEST_F(WindowTable, KeysAreTheStoredViewportIds) {
  using W = WindowId;
  const std::pair<WindowId, std::string_view> expected[] = {
      {W::Vfo, "vfo_window"},       {W::Reception, "mid_window"},
      {W::Bands, "right_window"},   {W::Scope, "scope_window"},
      {W::Keyer, "keyer_window"},   {W::Clock, "clock_window"},
      {W::Menu, "menu_window"},     {W::MemManager, "mem_manager_window"},
      {W::Config, "config_window"}, {W::Wiki, "wiki_window"},
      {W::Csv, "csv_window"},       {W::Gains, "gains_window"},
  };
  ASSERT_EQ(std::size(expected), kWindowCount);
  for (const auto& [id, key] : expected) {
    EXPECT_EQ(window_key(id), key);
    ASSERT_NE(floating_window(key), nullptr) << key;
    EXPECT_EQ(floating_window(key)->id, id);
  }
  EXPECT_EQ(floating_window(kRootWindowId), nullptr);
}

TEST_F(WindowTable, OrdersNameEveryWindowOnce) {
  const auto distinct = [](const std::vector<WindowId>& ids) {
    return std::set<WindowId>(ids.begin(), ids.end()).size() == ids.size();
  };
  EXPECT_EQ(windows_in_draw_order().size(), kWindowCount);
  EXPECT_TRUE(distinct(windows_in_draw_order()));
  // Every window but the gains window is raised with the main bar.
  EXPECT_EQ(windows_in_raise_order().size(), kWindowCount - 1);
  EXPECT_TRUE(distinct(windows_in_raise_order()));
  // Every window but the menu itself has a check box in the menu.
  EXPECT_EQ(windows_in_menu_order().size(), kWindowCount - 1);
  EXPECT_TRUE(distinct(windows_in_menu_order()));
  std::set<int> draw;
  for (const FloatingWindow& w : window_table()) draw.insert(w.draw_order);
  EXPECT_EQ(draw.size(), kWindowCount);
}

TEST_F(WindowTable, EveryRowHandsOutItsOwnFields) {
  App app = make_app();
  std::set<const void*> seen;
  for (const FloatingWindow& w : window_table()) {
    SCOPED_TRACE(std::string(w.key));
    const WindowFields f = window_fields(app, w.id);
    ASSERT_NE(f.show, nullptr);
    EXPECT_TRUE(seen.insert(f.show).second);
    if (w.kind == WindowKind::Gains) {
      EXPECT_TRUE(w.fixed_size.has_value());
      EXPECT_EQ(f.open, nullptr);
      EXPECT_EQ(f.x, nullptr);
      continue;
    }
    ASSERT_TRUE(f.open && f.x && f.y && f.width && f.height);
    for (const void* p : {static_cast<const void*>(f.open), static_cast<const void*>(f.x),
                          static_cast<const void*>(f.y), static_cast<const void*>(f.width),
                          static_cast<const void*>(f.height)}) {
      EXPECT_TRUE(seen.insert(p).second);
    }
    EXPECT_EQ(f.open, &window_state(app, w.id).open);
    EXPECT_GT(w.min_size.x, 0.0f);
    EXPECT_GT(w.reset_size.x, 0.0f);
  }
}

// A window's minimum comes from its settings row; only the four dialogs have a
// viewport minimum of their own, and only the communication settings are
// reset to another size than their row's minimum.
TEST_F(WindowTable, MinimumSizesAreTheSettingsRowsButForTheDialogs) {
  App app = make_app();
  std::size_t rows_found = 0;
  for (const FloatingWindow& w : window_table()) {
    SCOPED_TRACE(std::string(w.key));
    const WindowFields f = window_fields(app, w.id);
    const auto row =
        std::find_if(saved_geometries().begin(), saved_geometries().end(),
                     [&](const SavedGeometry& g) { return f.width == &(app.settings.*g.width); });
    if (row == saved_geometries().end()) {
      EXPECT_EQ(w.kind, WindowKind::Gains);
      continue;
    }
    ++rows_found;
    const Vec2f stored{row->min_width, row->min_height};
    if (w.kind == WindowKind::Dialog) {
      EXPECT_NE(w.min_size, stored);
      EXPECT_EQ(w.reset_size == stored, w.id != WindowId::Config);
    } else {
      EXPECT_EQ(w.min_size, stored);
      EXPECT_EQ(w.reset_size, stored);
    }
  }
  EXPECT_EQ(rows_found, kSavedGeometryCount);
}

TEST_F(WindowTable, WindowStateBelongsToItsApplication) {
  App first = make_app();
  App second = make_app();
  window_state(first, WindowId::Menu).minimised = true;
  window_state(first, WindowId::Menu).frames_since_open = 7;
  EXPECT_FALSE(window_state(second, WindowId::Menu).minimised);
  EXPECT_EQ(window_state(second, WindowId::Menu).frames_since_open, 0u);
}

}  // namespace
}  // namespace corvane::testing
