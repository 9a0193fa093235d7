// Decisions of the main menu window's content: which flag each window check
// box drives, what a change of it clears and saves, and the address of a
// tutorial file. The window file only draws and calls these.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

enum class MenuToggle {
  Config,
  MemManager,
  Gains,
  CsvManager,
  Info,
  Vfo,
  Mid,
  Right,
  Scope,
  Keyer,
  Clock,
};

struct MenuCheckbox {
  MenuToggle toggle;
  int section;              // 1: tools, 2: floating desktop
  std::string_view format;  // "{}" takes the translation of `key`
  std::string_view key;
};

// The eleven check boxes in display order.
inline constexpr std::array<MenuCheckbox, 11> kMenuCheckboxes{{
    {MenuToggle::Config, 1, "⚙ {}", "chk_config"},
    {MenuToggle::MemManager, 1, "📕 {}", "chk_memories"},
    {MenuToggle::Gains, 1, "🎚 {}", "chk_gains"},
    {MenuToggle::CsvManager, 1, "📥 {}", "chk_import_export"},
    {MenuToggle::Info, 1, "ℹ {}", "chk_info"},
    {MenuToggle::Vfo, 2, "🎛 {}", "chk_vfo"},
    {MenuToggle::Mid, 2, "📊 {}", "chk_rx_view"},
    {MenuToggle::Right, 2, "📋 {}", "chk_memories_list"},
    {MenuToggle::Scope, 2, "📈 {}", "chk_waterfall"},
    {MenuToggle::Keyer, 2, "🎙 {}", "chk_keyer"},
    {MenuToggle::Clock, 2, "⏰ {}", "chk_clock"},
}};

// The show flag a check box is bound to (the keyer's `window_shown`, the
// spectrum's `show_window`).
bool& menu_show_flag(App& app, MenuToggle toggle);
// The open flag that hiding the window clears; null for the gains window.
bool* menu_open_flag(App& app, MenuToggle toggle);

// After a check box changed its flag to `shown` this frame: the gains box
// saves either way; the keyer box mirrors into `show_keyer_window`; hiding any
// other window clears its open flag and saves; showing one saves nothing (the
// flag reaches the database with the next full save). Returns whether it saved.
bool apply_menu_toggle(App& app, MenuToggle toggle, bool shown);

// Label of a check box, rebuilt from the translations.
std::string menu_checkbox_label(const App& app, const MenuCheckbox& box);

// Tutorial files opened by the guide buttons.
inline constexpr std::string_view kTutorialGeneral = "Tutoriel géneral.html";
inline constexpr std::string_view kTutorialCompilation = "Tutoriel compilation.html";
inline constexpr std::string_view kTutorialCom0com = "Tutoriel virtual com0com.html";

// "file:///" and the file's path under `folder`, back slashes turned to
// forward ones, nothing escaped (the browser takes the address as it is).
std::string tutorial_url(const std::filesystem::path& folder, std::string_view file_name);

// Opens the file of the working directory in the default browser. Does
// nothing when the working directory cannot be read; whether the file exists
// is left to the browser.
void open_tutorial(std::string_view file_name, GuiContext& gui);

}  // namespace corvane
