/*
 * Checks how rows taken from a backup are written to a database and read back for export. The
 * import tests build their rows by hand, pass them to an import call with a path in a temporary
 * folder of their own, then compare the returned counts and the stored rows. Memory rows replace
 * the table, settings are upserted by key, and a memory import with nothing storable must fail
 * without touching the table.
 */
#include "database/backup_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "database/database.h"
#include "temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// This is 2^63, one past the largest signed 64-bit integer, which is the widest whole number
// SQLite stores. The addition is done unsigned because adding 1 to the signed maximum would
// overflow.
constexpr std::uint64_t kTooLarge =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;

MemoryRow memory(std::string name, std::uint64_t hz) {
  return MemoryRow{"Cat", std::move(name), hz, "usb", 7, 3, 2};
}

TEST(BackupStore, MemoryRowsReplaceTheTableAsWrittenAndSkipFrequenciesItCannotHold) {
  TempDir dir;
  const std::string db = dir.file("m.db");
  BackupRows<MemoryRow> rows;
  rows.rows = {memory("A", 7'000'000), memory("B", kTooLarge), memory("C", 14'000'000)};
  rows.skipped = 1;  // a line of the file that gave no row
  Result<ImportCount> count = import_memory_rows(rows, db);
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(count->stored, 2u);
  // The count carried in with the rows and the import's own refusal of B add up: 1 + 1 = 2.
  EXPECT_EQ(count->skipped, 2u);
  Result<std::vector<MemoryEntry>> stored = read_memories(db);
  ASSERT_TRUE(stored.ok());
  ASSERT_EQ(stored->size(), 2u) << "the reference memories were replaced";
  EXPECT_EQ((*stored)[0].name, "A");
  EXPECT_EQ((*stored)[1].name, "C");
  // The mode text and flags are stored as the file gave them; the reader maps
  // an unknown mode to AM and a flag other than 1 to false.
  EXPECT_EQ((*stored)[0].mode, RadioMode::Am);
  EXPECT_FALSE((*stored)[0].is_data);
  EXPECT_EQ((*stored)[0].filter, 3);
  EXPECT_EQ((*stored)[0].preamp, 2);
}

TEST(BackupStore, RowsThatAllFailToFitAreRefusedAndTheTableKept) {
  TempDir dir;
  const std::string db = dir.file("m.db");
  const std::vector<MemoryEntry> before = init_database(db);
  // With an empty table, the comparison below could not tell kept rows from cleared ones.
  ASSERT_FALSE(before.empty());
  struct Case {
    const char* what;
    BackupRows<MemoryRow> rows;
  };
  const std::vector<Case> cases = {
      {"no row, lines skipped", {{}, 3}},
      {"every frequency too large", {{memory("X", kTooLarge)}, 0}},
      {"no row at all (a header alone)", {{}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(import_memory_rows(c.rows, db).ok());
    EXPECT_EQ(load_memories(db), before);
  }
}

TEST(BackupStore, EibiAndSettingsRowsRoundTripThroughTheExportReads) {
  TempDir dir;
  const std::string db = dir.file("e.db");
  BackupRows<EibiStation> stations;
  stations.rows = {{6'070'000, "Channel", "0000-2400", "E", "Eu"},
                   {kTooLarge, "Trop", "0000-0100", "F", "Eu"}};
  Result<ImportCount> count = import_eibi_rows(stations, db);
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(count->stored, 1u);
  EXPECT_EQ(count->skipped, 1u);
  Result<std::vector<EibiStation>> back = export_eibi_rows(db);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, std::vector<EibiStation>{stations.rows[0]});

  BackupRows<SettingPair> settings;
  settings.rows = {{"b", "2"}, {"a", "1"}, {"b", "3"}};
  count = import_setting_rows(settings, db);
  ASSERT_TRUE(count.ok()) << count.error();
  // Counts writes, not distinct keys: b, a and b again make 3, though two pairs remain.
  EXPECT_EQ(count->stored, 3u);
  Result<std::vector<SettingPair>> pairs = export_setting_rows(db);
  ASSERT_TRUE(pairs.ok());
  // Sorting keeps the check independent of the order in which the export returns its pairs.
  std::sort(pairs->begin(), pairs->end());
  EXPECT_EQ(*pairs, (std::vector<SettingPair>{{"a", "1"}, {"b", "3"}}))
      << "upserted in file order, the later value kept";
}

TEST(BackupStore, ExportReadsReportADatabaseThatCannotBeOpened) {
  TempDir dir;
  const std::string folder = dir.path().string();  // a folder is no database
  EXPECT_FALSE(export_setting_rows(folder).ok());
  EXPECT_FALSE(export_memory_rows(folder).ok());
  EXPECT_FALSE(export_eibi_rows(folder).ok());
}

}  // namespace
}  // namespace corvane
