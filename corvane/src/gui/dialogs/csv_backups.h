// The three CSV backups of memories.db (settings, memories, EiBi schedule):
// ';'-separated UTF-8 files with one header line and LF line ends.
//
// Exports build the whole file first and then replace the target in one rename,
// so a failed export never leaves an earlier backup truncated. Imports read and
// check the whole file first and then replace the stored data in one
// transaction: any database failure rolls it back and the data stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// What an import reads at most. Far above any backup the program writes (a
// thousand memories take about 80 KiB, a whole EiBi season well under 1 MiB), and
// low enough that the rows of a full-size file of the shortest records still
// fit in memory easily (under 100 MB); a larger file is refused before it is
// read.
inline constexpr std::size_t kSettingsBackupMaxBytes = 1024 * 1024;
inline constexpr std::size_t kMemoriesBackupMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kEibiBackupMaxBytes = 4 * 1024 * 1024;
// One record of a memories or EiBi backup (a settings value may be longer).
inline constexpr std::size_t kBackupMaxRecordBytes = 16 * 1024;
inline constexpr std::size_t kSettingsMaxRecordBytes = 64 * 1024;

// One record of a backup text and where it lies in the file.
struct BackupLine {
  std::string_view text;
  std::size_t first_line = 0;  // line of the file where it starts, from 1
  std::size_t line_count = 1;  // lines of the file it covers
};

// Records of a backup text: cut at each line end outside double quotes, LF, CR
// or CRLF alike (CRLF is one line end), a last line without one counts, the
// text after a final line end is no line. A field quoted on export because it holds CR or LF thus
// comes back whole (the imports then check that its backup allows one). A text
// that ends inside an open quote is refused, naming the line where that record
// starts: read as it stands, the quote would have swallowed every later record.
// The reader hands them out one at a time, so that nothing but the text itself
// is held for them.
class BackupLineReader {
 public:
  explicit BackupLineReader(std::string_view text) : text_(text) {}
  // The next record, none past the last one.
  Result<std::optional<BackupLine>> next();

 private:
  std::string_view text_;
  std::size_t start_ = 0;
  std::size_t line_ = 1;
};
// Every record of the text at once.
Result<std::vector<BackupLine>> backup_lines(std::string_view text);

// The whole file as UTF-8 text, refused unread when it is larger than
// `max_bytes`. The error names the path as typed.
Result<std::string> read_backup_file(const std::filesystem::path& path, std::size_t max_bytes);
// Writes `content` to a temporary file beside `path`, then renames it over
// `path`. On failure the temporary file is removed and `path` is untouched.
Status write_backup_file(const std::filesystem::path& path, std::string_view content);

// Settings table -> file ("key;value", one line per pair, unspecified order).
Status export_settings_backup(std::string_view db_path, const std::filesystem::path& file);
// Upserts every pair, all in one transaction. A value may run over several
// lines only as the export writes it (quoted whole). A file without a data line
// is refused: it restores nothing.
Result<ImportCount> import_settings_backup(std::string_view db_path,
                                           const std::filesystem::path& file);

// Memories (by category, then frequency) -> file. The format holds no line
// break: one inside a name or category is written as a blank.
Status export_memories_backup(std::string_view db_path, const std::filesystem::path& file);
// Replaces every memory by the file's. Each record is checked whole before
// anything is stored: four to seven fields (the last three may be left out by
// backups older than those columns), a frequency the table holds, one of the
// five mode words (any letter case, stored in capitals), is_data 0 or 1, filter
// and preamp from 0 to 255. A record that fails refuses the whole file, naming
// its line, the memories as they were; so do a file without a data line and a
// record over several lines (a stray quote). In every backup a field that
// holds a NUL byte refuses the file.
Result<ImportCount> import_memories_backup(std::string_view db_path,
                                           const std::filesystem::path& file);

// EiBi table -> file, in the order the table yields its rows (line breaks in
// its texts written as blanks).
Status export_eibi_backup(std::string_view db_path, const std::filesystem::path& file);
// Replaces the whole schedule by the file's records, each of five fields and a
// frequency the table holds; one record that is not refuses the file, naming
// its line, the schedule as it was. So does a file without a data line: a
// restore never empties the schedule (the download's stations are not lost
// to a file whose lines could not be read).
Result<ImportCount> import_eibi_backup(std::string_view db_path, const std::filesystem::path& file);

// Number fields of the memories and EiBi backups: decimal digits (an optional
// leading '+'), in the column's range. None when the field is anything else.
std::optional<std::uint64_t> backup_frequency_field(std::string_view field);  // stored range
std::optional<std::int32_t> backup_is_data_field(std::string_view field);     // 0 or 1
std::optional<std::uint8_t> backup_filter_field(std::string_view field);      // 0 to 255
std::optional<std::uint8_t> backup_preamp_field(std::string_view field);      // 0 to 255
// One of the five mode words in any letter case: the word as stored (capitals).
std::optional<std::string_view> backup_mode_field(std::string_view field);

}  // namespace corvane
