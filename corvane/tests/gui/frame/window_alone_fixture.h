// One floating window shown alone in a fresh application, with the program's
// translations and window bodies: what the window tests look at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/frame/frame_loop.h"
#include "gui/view_layout/translations.h"

namespace corvane::testing {

inline constexpr std::string_view kWindowTestLanguages[] = {"fr", "en", "de", "it", "ru"};

class WindowAloneFixture : public AppFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load_language_config(language_, CORVANE_LANGUAGES_FILE).ok());
  }

  // A fresh application showing only `window`, at its minimum width and at
  // least `min_height` tall (its minimum height when that is larger).
  App open_alone(std::string_view window, float min_height = 0.0f) {
    App app = make_app();
    frame_parts_of(app) = program_frame_parts();
    app.language_config = language_;
    for (const FloatingWindow& w : window_table()) *window_fields(app, w.id).show = false;
    const FloatingWindow* rule = floating_window(window);
    if (rule == nullptr) return app;
    const WindowFields f = window_fields(app, rule->id);
    *f.show = true;
    if (f.width && f.height) {
      *f.width = rule->min_size.x;
      *f.height = std::max(rule->min_size.y, min_height);
    }
    return app;
  }

  LanguageConfig language_;
};

}  // namespace corvane::testing
