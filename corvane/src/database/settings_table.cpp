/*
 * Reads and writes the settings table, opening a connection per call except in upsert_settings,
 * which works on its caller's. The three readers run one SELECT and drop the same rows but differ
 * on failure: load_settings returns what it has, the other two return the error.
 * save_settings_batch runs upsert_settings in a transaction and raises a process-wide counter that
 * tells of writes.
 */
#include "database/settings_table.h"

#include <atomic>

#include "database/database.h"

namespace corvane {
namespace {

std::atomic<std::uint64_t> g_settings_writes{0};

constexpr std::string_view kSelectSettings = "SELECT key, value FROM settings";
// ON CONFLICT(key) needs a primary key or unique index on key; without one SQLite refuses to
// prepare this statement.
constexpr std::string_view kUpsertSetting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
    "excluded.value";

}  // namespace

std::uint64_t settings_writes() { return g_settings_writes.load(); }

void note_settings_written() { g_settings_writes.fetch_add(1); }

SettingsMap load_settings(std::string_view db_path) {
  SettingsMap map;
  auto db = open_database(db_path);
  if (!db) return map;
  auto stmt = db->prepare(kSelectSettings);
  if (!stmt) return map;
  // Error ends the loop just as Done does, so a read that breaks off midway gives the rows
  // gathered so far.
  while (stmt->step() == StepResult::Row) {
    auto key = stmt->column_text(0);
    auto value = stmt->column_text(1);
    if (key && value) map.insert_or_assign(std::move(*key), std::move(*value));
  }
  return map;
}

Result<SettingsMap> read_settings_table(std::string_view db_path,
                                        std::optional<int> busy_timeout_ms) {
  auto db = open_database_unlocked(db_path, busy_timeout_ms);
  if (!db) return make_error(db.error());
  {
    // Asked first because preparing the SELECT on a missing table fails, which would turn a new
    // database into an error.
    auto table = db->prepare(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'");
    if (!table) return make_error(table.error());
    if (table->step() != StepResult::Row) return make_error(table->last_error());
    const std::optional<std::int64_t> found = table->column_int64(0);
    if (!found) return make_error("table des réglages illisible");
    if (*found == 0) return SettingsMap{};
  }
  auto stmt = db->prepare(kSelectSettings);
  if (!stmt) return make_error(stmt.error());
  SettingsMap map;
  for (;;) {
    const StepResult r = stmt->step();
    if (r == StepResult::Done) return map;
    if (r == StepResult::Error) return make_error(stmt->last_error());
    auto key = stmt->column_text(0);
    auto value = stmt->column_text(1);
    if (key && value) map.insert_or_assign(std::move(*key), std::move(*value));
  }
}

Result<std::vector<SettingPair>> read_setting_rows(std::string_view db_path) {
  auto db = open_database(db_path);
  if (!db) return make_error(db.error());
  auto stmt = db->prepare(kSelectSettings);
  if (!stmt) return make_error(stmt.error());
  std::vector<SettingPair> rows;
  for (;;) {
    const StepResult r = stmt->step();
    if (r == StepResult::Done) return rows;
    if (r == StepResult::Error) return make_error(stmt->last_error());
    auto key = stmt->column_text(0);
    auto value = stmt->column_text(1);
    if (key && value) rows.emplace_back(std::move(*key), std::move(*value));
  }
}

Status upsert_settings(Db& db, const std::vector<SettingPair>& pairs) {
  auto stmt = db.prepare(kUpsertSetting);
  if (!stmt) return make_error(stmt.error());
  for (const auto& [key, value] : pairs) {
    // SQLite refuses to bind on a statement that was stepped and not reset. Pairs run in order:
    // (a, 1) then (a, 2) leaves a = 2.
    stmt->reset();
    if (auto s = stmt->bind_text(1, key); !s) return s;
    if (auto s = stmt->bind_text(2, value); !s) return s;
    if (stmt->step() == StepResult::Error) return make_error(stmt->last_error());
  }
  return ok_status();
}

Status save_settings_batch(const std::vector<SettingPair>& pairs, std::string_view db_path) {
  // Counted before the database is opened, so a save that fails counts too.
  note_settings_written();
  auto db = open_database(db_path);
  if (!db) return make_error(db.error());
  // The first upsert takes the write lock; while another connection holds it the
  // busy time-out makes it wait before it fails.
  Transaction tx(*db);
  if (auto s = tx.begin(); !s) return s;
  // On this early return tx is destroyed before db, being declared after it, so the rollback still
  // has an open connection.
  if (auto s = upsert_settings(*db, pairs); !s) return s;
  return tx.commit();
}

}  // namespace corvane
