// The wiki window: the operator's notes file info.txt, read-only, and a
// button that reads it again after it was edited outside the program.
#pragma once

#include <filesystem>
#include <string>

#include "gui/view_layout/gui.h"
#include "gui/view_layout/translations.h"

namespace corvane {

class App;

// Reads `path` as UTF-8 into `text`. On any failure (missing or unreadable
// file, bytes that are not UTF-8) `text` keeps what it held. Returns whether
// it replaced the text.
bool reload_wiki_text(const std::filesystem::path& path, std::string& text);

// The body: the text in a scroll area at most 350 points high, then the row.
void wiki_view(App& app, GuiContext& gui);
// The reload button (reading info.txt of `path`) and the editing note.
void wiki_reload_row(const LanguageConfig& language, const std::filesystem::path& path,
                     std::string& info_text);

// The window's per-frame callback: the dialog rules around the body, then its
// own close.
void wiki_viewport(GuiContext& gui, App& app, bool root_closing);

}  // namespace corvane
