/*
 * Checks how settings go into and come out of a SQLite file, by saving batches of key and value
 * pairs and loading them back as a map. The fixture gives each test its own initialised database
 * in a temporary folder. Where the map cannot show enough, such as storage type, row count or
 * another writer's lock, the tests go to the file over a separate raw connection. The later tests
 * cover failure: a batch is stored whole or leaves the old values as they were.
 */
#include "database/settings_table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "database/database.h"
#include "database/temp_dir.h"
#include "fixtures/short_busy_timeout.h"

namespace corvane {
namespace {

using testing::raw_column;
using testing::raw_exec;
using testing::TempDir;

class SettingsTableTest : public ::testing::Test {
 protected:
  void SetUp() override { init_database(db); }
  TempDir dir;
  // Must stay declared after dir: members are initialised in declaration order, and this one calls
  // dir.file().
  std::string db = dir.file("memories.db");
};

TEST_F(SettingsTableTest, EmptyBatchSucceeds) {
  auto s = save_settings_batch({}, db);
  EXPECT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(load_settings(db).empty());
}

TEST_F(SettingsTableTest, UpsertKeepsOneRowPerKeyWithTheLastValue) {
  ASSERT_TRUE(save_settings_batch({{"frequency", "7100000"}, {"mode", "CW"}}, db).ok());
  ASSERT_TRUE(save_settings_batch({{"frequency", "3650000"}}, db).ok());
  EXPECT_EQ(load_settings(db), (SettingsMap{{"frequency", "3650000"}, {"mode", "CW"}}));
  EXPECT_EQ(raw_column(db, "SELECT COUNT(*) FROM settings WHERE key = 'frequency'"),
            std::vector<std::string>{"1"});
}

TEST_F(SettingsTableTest, EmptyValueIsStoredAsEmptyText) {
  ASSERT_TRUE(save_settings_batch({{"proxy_port_name", ""}}, db).ok());
  // A NULL could also read back as an empty string, so the storage type is asked of SQLite itself.
  EXPECT_EQ(raw_column(db, "SELECT typeof(value) FROM settings"), std::vector<std::string>{"text"});
  EXPECT_EQ(load_settings(db).at("proxy_port_name"), "");
}

TEST_F(SettingsTableTest, TextsAreKeptByteForByte) {
  SettingsMap want = {{"keyer_label_0", "Appel général 📻 ; \"CQ\""},
                      {"network_client_ip", " 10.0.0.1 "},
                      {"active_language", "ru"}};
  std::vector<SettingPair> pairs(want.begin(), want.end());
  ASSERT_TRUE(save_settings_batch(pairs, db).ok());
  EXPECT_EQ(load_settings(db), want);
}

TEST_F(SettingsTableTest, RowsThatAreNotTwoValidTextsAreLeftOut) {
  // Blobs keep their type in a TEXT column, as key or as value. C3 opens a two-byte UTF-8 sequence
  // that 28 cannot continue, so that key is text but not valid text.
  raw_exec(db,
           "INSERT INTO settings (key, value) VALUES ('good', 'yes'), ('blob', X'0102'),"
           " (X'6B6579', 'blob key'), ('bad utf8', CAST(X'C328' AS TEXT)), ('number', 5);");
  // A number in a TEXT column is stored as text, so it reads back.
  EXPECT_EQ(load_settings(db), (SettingsMap{{"good", "yes"}, {"number", "5"}}));
}

TEST_F(SettingsTableTest, MissingTableGivesAnEmptyMapAndASaveError) {
  std::string bare = dir.file("bare.db");
  raw_exec(bare, "CREATE TABLE other (x);");
  EXPECT_TRUE(load_settings(bare).empty());
  EXPECT_FALSE(save_settings_batch({{"a", "1"}}, bare).ok());
}

TEST_F(SettingsTableTest, AFailingPairRollsBackTheWholeBatch) {
  ASSERT_TRUE(save_settings_batch({{"af_gain", "60"}, {"rf_gain", "255"}}, db).ok());
  raw_exec(db,
           "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'refused' BEGIN "
           "SELECT RAISE(ABORT, 'key refused'); END;");
  // The refused pair is third. RAISE(ABORT) undoes only its own statement, so af_gain = 10 and
  // new_key would remain if the save did not roll back the pairs before it.
  auto s = save_settings_batch(
      {{"af_gain", "10"}, {"new_key", "x"}, {"refused", "1"}, {"rf_gain", "20"}}, db);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("key refused"), std::string::npos) << s.error();
  EXPECT_EQ(load_settings(db), (SettingsMap{{"af_gain", "60"}, {"rf_gain", "255"}}));
  // The connection let go of everything: a later batch goes through.
  EXPECT_TRUE(save_settings_batch({{"af_gain", "11"}}, db).ok());
  EXPECT_EQ(load_settings(db).at("af_gain"), "11");
}

TEST_F(SettingsTableTest, BusyDatabaseFailsAfterTheTimeOutAndKeepsTheOldValues) {
  testing::ShortBusyTimeout short_wait;
  ASSERT_TRUE(save_settings_batch({{"af_gain", "60"}}, db).ok());
  // Another connection holds the write lock for the whole save.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once and keeps it until the ROLLBACK below, so the
  // save cannot get in between.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO settings VALUES ('lock', '1');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto s = save_settings_batch({{"af_gain", "10"}, {"rf_gain", "20"}}, db);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("locked"), std::string::npos) << s.error();
  // Readers are not blocked by the writer and see the last committed state.
  EXPECT_EQ(load_settings(db), (SettingsMap{{"af_gain", "60"}}));
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // With the lock gone, neither the other connection's 'lock' row nor a late write of the failed
  // batch may show up.
  EXPECT_EQ(load_settings(db), (SettingsMap{{"af_gain", "60"}}));
}

}  // namespace
}  // namespace corvane
