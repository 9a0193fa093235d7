#include "gui/dialogs/csv_backups.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>

#include "database/csv_line.h"
#include "database/database.h"
#include "database/memory_queries.h"
#include "database/settings_table.h"
#include "support/text.h"

namespace corvane {

namespace {

constexpr std::string_view kSelectSettings = "SELECT key, value FROM settings";
constexpr std::string_view kSelectMemories =
    "SELECT id, category, name, frequency, mode, is_data, filter, preamp FROM memories ORDER BY "
    "category ASC, frequency ASC";
constexpr std::string_view kSelectEibi =
    "SELECT frequency, station, time, language, target FROM eibi";
constexpr std::string_view kUpsertSetting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
    "excluded.value";
constexpr std::string_view kInsertMemory =
    "INSERT INTO memories (category, name, frequency, mode, is_data, filter, preamp) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertEibi =
    "INSERT INTO eibi (frequency, station, time, language, target) VALUES (?1, ?2, ?3, ?4, ?5)";

std::string errno_text(int code) { return std::generic_category().message(code); }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

void append_line(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out.push_back(';');
    out += fields[i];
  }
  out.push_back('\n');
}

// The data lines of a backup (its first line is the header, whatever it says).
// `fields`: what a record of this backup needs. A record that runs over several
// lines of the file through a quoted field must be a whole record that fits:
// otherwise a stray quote joined lines that were records of their own, and the
// file is refused rather than read with those records silently lost.
Result<std::vector<std::vector<std::string>>> backup_records(const std::filesystem::path& file,
                                                             std::size_t fields) {
  Result<std::string> text = read_backup_file(file);
  if (!text) return make_error(text.error());
  Result<std::vector<BackupLine>> lines = backup_lines(*text);
  if (!lines) return make_error(fmt::format("{} : {}", path_text(file), lines.error()));
  // Every backup starts with its header line: an empty file is no backup (a
  // file cut short on its way), and taking it would empty the table.
  if (lines->empty()) return make_error(fmt::format("{} : le fichier est vide", path_text(file)));
  std::vector<std::vector<std::string>> records;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const BackupLine& line = (*lines)[i];
    std::vector<std::string> record = split_csv_line(line.text);
    if (line.line_count > 1 && (line.line_count > kMostLinesPerRecord || record.size() < fields)) {
      return make_error(fmt::format(
          "{} : ligne {} : un champ entre guillemets court sur {} lignes, fichier refusé",
          path_text(file), line.first_line, line.line_count));
    }
    if (i > 0) records.push_back(std::move(record));
  }
  return records;
}

// An open transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db) : db_(db) {}
  ~Transaction() {
    if (open_) (void)db_.exec("ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Status begin() {
    Status s = db_.exec("BEGIN DEFERRED");
    open_ = s.ok();
    return s;
  }
  Status commit() {
    Status s = db_.exec("COMMIT");
    if (s.ok()) open_ = false;
    return s;
  }

 private:
  Db& db_;
  bool open_ = false;
};

// The error of a statement's failed step (or of the bind that refused a value).
Status step_to_end(Statement& stmt) {
  for (;;) {
    const StepResult r = stmt.step();
    if (r == StepResult::Done) return ok_status();
    if (r == StepResult::Error) return make_error(stmt.last_error());
  }
}

// Opens the database with its schema in place, so an import into a file that
// the program has not initialised yet finds its tables.
Result<Db> open_with_schema(std::string_view db_path) {
  (void)init_database(db_path);
  return open_database(db_path);
}

bool blank_record(const std::vector<std::string>& fields) {
  return fields.size() == 1 && fields[0].empty();
}

// Writes the records inside one transaction: `clear` runs first (when given),
// then `store` for every record that is not a blank line; the first database
// failure undoes everything. When `clear` empties a table, a file whose data
// lines all fail to fit is refused as well: it is not a backup of this kind,
// and taking it would only wipe the table.
template <class Store>
Result<ImportCount> replace_table(std::string_view db_path,
                                  const std::vector<std::vector<std::string>>& records,
                                  std::string_view clear, std::string_view insert, Store store) {
  Result<Db> db = open_with_schema(db_path);
  if (!db) return make_error(db.error());
  Transaction tx(*db);
  if (Status s = tx.begin(); !s) return make_error(s.error());
  if (!clear.empty()) {
    if (Status s = db->exec(clear); !s) return make_error(s.error());
  }
  Result<Statement> stmt = db->prepare(insert);
  if (!stmt) return make_error(stmt.error());
  ImportCount count;
  for (const std::vector<std::string>& fields : records) {
    if (blank_record(fields)) continue;
    stmt->reset();
    // store: false when the record does not fit (skipped), an error for a
    // failure of the database.
    Result<bool> stored = store(*stmt, fields);
    if (!stored) return make_error(stored.error());
    if (*stored) {
      ++count.stored;
    } else {
      ++count.skipped;
    }
  }
  stmt = Statement{};
  if (!clear.empty() && count.stored == 0 && count.skipped > 0) {
    return make_error("aucune ligne exploitable dans ce fichier");
  }
  if (Status s = tx.commit(); !s) return make_error(s.error());
  return count;
}

}  // namespace

Result<std::vector<BackupLine>> backup_lines(std::string_view text) {
  std::vector<BackupLine> lines;
  std::size_t start = 0;
  std::size_t line = 1;        // line of the file at position i
  std::size_t first_line = 1;  // where the current record began
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Quotes toggle as split_csv_line reads them ("" inside quotes toggles
    // twice), so a line break inside a quoted field stays in the field.
    if (c == '"') quoted = !quoted;
    if (c != '\n') continue;
    ++line;
    if (quoted) continue;
    std::size_t end = i;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back({text.substr(start, end - start), first_line, line - first_line});
    start = i + 1;
    first_line = line;
  }
  if (quoted) {
    return make_error(
        fmt::format("ligne {} : guillemet jamais refermé, fichier refusé", first_line));
  }
  if (start < text.size()) {
    lines.push_back({text.substr(start), first_line, line - first_line + 1});
  }
  return lines;
}

Result<std::string> read_backup_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return make_error(fmt::format("{} : {}", path_text(path), errno_text(EISDIR)));
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno != 0 ? errno : ENOENT;
    return make_error(fmt::format("{} : {}", path_text(path), errno_text(code)));
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return make_error(fmt::format("{} : erreur de lecture", path_text(path)));
  if (!is_valid_utf8(text)) {
    return make_error(fmt::format("{} : le fichier n'est pas du texte UTF-8", path_text(path)));
  }
  return text;
}

Status write_backup_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return make_error(fmt::format("{} : {}", path_text(path), errno_text(EISDIR)));
  }
  {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(temp.c_str(), "wb"),
                                                        &std::fclose);
    if (!out) {
      const int code = errno != 0 ? errno : EIO;
      return make_error(fmt::format("{} : {}", path_text(path), errno_text(code)));
    }
    errno = 0;
    const bool written =
        std::fwrite(content.data(), 1, content.size(), out.get()) == content.size();
    const int write_errno = errno;
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !closed) {
      const int code = write_errno != 0 ? write_errno : (errno != 0 ? errno : EIO);
      std::filesystem::remove(temp, ec);
      return make_error(fmt::format("{} : {}", path_text(path), errno_text(code)));
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return make_error(fmt::format("{} : {}", path_text(path), ec.message()));
  }
  return ok_status();
}

// --- number fields ---

std::uint64_t backup_frequency_field(std::string_view field) {
  return parse_u64(field).value_or(0);
}

std::int32_t backup_is_data_field(std::string_view field) {
  const std::optional<std::int64_t> v = parse_i64(field);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
      *v > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(*v);
}

std::uint8_t backup_filter_field(std::string_view field) {
  return parse_unsigned<std::uint8_t>(field).value_or(1);
}

std::uint8_t backup_preamp_field(std::string_view field) {
  return parse_unsigned<std::uint8_t>(field).value_or(0);
}

// --- settings ---

Status export_settings_backup(std::string_view db_path, const std::filesystem::path& file) {
  Result<Db> db = open_with_schema(db_path);
  if (!db) return make_error(db.error());
  Result<Statement> stmt = db->prepare(kSelectSettings);
  if (!stmt) return make_error(stmt.error());
  std::string out(kSettingsCsvHeader);
  out.push_back('\n');
  for (;;) {
    const StepResult r = stmt->step();
    if (r == StepResult::Done) break;
    if (r == StepResult::Error) return make_error(stmt->last_error());
    std::optional<std::string> key = stmt->column_text(0);
    std::optional<std::string> value = stmt->column_text(1);
    if (!key || !value) continue;
    append_line(out, {quote_csv_field(*key), quote_csv_field(*value)});
  }
  return write_backup_file(file, out);
}

Result<ImportCount> import_settings_backup(std::string_view db_path,
                                           const std::filesystem::path& file) {
  auto records = backup_records(file, 2);
  if (!records) return make_error(records.error());
  Result<ImportCount> count =
      replace_table(db_path, *records, "", kUpsertSetting,
                    [](Statement& stmt, const std::vector<std::string>& f) -> Result<bool> {
                      if (f.size() < 2) return false;
                      if (Status s = stmt.bind_text(1, f[0]); !s) return make_error(s.error());
                      if (Status s = stmt.bind_text(2, f[1]); !s) return make_error(s.error());
                      if (Status s = step_to_end(stmt); !s) return make_error(s.error());
                      return true;
                    });
  note_settings_written();
  return count;
}

// --- memories ---

Status export_memories_backup(std::string_view db_path, const std::filesystem::path& file) {
  Result<Db> db = open_with_schema(db_path);
  if (!db) return make_error(db.error());
  Result<Statement> stmt = db->prepare(kSelectMemories);
  if (!stmt) return make_error(stmt.error());
  std::string out(kMemoriesCsvHeader);
  out.push_back('\n');
  for (;;) {
    const StepResult r = stmt->step();
    if (r == StepResult::Done) break;
    if (r == StepResult::Error) return make_error(stmt->last_error());
    const std::optional<MemoryEntry> m = map_memory_row(*stmt);
    if (!m) continue;
    append_line(
        out, {quote_csv_field(m->category), quote_csv_field(m->name), std::to_string(m->frequency),
              std::string(stored_mode_text(m->mode)), m->is_data ? "1" : "0",
              std::to_string(m->filter), std::to_string(m->preamp)});
  }
  return write_backup_file(file, out);
}

Result<ImportCount> import_memories_backup(std::string_view db_path,
                                           const std::filesystem::path& file) {
  auto records = backup_records(file, 4);
  if (!records) return make_error(records.error());
  Result<ImportCount> count =
      replace_table(db_path, *records, "DELETE FROM memories", kInsertMemory,
                    [](Statement& stmt, const std::vector<std::string>& f) -> Result<bool> {
                      if (f.size() < 4) return false;
                      const auto field = [&](std::size_t i) -> std::string_view {
                        return i < f.size() ? std::string_view(f[i]) : std::string_view();
                      };
                      if (Status s = stmt.bind_text(1, f[0]); !s) return make_error(s.error());
                      if (Status s = stmt.bind_text(2, f[1]); !s) return make_error(s.error());
                      // A frequency beyond what the database stores: this line only is dropped.
                      if (Status s = stmt.bind_u64(3, backup_frequency_field(f[2])); !s)
                        return false;
                      if (Status s = stmt.bind_text(4, f[3]); !s) return make_error(s.error());
                      if (Status s = stmt.bind_int64(5, backup_is_data_field(field(4))); !s) {
                        return make_error(s.error());
                      }
                      if (Status s = stmt.bind_int64(6, backup_filter_field(field(5))); !s) {
                        return make_error(s.error());
                      }
                      if (Status s = stmt.bind_int64(7, backup_preamp_field(field(6))); !s) {
                        return make_error(s.error());
                      }
                      if (Status s = step_to_end(stmt); !s) return make_error(s.error());
                      return true;
                    });
  note_settings_written();
  return count;
}

// --- EiBi ---

Status export_eibi_backup(std::string_view db_path, const std::filesystem::path& file) {
  Result<Db> db = open_with_schema(db_path);
  if (!db) return make_error(db.error());
  Result<Statement> stmt = db->prepare(kSelectEibi);
  if (!stmt) return make_error(stmt.error());
  std::string out(kEibiCsvHeader);
  out.push_back('\n');
  for (;;) {
    const StepResult r = stmt->step();
    if (r == StepResult::Done) break;
    if (r == StepResult::Error) return make_error(stmt->last_error());
    const std::optional<EibiStation> s = map_eibi_row(*stmt);
    if (!s) continue;
    append_line(
        out, {std::to_string(s->frequency), quote_csv_field(s->station), quote_csv_field(s->time),
              quote_csv_field(s->language), quote_csv_field(s->target)});
  }
  return write_backup_file(file, out);
}

Result<ImportCount> import_eibi_backup(std::string_view db_path,
                                       const std::filesystem::path& file) {
  auto records = backup_records(file, 5);
  if (!records) return make_error(records.error());
  return replace_table(db_path, *records, "DELETE FROM eibi", kInsertEibi,
                       [](Statement& stmt, const std::vector<std::string>& f) -> Result<bool> {
                         if (f.size() < 5) return false;
                         if (Status s = stmt.bind_u64(1, backup_frequency_field(f[0])); !s)
                           return false;
                         for (int i = 1; i < 5; ++i) {
                           if (Status s = stmt.bind_text(i + 1, f[static_cast<std::size_t>(i)]);
                               !s) {
                             return make_error(s.error());
                           }
                         }
                         if (Status s = step_to_end(stmt); !s) return make_error(s.error());
                         return true;
                       });
}

}  // namespace corvane
