// The three CSV backups of memories.db (settings, memories, EiBi schedule):
// ';'-separated UTF-8 files with one header line and LF line ends.
//
// Exports build the whole file first and then replace the target in one rename,
// so a failed export never leaves an earlier backup truncated. Imports read and
// check the whole file first and then replace the stored data in one
// transaction: any database failure rolls it back and the data stays as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "database/backup_store.h"
#include "support/result.h"

namespace corvane {

inline constexpr std::string_view kSettingsCsvHeader = "key;value";
inline constexpr std::string_view kMemoriesCsvHeader =
    "category;name;frequency;mode;is_data;filter;preamp";
inline constexpr std::string_view kEibiCsvHeader = "frequency;station;time;language;target";

// One record of a backup text and where it lies in the file.
struct BackupLine {
  std::string_view text;
  std::size_t first_line = 0;  // line of the file where it starts, from 1
  std::size_t line_count = 1;  // lines of the file it covers
};

// Records of a backup text: cut at each LF outside double quotes, a CR right
// before that LF goes with it, a last line without LF counts, the text after a
// final LF is no line. A field quoted on export because it holds CR or LF thus
// comes back whole (the imports then check that its backup allows one). A text
// that ends inside an open quote is refused, naming the line where that record
// starts: read as it stands, the quote would have swallowed every later record.
Result<std::vector<BackupLine>> backup_lines(std::string_view text);

// The whole file as UTF-8 text. The error names the path as typed.
Result<std::string> read_backup_file(const std::filesystem::path& path);
// Writes `content` to a temporary file beside `path`, then renames it over
// `path`. On failure the temporary file is removed and `path` is untouched.
Status write_backup_file(const std::filesystem::path& path, std::string_view content);

// Settings table -> file ("key;value", one line per pair, unspecified order).
Status export_settings_backup(std::string_view db_path, const std::filesystem::path& file);
// Upserts every line with at least two fields, all in one transaction. A value
// may run over several lines only as the export writes it (quoted whole).
Result<ImportCount> import_settings_backup(std::string_view db_path,
                                           const std::filesystem::path& file);

// Memories (by category, then frequency) -> file. The format holds no line
// break: one inside a name or category is written as a blank.
Status export_memories_backup(std::string_view db_path, const std::filesystem::path& file);
// Replaces every memory by the lines with at least four fields. Refused, the
// memories as they were: a record over several lines (a stray quote), or a file
// without a data line.
Result<ImportCount> import_memories_backup(std::string_view db_path,
                                           const std::filesystem::path& file);

// EiBi table -> file, in the order the table yields its rows (line breaks in
// its texts written as blanks).
Status export_eibi_backup(std::string_view db_path, const std::filesystem::path& file);
// Replaces the whole schedule by the lines with at least five fields. Refused,
// the schedule as it was: a record over several lines. A header alone empties
// the schedule (the backup of an empty one).
Result<ImportCount> import_eibi_backup(std::string_view db_path, const std::filesystem::path& file);

// Number fields of the memories and EiBi backups, with their fall-backs.
std::uint64_t backup_frequency_field(std::string_view field);  // invalid: 0
std::int32_t backup_is_data_field(std::string_view field);     // invalid: 0
std::uint8_t backup_filter_field(std::string_view field);      // invalid: 1
std::uint8_t backup_preamp_field(std::string_view field);      // invalid: 0

}  // namespace corvane
