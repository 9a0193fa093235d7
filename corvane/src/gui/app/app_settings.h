// The application object and the settings record it owns: loading, saving, and
// the spectrum and keyer settings handed to and taken from their sub-records.
#pragma once

#include "gui/app/app.h"
#include "gui/app/settings/settings_record.h"

namespace corvane {

// Every setting of `app` (its own fields, the scope's and the keyer's).
SettingsRecord settings_record_from_app(const App& app);

// Copies every setting of `record` into `app`, the scope and keyer sub-records
// included (the scope is laid out again for the recorded size; its history is
// emptied). `active_language` is not applied: the translations own it.
void apply_settings_record(App& app, const SettingsRecord& record);

// Copies only the window sizes of `record` into `app`.
void apply_window_sizes(App& app, const SettingsRecord& record);

}  // namespace corvane
