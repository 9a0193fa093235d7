#include "gui/dialogs/csv_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "database/database.h"
#include "database/memory_queries.h"
#include "database/settings_table.h"
#include "gui/app/app.h"
#include "gui/app/settings/settings_record.h"
#include "gui/dialogs/csv_backups.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/translations_keyed.h"
#include "support/text.h"

namespace corvane {

namespace {

std::string db_path(const App& app) { return app.database_path().string(); }

void set_success(App& app, std::string_view key) { app.csv_status = keyed_text(key); }

// A failure that came from another program's lock says so in the operator's words
// rather than in SQLite's.
void report_failure(App& app, const LockWaitBudget& wait, std::string_view error) {
  app.csv_status = csv_error_status(app, store_failure_reason(app, wait, error));
}

// Reports a failed status and tells whether the action may go on.
bool report(App& app, const LockWaitBudget& wait, const Status& status,
            std::string_view success_key) {
  if (!status) {
    report_failure(app, wait, status.error());
    return false;
  }
  set_success(app, success_key);
  return true;
}

// The settings that reach the running program after a settings import; every
// other imported value waits in the table for the next start. Three are read by
// their declared rules. The frequency (a signed number, as typed) and the mode
// are tuned to together, as a band button does, so that the radio gets both
// and the screen never shows the new frequency in the old mode; a value that
// does not read leaves its part as it is.
void apply_imported_settings(App& app) {
  const SettingsMap stored = load_settings(db_path(app));
  if (stored.empty()) return;
  constexpr std::string_view kLive[] = {"port_name", "baud_rate", "tx_lock"};
  SettingsRecord live;
  static_cast<AppSettings&>(live) = app.settings;
  read_listed_settings(stored, kLive, live);
  app.settings = live;
  std::optional<std::int64_t> frequency;
  if (auto it = stored.find("frequency"); it != stored.end()) frequency = parse_i64(it->second);
  std::optional<RadioMode> mode;
  if (auto it = stored.find("mode"); it != stored.end()) mode = parse_stored_mode(it->second);
  if (!frequency && !mode) return;
  // Below the lowest frequency, negative included, tuning clamps it.
  const std::uint64_t hz = frequency
                               ? static_cast<std::uint64_t>(std::max<std::int64_t>(*frequency, 0))
                               : app.settings.frequency;
  app.tune_with_mode(hz, mode.value_or(app.settings.mode));
}

}  // namespace

std::filesystem::path csv_file_path(const App& app, std::string_view typed) {
  const std::filesystem::path path{std::string(typed)};
  if (path.is_absolute()) return path;
  return app.services().working_dir / path;
}

std::string csv_error_status(const App& /*app*/, std::string_view error) {
  return fmt::format("{}: {}", keyed_text("status_error"), error);
}

std::string csv_status_line(const App& app) {
  return fmt::format("{} : {}", tr(app.language_config, "lbl_status"),
                     worded_text(app.language_config, app.csv_status));
}

void export_settings_csv(App& app) {
  LockWaitBudget wait(kStoreLockWait);
  // The backup holds what the operator sees: the running settings are stored
  // first (tuning, levels and window places reach the table only with a save).
  if (Status saved = store_settings(app); !saved) {
    report_failure(app, wait, saved.error());
    return;
  }
  report(app, wait, export_settings_backup(db_path(app), csv_file_path(app, app.csv_settings_path)),
         "status_settings_exported");
}

void import_settings_csv(App& app) {
  LockWaitBudget wait(kStoreLockWait);
  Result<ImportCount> r =
      import_settings_backup(db_path(app), csv_file_path(app, app.csv_settings_path));
  if (!r) {
    report_failure(app, wait, r.error());
    return;
  }
  set_success(app, "status_settings_imported");
  apply_imported_settings(app);
}

void export_memories_csv(App& app) {
  LockWaitBudget wait(kStoreLockWait);
  report(app, wait, export_memories_backup(db_path(app), csv_file_path(app, app.csv_memories_path)),
         "status_memories_exported");
}

void import_memories_csv(App& app) {
  LockWaitBudget wait(kStoreLockWait);
  Result<ImportCount> r =
      import_memories_backup(db_path(app), csv_file_path(app, app.csv_memories_path));
  if (!r) {
    report_failure(app, wait, r.error());
    return;
  }
  set_success(app, "status_memories_restored");
  // Restored but unreadable (a damaged table): the reload's error is the status.
  if (const Status reread = app.reload_memories(); !reread) {
    report_failure(app, wait, reread.error());
  }
  app.names_changed = true;
}

void export_eibi_csv(App& app) {
  LockWaitBudget wait(kStoreLockWait);
  report(app, wait, export_eibi_backup(db_path(app), csv_file_path(app, app.csv_eibi_path)),
         "status_eibi_exported");
}

void import_eibi_csv(App& app) {
  LockWaitBudget wait(kStoreLockWait);
  Result<ImportCount> r = import_eibi_backup(db_path(app), csv_file_path(app, app.csv_eibi_path));
  if (!r) {
    report_failure(app, wait, r.error());
    return;
  }
  set_success(app, "status_eibi_imported");
  app.refresh_eibi_lists();
  app.names_changed = true;
}

}  // namespace corvane
