#include "database/backup_store.h"

#include "database/database.h"

namespace corvane {

namespace {

// Opens the database with its schema in place, so an import into a file that
// the program has not initialised yet finds its tables.
Result<Db> open_with_schema(std::string_view db_path) {
  (void)init_database(db_path);
  return open_database(db_path);
}

// Replaces a table by the rows inside one transaction: `clear` empties it, then
// `insert` stores each row whose frequency fits (the others are skipped).
// What a backup without a storable row does to the table.
enum class NoRows { Refused, EmptyTheTable };

template <class Row, class Prepare, class Insert, class Clear>
Result<ImportCount> replace_rows(std::string_view db_path, const BackupRows<Row>& rows,
                                 NoRows no_rows, Prepare prepare, Insert insert, Clear clear) {
  Result<Db> db = open_with_schema(db_path);
  if (!db) return make_error(db.error());
  Transaction tx(*db);
  if (Status s = tx.begin(); !s) return make_error(s.error());
  if (Status s = clear(*db); !s) return make_error(s.error());
  ImportCount count{0, rows.skipped};
  {
    Result<Statement> stmt = prepare(*db);
    if (!stmt) return make_error(stmt.error());
    for (const Row& row : rows.rows) {
      if (!fits_stored_integer(row.frequency)) {
        ++count.skipped;
        continue;
      }
      if (Status s = insert(*stmt, row); !s) return make_error(s.error());
      ++count.stored;
    }
  }
  if (count.stored == 0 && (count.skipped > 0 || no_rows == NoRows::Refused)) {
    return make_error("aucune ligne exploitable dans ce fichier");
  }
  if (Status s = tx.commit(); !s) return make_error(s.error());
  return count;
}

}  // namespace

Result<ImportCount> import_setting_rows(const BackupRows<SettingPair>& rows,
                                        std::string_view db_path) {
  Result<ImportCount> count = [&]() -> Result<ImportCount> {
    Result<Db> db = open_with_schema(db_path);
    if (!db) return make_error(db.error());
    Transaction tx(*db);
    if (Status s = tx.begin(); !s) return make_error(s.error());
    if (Status s = upsert_settings(*db, rows.rows); !s) return make_error(s.error());
    if (Status s = tx.commit(); !s) return make_error(s.error());
    return ImportCount{rows.rows.size(), rows.skipped};
  }();
  note_settings_written();
  return count;
}

Result<ImportCount> import_memory_rows(const BackupRows<MemoryRow>& rows,
                                       std::string_view db_path) {
  Result<ImportCount> count = replace_rows(db_path, rows, NoRows::Refused, prepare_memory_insert,
                                           insert_memory_row, clear_memories_table);
  note_settings_written();
  return count;
}

Result<ImportCount> import_eibi_rows(const BackupRows<EibiStation>& rows,
                                     std::string_view db_path) {
  return replace_rows(db_path, rows, NoRows::EmptyTheTable, prepare_eibi_insert, insert_eibi_row,
                      clear_eibi_table);
}

Result<std::vector<SettingPair>> export_setting_rows(std::string_view db_path) {
  (void)init_database(db_path);
  return read_setting_rows(db_path);
}

Result<std::vector<MemoryEntry>> export_memory_rows(std::string_view db_path) {
  (void)init_database(db_path);
  return read_memories(db_path);
}

Result<std::vector<EibiStation>> export_eibi_rows(std::string_view db_path) {
  (void)init_database(db_path);
  return read_eibi_table(db_path);
}

}  // namespace corvane
