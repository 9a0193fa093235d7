#include "gui/dialogs/csv_backups.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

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

// How one kind of backup is read.
struct BackupFormat {
  std::size_t max_file_bytes;
  std::size_t max_record_bytes;
  std::size_t min_fields;
  std::size_t max_fields;
  LineBreaks breaks;
};

constexpr BackupFormat kSettingsFormat{kSettingsBackupMaxBytes, kSettingsMaxRecordBytes, 2, 2,
                                       LineBreaks::InExportedFields};
constexpr BackupFormat kMemoriesFormat{kMemoriesBackupMaxBytes, kBackupMaxRecordBytes, 4, 7,
                                       LineBreaks::Never};
constexpr BackupFormat kEibiFormat{kEibiBackupMaxBytes, kBackupMaxRecordBytes, 5, 5,
                                   LineBreaks::Never};

bool blank_record(std::string_view text) { return text.empty(); }

// True when `text` is the record exactly as an export writes its fields.
bool written_as_exported(std::string_view text, const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out.push_back(';');
    out += quote_csv_field(fields[i]);
  }
  return out == text;
}

// "1 Mio" for whole mebibytes, else "4096 octets".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} Mio", bytes / kMiB);
  return fmt::format("{} octets", bytes);
}

// Control characters written out ("\0", "\x1B"): a message is shown and
// printed as C text, which a NUL byte would cut short.
std::string escaped_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) {
      out += "\\0";
    } else if (b < 0x20 || b == 0x7F) {
      out += fmt::format("\\x{:02X}", b);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A field of the file quoted in a message, cut short (on a character boundary)
// when it is long.
std::string shown_field(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return fmt::format("« {} »", escaped_controls(text));
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("« {}… »", escaped_controls(text.substr(0, cut)));
}

// The first field (from 1) that holds a NUL byte, none when none does. No
// store takes one: SQLite would keep it, and every text shown or printed
// would end there.
std::optional<std::size_t> field_with_nul(const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].find('\0') != std::string::npos) return i + 1;
  }
  return std::nullopt;
}

std::string record_error_text(const CsvRecord& record, const BackupFormat& format) {
  switch (record.error) {
    case CsvRecordError::StrayQuote:
      return fmt::format(
          "champ {} : guillemet égaré (un champ entre guillemets doit l'être en entier)",
          record.error_field);
    case CsvRecordError::UnclosedQuote:
      return fmt::format("champ {} : guillemet jamais refermé", record.error_field);
    case CsvRecordError::TooManyFields:
      return fmt::format("plus de {} champs", format.max_fields);
    case CsvRecordError::None:
      break;
  }
  return {};
}

std::string field_count_text(std::size_t got, const BackupFormat& format) {
  if (format.min_fields == format.max_fields) {
    return fmt::format("{} champ(s) au lieu de {}", got, format.min_fields);
  }
  return fmt::format("{} champ(s) au lieu de {} à {}", got, format.min_fields, format.max_fields);
}

// Reads a backup and hands each data record's fields to `take`, which checks
// them and keeps its row, or gives the reason it refuses them. The first
// record that fails (its size, its quoting, its field count, or `take`)
// refuses the whole file, naming the line where the record starts: nothing
// has been stored yet, so the data stays as it was. A record that runs over
// several lines of the file is taken only where the backup allows line
// breaks, and only as the export writes it; otherwise a stray quote joined
// lines that were records of their own. The file's text is held once; the
// records are read from it one at a time.
template <class Take>
Status read_backup_records(const std::filesystem::path& file, const BackupFormat& format,
                           Take take) {
  Result<std::string> text = read_backup_file(file, format.max_file_bytes);
  if (!text) return make_error(text.error());
  const auto refused = [&](std::size_t line, std::string_view why) {
    return make_error(
        fmt::format("{} : ligne {} : {} : fichier refusé", path_text(file), line, why));
  };
  BackupLineReader reader(*text);
  bool header = true;
  bool has_data = false;
  for (;;) {
    Result<std::optional<BackupLine>> next = reader.next();
    if (!next) return make_error(fmt::format("{} : {}", path_text(file), next.error()));
    if (!next->has_value()) break;
    const BackupLine& line = **next;
    if (line.line_count > 1 && format.breaks == LineBreaks::Never) {
      return refused(line.first_line,
                     "saut de ligne dans un champ entre guillemets (guillemet égaré ?), ce "
                     "fichier n'en admet aucun");
    }
    // The header's content plays no part.
    if (std::exchange(header, false)) continue;
    if (blank_record(line.text)) continue;
    if (line.text.size() > format.max_record_bytes) {
      return refused(line.first_line, fmt::format("ligne trop longue (plus de {})",
                                                  size_text(format.max_record_bytes)));
    }
    const CsvRecord record = read_csv_record(line.text, format.max_fields);
    if (record.error != CsvRecordError::None) {
      return refused(line.first_line, record_error_text(record, format));
    }
    if (record.fields.size() < format.min_fields) {
      return refused(line.first_line, field_count_text(record.fields.size(), format));
    }
    if (const std::optional<std::size_t> nul = field_with_nul(record.fields)) {
      return refused(line.first_line,
                     fmt::format("champ {} : caractère nul {} (un fichier texte n'en a pas)", *nul,
                                 shown_field(record.fields[*nul - 1])));
    }
    if (line.line_count > 1 && !written_as_exported(line.text, record.fields)) {
      return refused(
          line.first_line,
          fmt::format("un champ entre guillemets court sur {} lignes (guillemet égaré ?)",
                      line.line_count));
    }
    if (Status s = take(record.fields); !s) return refused(line.first_line, s.error());
    has_data = true;
  }
  // Every backup starts with its header line: an empty file is no backup (a
  // file cut short on its way), and taking it would empty the table.
  if (header) return make_error(fmt::format("{} : le fichier est vide", path_text(file)));
  // A header alone is a backup of nothing: taking it would only empty the table
  // (or report a restore that stored nothing), as an empty file would.
  if (!has_data) {
    return make_error(fmt::format("{} : aucune ligne de données après l'en-tête : fichier refusé",
                                  path_text(file)));
  }
  return ok_status();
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

}  // namespace

Result<std::optional<BackupLine>> BackupLineReader::next() {
  if (start_ >= text_.size()) return std::optional<BackupLine>();
  const std::size_t first_line = line_;
  bool quoted = false;
  for (std::size_t i = start_; i < text_.size(); ++i) {
    const char c = text_[i];
    // Quotes toggle as split_csv_line reads them ("" inside quotes toggles
    // twice), so a line break inside a quoted field stays in the field.
    if (c == '"') quoted = !quoted;
    if (c != '\n' && c != '\r') continue;
    // LF, CR (a spreadsheet's "CSV Macintosh") and CRLF each end one line.
    const std::size_t end = i;
    if (c == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
    ++line_;
    if (quoted) continue;
    const BackupLine line{text_.substr(start_, end - start_), first_line, line_ - first_line};
    start_ = i + 1;
    return std::optional<BackupLine>(line);
  }
  if (quoted) {
    return make_error(
        fmt::format("ligne {} : guillemet jamais refermé, fichier refusé", first_line));
  }
  const BackupLine line{text_.substr(start_), first_line, line_ - first_line + 1};
  start_ = text_.size();
  return std::optional<BackupLine>(line);
}

Result<std::vector<BackupLine>> backup_lines(std::string_view text) {
  std::vector<BackupLine> lines;
  BackupLineReader reader(text);
  for (;;) {
    Result<std::optional<BackupLine>> next = reader.next();
    if (!next) return make_error(next.error());
    if (!next->has_value()) return lines;
    lines.push_back(**next);
  }
}

Result<std::string> read_backup_file(const std::filesystem::path& path, std::size_t max_bytes) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return make_error(fmt::format("{} : {}", path_text(path), errno_text(EISDIR)));
  }
  const auto too_large = [&] {
    return make_error(fmt::format("{} : fichier trop volumineux (plus de {}), fichier refusé",
                                  path_text(path), size_text(max_bytes)));
  };
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno != 0 ? errno : ENOENT;
    return make_error(fmt::format("{} : {}", path_text(path), errno_text(code)));
  }
  // The size is checked before anything is read, and the read stops past the
  // cap all the same (a file that grows meanwhile, a pipe).
  if (const std::uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > max_bytes) {
    return too_large();
  }
  std::string text;
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > max_bytes - text.size()) return too_large();
    text.append(buffer, got);
  }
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

std::optional<std::uint64_t> backup_frequency_field(std::string_view field) {
  const std::optional<std::uint64_t> v = parse_u64(field);
  if (!v || !fits_stored_integer(*v)) return std::nullopt;
  return v;
}

std::optional<std::int32_t> backup_is_data_field(std::string_view field) {
  const std::optional<std::uint64_t> v = parse_u64(field);
  if (!v || *v > 1) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<std::uint8_t> backup_filter_field(std::string_view field) {
  return parse_unsigned<std::uint8_t>(field);
}

std::optional<std::uint8_t> backup_preamp_field(std::string_view field) {
  return parse_unsigned<std::uint8_t>(field);
}

std::optional<std::string_view> backup_mode_field(std::string_view field) {
  for (RadioMode mode :
       {RadioMode::Lsb, RadioMode::Usb, RadioMode::Am, RadioMode::Cw, RadioMode::Fm}) {
    const std::string_view word = stored_mode_text(mode);
    if (field.size() == word.size() &&
        std::equal(field.begin(), field.end(), word.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == b;
        })) {
      return word;
    }
  }
  return std::nullopt;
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
  BackupRows<SettingPair> rows;
  Status read = read_backup_records(file, kSettingsFormat, [&](const std::vector<std::string>& f) {
    if (f[0].empty()) return Status(make_error("clé vide"));
    rows.rows.push_back(SettingPair{f[0], f[1]});
    return ok_status();
  });
  if (!read) return make_error(read.error());
  return import_setting_rows(rows, db_path);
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
  BackupRows<MemoryRow> rows;
  Status read = read_backup_records(file, kMemoriesFormat, [&](const std::vector<std::string>& f) {
    const std::optional<std::uint64_t> frequency = backup_frequency_field(f[2]);
    if (!frequency) {
      return Status(make_error(fmt::format(
          "fréquence {} illisible (un nombre entier de hertz attendu)", shown_field(f[2]))));
    }
    const std::optional<std::string_view> mode = backup_mode_field(f[3]);
    if (!mode) {
      return Status(make_error(
          fmt::format("mode {} inconnu (LSB, USB, AM, CW ou FM attendu)", shown_field(f[3]))));
    }
    // The columns added after the first release may be left out, not left blank.
    std::optional<std::int32_t> is_data = 0;
    std::optional<std::uint8_t> filter = 1;
    std::optional<std::uint8_t> preamp = 0;
    if (f.size() > 4 && !(is_data = backup_is_data_field(f[4]))) {
      return Status(make_error(fmt::format("mode data {} : 0 ou 1 attendu", shown_field(f[4]))));
    }
    if (f.size() > 5 && !(filter = backup_filter_field(f[5]))) {
      return Status(
          make_error(fmt::format("filtre {} : un nombre de 0 à 255 attendu", shown_field(f[5]))));
    }
    if (f.size() > 6 && !(preamp = backup_preamp_field(f[6]))) {
      return Status(
          make_error(fmt::format("préampli {} : un nombre de 0 à 255 attendu", shown_field(f[6]))));
    }
    rows.rows.push_back(
        MemoryRow{f[0], f[1], *frequency, std::string(*mode), *is_data, *filter, *preamp});
    return ok_status();
  });
  if (!read) return make_error(read.error());
  return import_memory_rows(rows, db_path);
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
  BackupRows<EibiStation> rows;
  Status read = read_backup_records(file, kEibiFormat, [&](const std::vector<std::string>& f) {
    const std::optional<std::uint64_t> frequency = backup_frequency_field(f[0]);
    if (!frequency) {
      return Status(make_error(fmt::format(
          "fréquence {} illisible (un nombre entier de hertz attendu)", shown_field(f[0]))));
    }
    rows.rows.push_back(EibiStation{*frequency, f[1], f[2], f[3], f[4]});
    return ok_status();
  });
  if (!read) return make_error(read.error());
  return import_eibi_rows(rows, db_path);
}

}  // namespace corvane
