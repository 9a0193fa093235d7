// Writing the settings record and the waterfall history; reading the history back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "database/sqlite_db.h"
#include "gui/app/settings/settings_record.h"
#include "support/result.h"

namespace corvane {

inline constexpr std::string_view kWaterfallHistoryFile = "waterfall_history.bin";

using HistoryRow = std::vector<std::uint8_t>;

struct SaveOutcome {
  Status settings;  // the batch of every pair
  Status history;   // waterfall_history.bin
};

// Writes every pair in one transaction, then rewrites the history file (also
// when the batch failed). Callers may ignore the outcome; nothing is printed.
SaveOutcome save_settings_record(std::string_view db_path, const SettingsRecord& record,
                                 const std::vector<HistoryRow>& history, std::uint64_t width,
                                 const std::filesystem::path& history_path);

// The rows newest first, each row's bytes with nothing between them. Rows whose
// length is not `width` are left out so the file stays cut at row boundaries.
// The file is written beside the old one and renamed over it: a failure leaves
// the old file whole.
Status write_waterfall_history(const std::filesystem::path& path,
                               const std::vector<HistoryRow>& history, std::uint64_t width);

// The first `max_rows` rows of `width` bytes in file order (first row newest);
// whatever follows them, a shorter tail included, is not read. An error when the
// file is missing or unreadable or when width lies outside
// kWaterfallMinDimension..kWaterfallMaxDimension.
Result<std::vector<HistoryRow>> read_waterfall_history(const std::filesystem::path& path,
                                                       std::uint64_t width, std::uint64_t max_rows);

}  // namespace corvane
