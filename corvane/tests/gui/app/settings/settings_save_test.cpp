/*
 * Checks that a save writes the settings to the database and the waterfall history to a file as
 * two separate jobs, each with its own result, so that one can fail while the other succeeds. The
 * settings go in all together or not at all. The history is first written to a file with ".tmp"
 * added to its name, then renamed over the old one. The tests provoke failures at each stage,
 * compare what is left on disk, and check how the history is cut back into rows.
 */
#include "gui/app/settings/settings_save.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "database/database.h"
#include "database/settings_table.h"
#include "database/temp_dir.h"
#include "fixtures/file_write_faults.h"
#include "fixtures/short_busy_timeout.h"

namespace corvane {
namespace {

using testing::raw_exec;
using testing::TempDir;

// Binary mode keeps the bytes as they are on every platform. A missing file also gives an empty
// string, so a test expecting an empty file has to check its existence separately.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A row of n equal bytes. Giving each row its own fill makes the order of the rows visible in the
// file: row_of(3, 7) followed by row_of(3, 9) reads 7 7 7 9 9 9.
HistoryRow row_of(std::size_t n, std::uint8_t fill) { return HistoryRow(n, fill); }

class SettingsSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { init_database(db); }
  // Declared first because the two paths below are built from it, and members are initialised in
  // order of declaration.
  TempDir dir;
  std::string db = dir.file("memories.db");
  std::filesystem::path history = dir.path() / "waterfall_history.bin";
};

TEST_F(SettingsSaveTest, WritesThePairsAndTheHistoryAndKeepsOtherKeys) {
  // One key that no SettingsRecord writes, which must survive the save, and one that the save must
  // overwrite.
  ASSERT_TRUE(save_settings_batch({{"graphics_renderer", "Gpu"}, {"af_gain", "1"}}, db).ok());
  SettingsRecord r;
  r.af_gain = 99;
  r.keyer_slots[7].label = "Balise";
  std::vector<HistoryRow> rows = {row_of(4, 1), row_of(4, 2), row_of(4, 3)};

  auto outcome = save_settings_record(db, r, rows, 4, history);
  ASSERT_TRUE(outcome.settings.ok()) << outcome.settings.error();
  ASSERT_TRUE(outcome.history.ok()) << outcome.history.error();

  SettingsMap stored = load_settings(db);
  // The extra entry is graphics_renderer.
  EXPECT_EQ(stored.size(), kSettingsPairCount + 1);
  EXPECT_EQ(stored.at("graphics_renderer"), "Gpu");
  EXPECT_EQ(stored.at("af_gain"), "99");
  EXPECT_EQ(stored.at("keyer_label_7"), "Balise");
  EXPECT_EQ(read_settings_record(stored).af_gain, 99);
  EXPECT_EQ(file_bytes(history), std::string("\1\1\1\1\2\2\2\2\3\3\3\3"));
  EXPECT_FALSE(std::filesystem::exists(history.string() + ".tmp"));

  // A second save of the same record writes the same values and the same file.
  ASSERT_TRUE(save_settings_record(db, r, rows, 4, history).settings.ok());
  EXPECT_EQ(load_settings(db), stored);
  EXPECT_EQ(file_bytes(history), std::string("\1\1\1\1\2\2\2\2\3\3\3\3"));
}

TEST_F(SettingsSaveTest, EmptyHistoryLeavesAnEmptyFile) {
  { std::ofstream(history, std::ios::binary) << "old rows"; }
  // A save without rows must still replace the old content, or rows cleared from the image would
  // return at the next reading.
  ASSERT_TRUE(save_settings_record(db, SettingsRecord{}, {}, 475, history).history.ok());
  EXPECT_TRUE(std::filesystem::exists(history));
  EXPECT_EQ(std::filesystem::file_size(history), 0u);
}

TEST_F(SettingsSaveTest, RowsOfAnotherWidthAreLeftOutSoTheFileStaysAligned) {
  // With width 3, the rows of 5 and 0 bytes are skipped. The escapes below are octal, so \11 is
  // the byte 9.
  std::vector<HistoryRow> rows = {row_of(3, 7), row_of(5, 8), row_of(3, 9), row_of(0, 1)};
  ASSERT_TRUE(write_waterfall_history(history, rows, 3).ok());
  EXPECT_EQ(file_bytes(history), std::string("\7\7\7\11\11\11"));
  auto back = read_waterfall_history(history, 3, 100);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, (std::vector<HistoryRow>{row_of(3, 7), row_of(3, 9)}));
}

TEST_F(SettingsSaveTest, FailedHistoryWriteLeavesTheOldFileWhole) {
  { std::ofstream(history, std::ios::binary) << "previous"; }
  // The temporary file cannot be created where a folder of its name stands.
  std::filesystem::create_directory(history.string() + ".tmp");
  auto outcome = save_settings_record(db, SettingsRecord{}, {row_of(2, 5)}, 2, history);
  EXPECT_TRUE(outcome.settings.ok()) << "the settings are saved all the same";
  EXPECT_FALSE(outcome.history.ok());
  EXPECT_EQ(file_bytes(history), "previous");

  // The rename cannot replace a folder: the temporary file is cleaned up.
  std::filesystem::remove(history.string() + ".tmp");
  std::filesystem::path folder = dir.path() / "history_is_a_folder";
  // The inner folder makes the target non-empty, and finding it afterwards shows that the failed
  // rename removed nothing.
  std::filesystem::create_directories(folder / "inside");
  EXPECT_FALSE(write_waterfall_history(folder, {row_of(2, 5)}, 2).ok());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
  EXPECT_FALSE(std::filesystem::exists(folder.string() + ".tmp"));
}

TEST_F(SettingsSaveTest, UnusableDatabaseStillRewritesTheHistory) {
  // SQLite can create a missing database file but not the folders leading to it, so opening fails.
  std::string missing = dir.file("no/folder/memories.db");
  auto outcome = save_settings_record(missing, SettingsRecord{}, {row_of(2, 4)}, 2, history);
  EXPECT_FALSE(outcome.settings.ok());
  EXPECT_TRUE(outcome.history.ok());
  EXPECT_EQ(file_bytes(history), std::string("\4\4"));
}

TEST_F(SettingsSaveTest, AFailingPairLeavesEveryStoredValueAsItWas) {
  SettingsRecord before;
  before.af_gain = 11;
  // This first save is needed for the trigger to work: it fires on UPDATE, so the rows must
  // already exist.
  ASSERT_TRUE(save_settings_record(db, before, {}, 475, history).settings.ok());
  SettingsMap stored = load_settings(db);
  // The refused key stands at 209 in the stored order, after af_gain and before proxy_port_name.
  // Written in that order, many values have already changed when the abort comes, and all of them
  // must be rolled back.
  raw_exec(db,
           "CREATE TRIGGER refuse BEFORE UPDATE ON settings WHEN NEW.key = 'keyer_mp3path_19' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  SettingsRecord after;
  after.af_gain = 22;
  after.proxy_port_name = "COM9";
  EXPECT_FALSE(save_settings_record(db, after, {}, 475, history).settings.ok());
  EXPECT_EQ(load_settings(db), stored);
}

TEST_F(SettingsSaveTest, BusyDatabaseGivesUpAfterItsTimeOutAndStillWritesTheHistory) {
  // Must live through the save below, which would otherwise wait the full time for the lock.
  testing::ShortBusyTimeout short_wait;
  ASSERT_TRUE(save_settings_record(db, SettingsRecord{}, {}, 475, history).settings.ok());
  SettingsMap stored = load_settings(db);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once and holds it until the ROLLBACK, so the save can
  // read the database but not write to it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM eibi;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  SettingsRecord r;
  r.af_gain = 1;
  auto outcome = save_settings_record(db, r, {row_of(2, 6)}, 2, history);
  // The lock is released before the checks, and the rollback also restores the rows deleted from
  // eibi.
  sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_FALSE(outcome.settings.ok());
  EXPECT_EQ(load_settings(db), stored);
  EXPECT_EQ(file_bytes(history), std::string("\6\6"));
}

// A disk that refuses the history's bytes: the save says so, the earlier history stays
// whole and no temporary file is left beside it.
TEST_F(SettingsSaveTest, FailedHistoryWriteKeepsTheEarlierFile) {
  ASSERT_TRUE(write_waterfall_history(history, {row_of(3, 9), row_of(3, 8)}, 3).ok());
  // Declared outside the block so the result outlives the simulated fault, which must be over
  // before the files are examined.
  Status written = ok_status();
  {
    testing::FileWriteFaults disk_full;
    ASSERT_TRUE(disk_full.active());
    written = write_waterfall_history(history, {row_of(3, 1), row_of(3, 2), row_of(3, 3)}, 3);
  }
  ASSERT_FALSE(written.ok());
  // The message has to name the file, so that the user can tell which write failed.
  EXPECT_NE(written.error().find("waterfall_history.bin"), std::string::npos) << written.error();
  EXPECT_EQ(file_bytes(history), std::string("\11\11\11\10\10\10"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "waterfall_history.bin.tmp"));
}

TEST_F(SettingsSaveTest, HistoryIsReadInWholeRowsOfTheCurrentWidth) {
  std::string bytes(1000, '\0');
  // The pattern repeats every 251 bytes, which does not divide 475, so the two rows differ: the
  // second starts with 475 - 251 = 224. A row cut at the wrong offset would be noticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  { std::ofstream(history, std::ios::binary) << bytes; }
  auto rows = read_waterfall_history(history, 475, 100);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u) << "the last 50 bytes are dropped";
  EXPECT_EQ(std::string(rows->at(1).begin(), rows->at(1).end()), bytes.substr(475, 475));
  // A file written at one width is cut at another as it stands.
  ASSERT_EQ(read_waterfall_history(history, 500, 100)->size(), 2u);
  // A width larger than the file leaves no whole row, which is an empty result and not an error. A
  // width of 0 is an error, as is a missing file.
  EXPECT_EQ(read_waterfall_history(history, 1001, 100)->size(), 0u);
  EXPECT_FALSE(read_waterfall_history(history, 0, 100).ok());
  EXPECT_FALSE(read_waterfall_history(dir.path() / "missing.bin", 475, 100).ok());
  // Only the rows the image shows are read: the newest ones, from the start.
  auto first = read_waterfall_history(history, 10, 3);
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first->size(), 3u);
  // Row 2 at width 10 covers bytes 20 to 29; the 970 bytes after it are not returned.
  EXPECT_EQ(std::string(first->at(2).begin(), first->at(2).end()), bytes.substr(20, 10));
  EXPECT_EQ(read_waterfall_history(history, 10, 0)->size(), 0u);
}

}  // namespace
}  // namespace corvane
