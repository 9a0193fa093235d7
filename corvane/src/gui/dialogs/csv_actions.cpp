#include "gui/dialogs/csv_actions.h"

#include <fmt/format.h>

#include "database/database.h"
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
  app.csv_status = csv_error_status(app, store_failure_reason(wait, error));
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

// The four settings that reach the running program after a settings import;
// every other imported value waits in the table for the next start. Three are
// read by their declared rules; the frequency is tuned to as typed (a signed
// number, clamped to the model's range like any other tuning).
void apply_imported_settings(App& app) {
  const SettingsMap stored = load_settings(db_path(app));
  if (stored.empty()) return;
  constexpr std::string_view kLive[] = {"port_name", "baud_rate", "tx_lock"};
  SettingsRecord live;
  static_cast<AppSettings&>(live) = app.settings;
  read_listed_settings(stored, kLive, live);
  app.settings = live;
  if (auto it = stored.find("frequency"); it != stored.end()) {
    if (auto v = parse_i64(it->second)) app.set_frequency(*v);
  }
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
