#include "gui/dialogs/csv_backups.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include "database/csv_line.h"
#include "support/text.h"

namespace corvane {

namespace {

std::string errno_text(int code) { return std::generic_category().message(code); }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

void append_line(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out.push_back(';');
    out += fields[i];
  }
  out.push_back('\n');
}

// Where the records of a backup may hold a line break. Memory names and
// categories come from one-line fields and the EiBi texts from a file cut at
// its line ends, so those backups have none; a settings value is any text.
enum class LineBreaks { Never, InExportedFields };

// What a backup's file must hold besides its header.
enum class DataLines { Optional, Required };

bool blank_record(const std::vector<std::string>& fields) {
  return fields.size() == 1 && fields[0].empty();
}

// True when `text` is the record exactly as an export writes its fields.
bool written_as_exported(std::string_view text, const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out.push_back(';');
    out += quote_csv_field(fields[i]);
  }
  return out == text;
}

// The data lines of a backup (its first line is the header, whatever it says).
// A record that runs over several lines of the file is taken only where the
// backup allows line breaks, and only as the export writes it (`fields` fields,
// each quoted whole): otherwise a stray quote joined lines that were records of
// their own, and the file is refused, naming the line, rather than read with
// those records folded into one field.
Result<std::vector<std::vector<std::string>>> backup_records(const std::filesystem::path& file,
                                                             std::size_t fields, LineBreaks breaks,
                                                             DataLines data) {
  Result<std::string> text = read_backup_file(file);
  if (!text) return make_error(text.error());
  Result<std::vector<BackupLine>> lines = backup_lines(*text);
  if (!lines) return make_error(fmt::format("{} : {}", path_text(file), lines.error()));
  // Every backup starts with its header line: an empty file is no backup (a
  // file cut short on its way), and taking it would empty the table.
  if (lines->empty()) return make_error(fmt::format("{} : le fichier est vide", path_text(file)));
  std::vector<std::vector<std::string>> records;
  bool has_data = false;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const BackupLine& line = (*lines)[i];
    std::vector<std::string> record = split_csv_line(line.text);
    if (line.line_count > 1) {
      if (breaks == LineBreaks::Never) {
        return make_error(fmt::format(
            "{} : ligne {} : saut de ligne dans un champ entre guillemets (guillemet égaré ?), "
            "ce fichier n'en admet aucun : fichier refusé",
            path_text(file), line.first_line));
      }
      if (record.size() != fields || !written_as_exported(line.text, record)) {
        return make_error(fmt::format(
            "{} : ligne {} : un champ entre guillemets court sur {} lignes (guillemet égaré ?) : "
            "fichier refusé",
            path_text(file), line.first_line, line.line_count));
      }
    }
    if (i == 0) continue;
    has_data = has_data || !blank_record(record);
    records.push_back(std::move(record));
  }
  // A header alone is a backup of nothing: taking it would only empty the table,
  // as an empty file would.
  if (data == DataLines::Required && !has_data) {
    return make_error(fmt::format("{} : aucune ligne de données après l'en-tête : fichier refusé",
                                  path_text(file)));
  }
  return records;
}

// A text of a backup without line breaks: each CR, LF or CRLF becomes one blank.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The rows of a backup's records: blank lines are no data, a record `to_row`
// cannot read (too few fields) counts as skipped.
template <class Row, class ToRow>
BackupRows<Row> backup_rows(const std::vector<std::vector<std::string>>& records, ToRow to_row) {
  BackupRows<Row> out;
  for (const std::vector<std::string>& fields : records) {
    if (blank_record(fields)) continue;
    if (std::optional<Row> row = to_row(fields)) {
      out.rows.push_back(std::move(*row));
    } else {
      ++out.skipped;
    }
  }
  return out;
}

std::string_view field(const std::vector<std::string>& f, std::size_t i) {
  return i < f.size() ? std::string_view(f[i]) : std::string_view();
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
  Result<std::vector<SettingPair>> rows = export_setting_rows(db_path);
  if (!rows) return make_error(rows.error());
  std::string out(kSettingsCsvHeader);
  out.push_back('\n');
  for (const auto& [key, value] : *rows) {
    append_line(out, {quote_csv_field(key), quote_csv_field(value)});
  }
  return write_backup_file(file, out);
}

Result<ImportCount> import_settings_backup(std::string_view db_path,
                                           const std::filesystem::path& file) {
  auto records = backup_records(file, 2, LineBreaks::InExportedFields, DataLines::Optional);
  if (!records) return make_error(records.error());
  return import_setting_rows(
      backup_rows<SettingPair>(*records,
                               [](const std::vector<std::string>& f) -> std::optional<SettingPair> {
                                 if (f.size() < 2) return std::nullopt;
                                 return SettingPair{f[0], f[1]};
                               }),
      db_path);
}

// --- memories ---

Status export_memories_backup(std::string_view db_path, const std::filesystem::path& file) {
  Result<std::vector<MemoryEntry>> rows = export_memory_rows(db_path);
  if (!rows) return make_error(rows.error());
  std::string out(kMemoriesCsvHeader);
  out.push_back('\n');
  for (const MemoryEntry& m : *rows) {
    append_line(out, {quote_csv_field(one_line(m.category)), quote_csv_field(one_line(m.name)),
                      std::to_string(m.frequency), std::string(stored_mode_text(m.mode)),
                      m.is_data ? "1" : "0", std::to_string(m.filter), std::to_string(m.preamp)});
  }
  return write_backup_file(file, out);
}

Result<ImportCount> import_memories_backup(std::string_view db_path,
                                           const std::filesystem::path& file) {
  auto records = backup_records(file, 4, LineBreaks::Never, DataLines::Required);
  if (!records) return make_error(records.error());
  // The mode is stored as written in the file; the number fields fall back to
  // their defaults when they do not read.
  return import_memory_rows(
      backup_rows<MemoryRow>(*records,
                             [](const std::vector<std::string>& f) -> std::optional<MemoryRow> {
                               if (f.size() < 4) return std::nullopt;
                               return MemoryRow{f[0],
                                                f[1],
                                                backup_frequency_field(f[2]),
                                                f[3],
                                                backup_is_data_field(field(f, 4)),
                                                backup_filter_field(field(f, 5)),
                                                backup_preamp_field(field(f, 6))};
                             }),
      db_path);
}

// --- EiBi ---

Status export_eibi_backup(std::string_view db_path, const std::filesystem::path& file) {
  Result<std::vector<EibiStation>> rows = export_eibi_rows(db_path);
  if (!rows) return make_error(rows.error());
  std::string out(kEibiCsvHeader);
  out.push_back('\n');
  for (const EibiStation& s : *rows) {
    append_line(out, {std::to_string(s.frequency), quote_csv_field(one_line(s.station)),
                      quote_csv_field(one_line(s.time)), quote_csv_field(one_line(s.language)),
                      quote_csv_field(one_line(s.target))});
  }
  return write_backup_file(file, out);
}

Result<ImportCount> import_eibi_backup(std::string_view db_path,
                                       const std::filesystem::path& file) {
  auto records = backup_records(file, 5, LineBreaks::Never, DataLines::Optional);
  if (!records) return make_error(records.error());
  return import_eibi_rows(
      backup_rows<EibiStation>(
          *records,
          [](const std::vector<std::string>& f) -> std::optional<EibiStation> {
            if (f.size() < 5) return std::nullopt;
            return EibiStation{backup_frequency_field(f[0]), f[1], f[2], f[3], f[4]};
          }),
      db_path);
}

}  // namespace corvane
