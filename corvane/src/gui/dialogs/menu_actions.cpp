/*
 * Turns what the menu window's controls report into effects: it writes window flags and saves
 * settings, builds check box labels, and makes a tutorial's file name into a URL handed to the
 * browser.
 */
#include "gui/dialogs/menu_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "gui/app/app.h"
#include "gui/view_layout/translations.h"
#include "platform/url_opener.h"

namespace corvane {

bool apply_menu_toggle(App& app, WindowId window, bool shown) {
  const WindowFields f = window_fields(app, window);
  *f.show = shown;
  // This early return leaves the gains window's open flag as it was, even when the window is being
  // hidden.
  if (window == WindowId::Gains) {
    save_settings(app);
    return true;
  }
  if (shown) return false;
  if (f.open) *f.open = false;
  save_settings(app);
  return true;
}

std::string menu_checkbox_label(const App& app, WindowId window) {
  const FloatingWindow& row = floating_window(window);
  return fmt::format(fmt::runtime(row.menu_pattern), tr(app.language_config, row.menu_key));
}

std::string tutorial_url(const std::filesystem::path& folder, std::string_view file_name) {
  // The name is UTF-8, so it goes through u8string: a narrow string would be read in the system's
  // code page on Windows and garble the accented letter.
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
