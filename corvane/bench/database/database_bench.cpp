// Costs of the database work that runs on the GUI thread: a full settings save
// (212 pairs and the waterfall history) and the two EiBi queries that follow
// every VFO change, against a schedule of 15 000 rows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "database/database.h"
#include "gui/app/settings/settings_save.h"

namespace corvane {
namespace {

struct BenchDir {
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

constexpr int kEibiRows = 15000;

// A schedule spread over the short-wave broadcast bands, as the download fills it.
const std::string& eibi_database() {
  static BenchDir dir;
  static const std::string path = [] {
    std::string db = (dir.path / "memories.db").string();
    init_database(db);
    auto conn = open_database(db);
    if (!conn) std::abort();
    (void)conn->exec("BEGIN");
    auto insert = conn->prepare(
        "INSERT INTO eibi (frequency, station, time, language, target) VALUES (?1, ?2, ?3, ?4, "
        "?5)");
    if (!insert) std::abort();
    std::mt19937 rng(7);
    const std::uint64_t bands[] = {3900000,  5900000,  7200000,  9400000,  11600000,
                                   13570000, 15100000, 17480000, 21450000, 25670000};
    for (int i = 0; i < kEibiRows; ++i) {
      std::uint64_t hz = bands[rng() % 10] + (rng() % 400) * 5000;
      insert->reset();
      (void)insert->bind_u64(1, hz);
      (void)insert->bind_text(2, fmt::format("{} {}", i % 3 == 0 ? "Radio" : "Voice", i));
      (void)insert->bind_text(3, "0600-0700");
      (void)insert->bind_text(4, "F");
      (void)insert->bind_text(5, "EU");
      (void)insert->step();
    }
    (void)conn->exec("COMMIT");
    return db;
  }();
  return path;
}

void BM_SaveSettings(benchmark::State& state) {
  BenchDir dir;
  std::string db = (dir.path / "memories.db").string();
  init_database(db);
  SettingsRecord record;
  std::vector<HistoryRow> history(100, HistoryRow(475, 0x40));
  for (auto _ : state) {
    auto outcome =
        save_settings_record(db, record, history, 475, dir.path / "waterfall_history.bin");
    if (!outcome.settings.ok() || !outcome.history.ok()) state.SkipWithError("save failed");
    record.af_gain = static_cast<std::uint8_t>(record.af_gain + 1);
  }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_StationsNear(benchmark::State& state) {
  const std::string& db = eibi_database();
  std::uint64_t hz = 9400000;
  std::size_t found = 0;
  for (auto _ : state) {
    found += stations_near(hz, db).size();
    hz = hz >= 11000000 ? 9400000 : hz + 5000;
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_StationsNear)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_SearchEibi(benchmark::State& state, std::string query) {
  const std::string& db = eibi_database();
  std::size_t found = 0;
  for (auto _ : state) found += search_eibi(query, 9400000, db).size();
  benchmark::DoNotOptimize(found);
}
BENCHMARK_CAPTURE(BM_SearchEibi, around_vfo, std::string(""))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_SearchEibi, khz, std::string("9500"))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_SearchEibi, name, std::string("radio 12"))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace corvane
