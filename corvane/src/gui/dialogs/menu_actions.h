// Decisions of the main menu window's content: what a change of a window's
// check box clears and saves, and the address of a tutorial file. The window file only draws and
// calls these.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app/window_table.h"
#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// After a window's check box changed its show flag to `shown` this frame: the
// gains box saves either way; hiding any other window clears its open flag and
// saves; showing one saves nothing (the flag reaches the database with the
// next full save). Returns whether it saved. The boxes, their order, sections
// and labels are the window table's.
bool apply_menu_toggle(App& app, WindowId window, bool shown);

// Label of a window's check box, rebuilt from the translations.
std::string menu_checkbox_label(const App& app, WindowId window);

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
