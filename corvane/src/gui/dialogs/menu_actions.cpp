#include "gui/dialogs/menu_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "gui/app/app.h"
#include "gui/app/translations.h"
#include "platform/url_opener.h"

namespace corvane {

bool& menu_show_flag(App& app, MenuToggle toggle) {
  switch (toggle) {
    case MenuToggle::Config:
      return app.show_config_window;
    case MenuToggle::MemManager:
      return app.show_mem_manager;
    case MenuToggle::Gains:
      return app.show_gains_window;
    case MenuToggle::CsvManager:
      return app.show_csv_manager;
    case MenuToggle::Info:
      return app.show_info_window;
    case MenuToggle::Vfo:
      return app.show_vfo_window;
    case MenuToggle::Mid:
      return app.show_mid_window;
    case MenuToggle::Right:
      return app.show_right_window;
    case MenuToggle::Scope:
      return app.scope.show_window;
    case MenuToggle::Keyer:
      return app.keyer.window_shown;
    case MenuToggle::Clock:
      return app.show_clock_window;
  }
  return app.show_clock_window;
}

bool* menu_open_flag(App& app, MenuToggle toggle) {
  switch (toggle) {
    case MenuToggle::Config:
      return &app.config_window_open;
    case MenuToggle::MemManager:
      return &app.mem_window_open;
    case MenuToggle::Gains:
      return nullptr;
    case MenuToggle::CsvManager:
      return &app.csv_window_open;
    case MenuToggle::Info:
      return &app.wiki_window_open;
    case MenuToggle::Vfo:
      return &app.vfo_window_open;
    case MenuToggle::Mid:
      return &app.mid_window_open;
    case MenuToggle::Right:
      return &app.right_window_open;
    case MenuToggle::Scope:
      return &app.scope_window_open;
    case MenuToggle::Keyer:
      return &app.keyer_window_open;
    case MenuToggle::Clock:
      return &app.clock_window_open;
  }
  return nullptr;
}

bool apply_menu_toggle(App& app, MenuToggle toggle, bool shown) {
  menu_show_flag(app, toggle) = shown;
  if (toggle == MenuToggle::Gains) {
    save_settings(app);
    return true;
  }
  if (toggle == MenuToggle::Keyer) app.show_keyer_window = shown;
  if (shown) return false;
  if (bool* open = menu_open_flag(app, toggle)) *open = false;
  save_settings(app);
  return true;
}

std::string menu_checkbox_label(const App& app, const MenuCheckbox& box) {
  return fmt::format(fmt::runtime(box.format), tr(app.language_config, box.key));
}

std::string tutorial_url(const std::filesystem::path& folder, std::string_view file_name) {
  const std::filesystem::path full =
      folder / std::filesystem::path(std::u8string(file_name.begin(), file_name.end()));
  const std::u8string u8 = full.u8string();
  std::string text(u8.begin(), u8.end());
  std::replace(text.begin(), text.end(), '\\', '/');
  // A POSIX path already starts with '/': "file:///" and "/home" would make
  // four slashes, which some browsers read as a network share.
  if (!text.empty() && text.front() == '/') text.erase(0, 1);
  return fmt::format("file:///{}", text);
}

void open_tutorial(std::string_view file_name, GuiContext& /*gui*/) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return;
  (void)open_url(tutorial_url(cwd, file_name));
}

}  // namespace corvane
