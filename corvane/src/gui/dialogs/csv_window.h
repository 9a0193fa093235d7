// The CSV backups window: for the settings, the memories and the EiBi schedule
// a file path and an export and an import button, then the status line of the
// last action.
#pragma once

#include <string_view>

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// Button rows of the three backups: export, then import, with the captions the
// window hands over. A click runs its action at once, in the same frame.
void settings_csv_buttons(App& app, std::string_view export_text, std::string_view import_text);
void memories_csv_buttons(App& app, std::string_view export_text, std::string_view import_text);
void eibi_csv_buttons(App& app, std::string_view export_text, std::string_view import_text);

// The body, drawn inside the window's panel.
void csv_manager_view(GuiContext& gui, App& app);

// The window's per-frame callback: the dialog-window rules around the body,
// then its own close.
void csv_viewport(GuiContext& gui, App& app, bool root_closing);

}  // namespace corvane
