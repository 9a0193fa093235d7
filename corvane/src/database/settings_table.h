// The settings table of memories.db: every setting as a (key, value) text row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/sqlite_db.h"
#include "support/result.h"

namespace corvane {

using SettingsMap = std::unordered_map<std::string, std::string>;
using SettingPair = std::pair<std::string, std::string>;

// The whole table; rows that are not two valid texts are left out. Never fails:
// an unusable database or a missing table gives an empty map.
SettingsMap load_settings(std::string_view db_path = kDefaultDatabasePath);

// The whole table, or why it could not be read: the file cannot be opened, is
// no database, stays locked past the busy time-out (waited once), or a row
// cannot be read. A database that has no settings table yet (a new file) reads
// as an empty map. Unlike load_settings, a failure is never taken for an empty
// table, so a caller can tell stored settings it does not know from none.
// `busy_timeout_ms`: how long a lock held by another connection is waited for
// (the usual busy time-out when none; 0 does not wait).
Result<SettingsMap> read_settings_table(std::string_view db_path = kDefaultDatabasePath,
                                        std::optional<int> busy_timeout_ms = {});

// The whole table in the order it yields its rows, or the error of a database
// that cannot be opened or read.
Result<std::vector<SettingPair>> read_setting_rows(std::string_view db_path = kDefaultDatabasePath);

// Upserts every pair on an open connection, inside the caller's transaction;
// stops at the first failure.
Status upsert_settings(Db& db, const std::vector<SettingPair>& pairs);

// Upserts every pair in one transaction. All or nothing: on the first failure the
// transaction is rolled back and that error returned, the table as it was.
Status save_settings_batch(const std::vector<SettingPair>& pairs,
                           std::string_view db_path = kDefaultDatabasePath);

// Counts the writes this process made to a settings table (each call of
// save_settings_batch, and note_settings_written for writers of their own):
// readers that keep a value of the table know it may have changed.
std::uint64_t settings_writes();
void note_settings_written();

}  // namespace corvane
