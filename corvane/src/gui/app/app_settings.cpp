#include "gui/app/app_settings.h"

#include <array>
#include <filesystem>

#include "database/database.h"
#include "database/settings_table.h"
#include "fmt/format.h"
#include "gui/app/settings/settings_save.h"
#include "gui/app/window_rules.h"

namespace corvane {

SettingsRecord settings_record_from_app(const App& app) {
  SettingsRecord r;
  static_cast<AppSettings&>(r) = app.settings;
  r.active_language = app.language_config.active_language;
  r.scope_show_window = app.scope.show_window;
  r.scope_enabled = app.scope.stream_enabled;
  r.scope_span = app.scope.span;
  r.scope_waterfall_offset = app.scope.offset;
  r.scope_waterfall_gain = app.scope.gain;
  r.scope_waterfall_palette = app.scope.palette;
  r.scope_waterfall_width = app.scope.width;
  r.scope_waterfall_height = app.scope.rows;
  r.keyer_slots = app.keyer.slots;
  r.keyer_chosen_device = app.keyer.chosen_device;
  return r;
}

void apply_settings_record(App& app, const SettingsRecord& r) {
  app.settings = r;

  // The scope record is changed in place, never replaced: the textures the windows uploaded
  // (waterfall and spectrum) stay theirs, and are laid out again when the size changed.
  ScopeState& scope = app.scope;
  scope.history.clear();
  scope.resize(r.scope_waterfall_width, r.scope_waterfall_height);
  scope.span = r.scope_span;
  scope.offset = r.scope_waterfall_offset;
  scope.gain = r.scope_waterfall_gain;
  scope.palette = r.scope_waterfall_palette;
  scope.show_window = r.scope_show_window;
  scope.stream_enabled = r.scope_enabled;
  scope.centre_frequency = r.frequency;

  app.keyer.slots = r.keyer_slots;
  app.keyer.chosen_device = r.keyer_chosen_device;
}

void apply_window_sizes(App& app, const SettingsRecord& r) {
  for (const SavedGeometry& w : saved_geometries()) {
    app.settings.*w.width = r.*w.width;
    app.settings.*w.height = r.*w.height;
  }
}

namespace {

// One word on the status line and on stderr per run of failed saves.
void report_save(App& app, const SaveOutcome& outcome) {
  std::string error;
  std::string line;
  if (!outcome.settings.ok()) {
    error = keyed_text(kSettingsSaveFailedKey, {outcome.settings.error()});
    line = fmt::format(fmt::runtime(kSettingsSaveFailedLine),
                       worded_text(app.language_config, outcome.settings.error()));
  } else if (!outcome.history.ok()) {
    error = keyed_text(kHistorySaveFailedKey, {outcome.history.error()});
    line = fmt::format(fmt::runtime(kHistorySaveFailedLine),
                       worded_text(app.language_config, outcome.history.error()));
  }
  if (error.empty()) {
    // The bar tells the newest outcome: the failure it showed is over.
    if (app.settings_save_failed && app.status_line == app.save_failure_shown) {
      app.status_line = std::string(kSettingsSavedAgainStatus);
    }
    app.settings_save_failed = false;
    return;
  }
  if (app.settings_save_failed) return;
  app.settings_save_failed = true;
  app.status_line = error;
  app.save_failure_shown = error;
  app.services().console->err(line);
}

}  // namespace

namespace {

// The stored settings, except where the user changed a setting since the
// program started on its defaults: there the user's value is kept.
SettingsMap with_changes_since_start(const App& app, const SettingsMap& stored) {
  SettingsMap merged = stored;
  if (!app.unread_start_record) return merged;
  const std::vector<SettingPair> start = settings_record_pairs(*app.unread_start_record);
  const std::vector<SettingPair> now = settings_record_pairs(settings_record_from_app(app));
  for (std::size_t i = 0; i < now.size() && i < start.size(); ++i) {
    if (now[i].second != start[i].second) merged.insert_or_assign(now[i].first, now[i].second);
  }
  return merged;
}

}  // namespace

void adopt_stored_settings(App& app, const SettingsMap& stored_map) {
  const SettingsMap stored = with_changes_since_start(app, stored_map);
  app.unread_start_record.reset();
  (void)app.reload_memories();
  app.names_changed = true;
  SettingsContext context;
  context.default_port_name = default_port_name(app.serial_ports);
  SettingsRecord record = read_settings_record(stored, context);
  (void)correct_window_minima(record);
  // The sweeps seen since start are the file's rows and newer ones: kept while
  // the rows keep their width.
  const std::uint64_t history_width = app.scope.width;
  std::vector<HistoryRow> history = std::move(app.scope.history);
  apply_settings_record(app, record);
  if (const auto& resolve = app.services().resolve_keyer_output_device) resolve(app.keyer);
  if (auto it = stored.find("active_language"); it != stored.end()) {
    app.language_config.active_language = it->second;
  }

  app.last_freq_sent = app.settings.frequency;
  app.frequency_text = frequency_mhz_text(app.settings.frequency);
  app.scope.centre_frequency = app.settings.frequency;
  app.refresh_eibi_lists();
  if (app.scope.width == history_width) {
    if (history.size() > app.scope.rows) history.resize(app.scope.rows);
    app.scope.history = std::move(history);
  } else {
    Result<std::vector<HistoryRow>> rows =
        read_waterfall_history(app.history_path(), app.scope.width, app.scope.rows);
    if (rows.ok()) app.scope.history = std::move(rows.value());
  }
  app.scope.rebuild_waterfall_image();

  for (const FloatingWindow& w : window_table()) {
    const WindowFields f = window_fields(app, w.id);
    if (f.x != nullptr && f.y != nullptr) app.windows->set_outer_position(w.key, *f.x, *f.y);
    if (f.width != nullptr && f.height != nullptr) {
      app.windows->set_inner_size(w.key, *f.width, *f.height);
    }
  }
  // The radio still holds what it was given from the defaults.
  if (app.link_up) app.radio_synced = false;
  app.settings_read = true;
}

Status store_settings(App& app) {
  if (!app.settings_read) {
    Result<SettingsMap> stored =
        read_settings_table(app.database_path().string(), kSettingsRetryBusyTimeoutMs);
    if (!stored) {
      app.status_line = keyed_text(kSettingsUnreadKey, {stored.error()});
      return make_error(stored.error());
    }
    adopt_stored_settings(app, *stored);
    app.status_line = std::string(kSettingsRereadStatus);
  }
  // Saved at every change of a setting, on the GUI thread.
  LockWaitBudget wait(kStoreLockWait);
  SaveOutcome outcome =
      save_settings_record(app.database_path().string(), settings_record_from_app(app),
                           app.scope.history, app.scope.width, app.history_path());
  if (!outcome.settings) {
    outcome.settings = make_error(store_failure_reason(app, wait, outcome.settings.error()));
  }
  report_save(app, outcome);
  return outcome.settings;
}

void save_settings(App& app) { (void)store_settings(app); }

}  // namespace corvane
