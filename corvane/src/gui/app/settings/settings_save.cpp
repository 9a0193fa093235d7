#include "gui/app/settings/settings_save.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "database/settings_table.h"
#include "fmt/format.h"

namespace corvane {

SaveOutcome save_settings_record(std::string_view db_path, const SettingsRecord& record,
                                 const std::vector<HistoryRow>& history, std::uint64_t width,
                                 const std::filesystem::path& history_path) {
  SaveOutcome outcome;
  outcome.settings = save_settings_batch(settings_record_pairs(record), db_path);
  outcome.history = write_waterfall_history(history_path, history, width);
  return outcome;
}

Status write_waterfall_history(const std::filesystem::path& path,
                               const std::vector<HistoryRow>& history, std::uint64_t width) {
  // Written beside the old file and renamed over it, so that a full disk or a
  // crash half-way never leaves a history cut inside a row.
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      return make_error(fmt::format("{} : {}", temp.string(), std::strerror(errno)));
    }
    for (const HistoryRow& row : history) {
      // A row of another width would shift every later row when read back.
      if (row.size() != width) continue;
      out.write(reinterpret_cast<const char*>(row.data()),
                static_cast<std::streamsize>(row.size()));
    }
    out.flush();
    if (!out) {
      std::string error = fmt::format("{} : {}", temp.string(), std::strerror(errno));
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return make_error(std::move(error));
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return make_error(fmt::format("{} : {}", path.string(), ec.message()));
  }
  return ok_status();
}

Result<std::vector<HistoryRow>> read_waterfall_history(const std::filesystem::path& path,
                                                       std::uint64_t width,
                                                       std::uint64_t max_rows) {
  if (width < kWaterfallMinDimension || width > kWaterfallMaxDimension) {
    return make_error(fmt::format("largeur de cascade hors limites : {}", width));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(fmt::format("{} : {}", path.string(), std::strerror(errno)));
  std::vector<HistoryRow> rows;
  HistoryRow row(width);
  // Rows past what the image shows are never drawn and the next save would drop
  // them: a huge file (or a tiny width) must not decide how much is allocated.
  while (rows.size() < max_rows) {
    in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(width));
    if (static_cast<std::uint64_t>(in.gcount()) < width) break;  // short tail dropped
    rows.push_back(row);
  }
  if (in.bad()) return make_error(fmt::format("{} : erreur de lecture", path.string()));
  return rows;
}

}  // namespace corvane
