// The EiBi tab's download button: starts one background import of the
// broadcast schedule into memories.db, and shows a spinner instead while that
// import runs. The import's progress texts reach the status line.
#pragma once

#include <string_view>

#include "database/eibi_import.h"
#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// An import into this application's database file.
EibiImportOptions eibi_import_options(const App& app);

// The button "📥 <label>" while `handle` is idle; a click starts one import
// with `options` (returns true then). While an import runs: a spinner as high
// as a standard control, and nothing else.
bool eibi_download_button(EibiImportHandle& handle, GuiContext& gui, std::string_view label,
                          const EibiImportOptions& options);

// The application's button, on `eibi_status_receiver`.
void eibi_download_button(App& app, GuiContext& gui);

// Takes the texts the import posted since the last call into `status_line`.
// When the import has ended the button comes back and the EiBi lists are
// queried again, so the new schedule shows at once. Returns whether anything
// changed.
bool poll_eibi_import(App& app);

}  // namespace corvane
