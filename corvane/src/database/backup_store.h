// The database side of the CSV backups: whole tables read for an export, and
// the rows of an imported file written in one transaction each.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "database/memory_queries.h"
#include "database/settings_table.h"
#include "support/result.h"

namespace corvane {

// What an import stored.
struct ImportCount {
  std::size_t stored = 0;   // rows written
  std::size_t skipped = 0;  // data lines that did not fit
};

// The rows read from a backup file, and how many of its data lines gave no row.
template <class Row>
struct BackupRows {
  std::vector<Row> rows;
  std::size_t skipped = 0;
};

// Each import opens the database with its schema in place (a file the program
// has not initialised yet gets its tables), writes in one transaction and rolls
// everything back on the first failure of the database.

// Upserts every pair.
Result<ImportCount> import_setting_rows(const BackupRows<SettingPair>& rows,
                                        std::string_view db_path = kDefaultDatabasePath);

// Replaces every memory by the rows. A row whose frequency the table cannot
// hold is skipped. Rows of which none can be stored are refused (no memories
// backup, or a header alone: taking them would only empty the table).
Result<ImportCount> import_memory_rows(const BackupRows<MemoryRow>& rows,
                                       std::string_view db_path = kDefaultDatabasePath);

// Replaces the whole schedule, with the same rules as import_memory_rows, except
// that no row at all (the backup of an empty schedule) empties it.
Result<ImportCount> import_eibi_rows(const BackupRows<EibiStation>& rows,
                                     std::string_view db_path = kDefaultDatabasePath);

// The tables as the exports write them (the schema made first, as for imports).
Result<std::vector<SettingPair>> export_setting_rows(std::string_view db_path);
Result<std::vector<MemoryEntry>> export_memory_rows(std::string_view db_path);
Result<std::vector<EibiStation>> export_eibi_rows(std::string_view db_path);

}  // namespace corvane
