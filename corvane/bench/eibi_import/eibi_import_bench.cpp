// Import of a 15 000-line schedule (the size of a season's file): decoding,
// parsing, and the replacement of the eibi table in one transaction, ending with
// the commit to a file on disk.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "database/database.h"
#include "database/eibi_import.h"
#include "database/eibi_import_parse.h"

namespace {

constexpr int kLines = 15'000;

std::string make_schedule() {
  std::string body =
      "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135\r\n";
  for (int i = 0; i < kLines; ++i) {
    body += fmt::format("{}.{};{:02}00-{:02}30;Mo-Fr;D;Station number {} Radio;E;Eu;;1234;\r\n",
                        2300 + (i * 7) % 24000, i % 10, i % 24, (i + 1) % 24, i);
  }
  return body;
}

struct Folder {
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    // mkdtemp fills in the X's inside t itself; path stays empty when it fails.
    if (mkdtemp(t.data())) path = t;
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, as a destructor must not let an
    // exception out.
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

void BM_EibiImport(benchmark::State& state) {
  Folder dir;
  const std::string db = dir.path + "/memories.db";
  (void)corvane::init_database(db);
  const std::string body = make_schedule();
  std::size_t stored = 0;
  for (auto _ : state) {
    // Each iteration imports the same body into the same database, so later ones meet the rows
    // left by the one before.
    const auto result = corvane::import_eibi_body(body, db);
    if (!result.committed) state.SkipWithError(result.status.c_str());
    stored = result.stored;
  }
  state.counters["stations"] = static_cast<double>(stored);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_EibiImport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EibiParseOnly(benchmark::State& state) {
  const std::string body = make_schedule();
  for (auto _ : state) {
    // Same schedule as BM_EibiImport but no database, which lets the two figures be compared to
    // see what storing costs.
    auto rows = corvane::parse_eibi_schedule(corvane::decode_schedule_body(body));
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_EibiParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
