// The application object and the settings record: loading and saving. The
// record is whole only here, on its way in or out; while the program runs, each
// setting is held in one place (App::settings, the scope record, the keyer
// record or the translations).
#pragma once

#include "gui/app/app.h"
#include "gui/app/settings/settings_record.h"

namespace corvane {

// Every setting of `app`, gathered from where each is held.
SettingsRecord settings_record_from_app(const App& app);

// Hands every setting of `record` to where `app` holds it, the scope and keyer
// records included (the scope is laid out again for the recorded size; its history is
// emptied). `active_language` is not applied: the translations own it.
void apply_settings_record(App& app, const SettingsRecord& record);

// Copies only the window sizes of `record` into `app`.
void apply_window_sizes(App& app, const SettingsRecord& record);

}  // namespace corvane
