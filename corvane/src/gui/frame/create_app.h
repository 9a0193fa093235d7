// Joins the application object to the window host: builds App, puts the
// host's redraw waker and window commands into it, starts the RC-28 thread.
#pragma once

#include "gui/app/app.h"
#include "gui/app/app_services.h"
#include "gui/view_layout/gui.h"
#include "gui/view_layout/translations.h"

namespace corvane {

// Builds the application (App::create), takes the translation record (an
// `active_language` in the settings wins over the file's), creates the two
// RC-28 channels and starts the knob's thread. `start_knob` starts the thread
// (the real one when empty); the process ends at once when it fails.
// `stored`: the settings table as start-up already read it, so that a locked
// database holds the start for one busy time-out only; none: read here.
App create_app(LanguageConfig language, GuiContext& gui, AppServices services,
               std::function<Result<WorkerThread>(Rc28Params)> start_knob = {},
               std::optional<Result<SettingsMap>> stored = std::nullopt);

}  // namespace corvane
