/*
 * Follows a memories database from its first start through later ones: tables, index and 23
 * reference memories on a fresh file, added columns on an old one, no change on a second start.
 * The reference set is stored when the memories table is empty, so it has to go in as a whole, or
 * a later start would take a partial set for the user's rows. A refusing trigger, a killed
 * process, a failing count and a full disk each try to break that first start. The last tests
 * cover missing folders, column lookup and the settings a connection gets.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "database/database.h"
#include "database/temp_dir.h"
#include "fixtures/page_budget.h"
#include "fixtures/short_busy_timeout.h"

namespace corvane {
namespace {

using testing::raw_column;
using testing::raw_exec;
using testing::TempDir;

// No SetUp creates the file: db is just a path until a test acts on it. Each test thus picks its
// own starting state, and its first init_database is a true first start unless it wrote a file
// before.
class SchemaTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string db = dir.file("memories.db");
};

TEST_F(SchemaTest, FreshFileGetsTablesIndexAndTheReferenceMemories) {
  auto list = init_database(db);
  ASSERT_EQ(list.size(), 23u);
  EXPECT_TRUE(std::filesystem::exists(db));

  // The filter leaves out SQLite's own tables, such as the one that keeps the AUTOINCREMENT
  // counters.
  EXPECT_EQ(raw_column(db,
                       "SELECT name FROM sqlite_master WHERE type IN ('table','index') AND "
                       "name NOT LIKE 'sqlite_%' ORDER BY name"),
            (std::vector<std::string>{"eibi", "idx_eibi_freq", "memories", "settings"}));
  EXPECT_EQ(raw_column(db, "SELECT name FROM pragma_table_info('memories') ORDER BY cid"),
            (std::vector<std::string>{"id", "category", "name", "frequency", "mode", "is_data",
                                      "filter", "preamp"}));
  // Write-ahead mode is recorded in the file, so this separate connection sees it too.
  EXPECT_EQ(raw_column(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});

  // Categories in byte order of their text, frequencies rising inside each.
  EXPECT_EQ(list.front().category, "⏰ SIGNAUX HORAIRES");
  EXPECT_EQ(list.front().frequency, 3330000u);
  // Notes a category each time it changes along the list. If one were split into two runs, it
  // would appear twice and the comparison would fail.
  std::vector<std::string> categories;
  for (const auto& m : list)
    if (categories.empty() || categories.back() != m.category) categories.push_back(m.category);
  // UTF-8 bytes sort as code points do, here U+23F0, U+2708, U+1F4FB, U+1F534.
  EXPECT_EQ(categories,
            (std::vector<std::string>{"⏰ SIGNAUX HORAIRES", "\u2708\uFE0F AVIATION & VOLMET",
                                      "📻 RADIODIFFUSION (SWL)", "🔴 URGENCE & SÉCURITÉ HF"}));
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].category == list[i - 1].category) {
      EXPECT_LT(list[i - 1].frequency, list[i].frequency) << list[i].name;
    }
  }

  // Every reference row arrives with its fields, filter 1 and no data mode.
  for (const ReferenceMemory& ref : reference_memories()) {
    // Found by name, since the list is sorted and the reference table keeps its own order.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const MemoryEntry& m) { return m.name == ref.name; });
    ASSERT_NE(it, list.end()) << ref.name;
    EXPECT_EQ(it->category, ref.category);
    EXPECT_EQ(it->frequency, ref.frequency);
    EXPECT_EQ(stored_mode_text(it->mode), ref.mode);
    EXPECT_EQ(it->preamp, ref.preamp);
    EXPECT_EQ(it->filter, 1);
    EXPECT_FALSE(it->is_data);
  }
  // Insertion order follows the reference table: its first row got id 1.
  EXPECT_EQ(raw_column(db, "SELECT name FROM memories WHERE id = 1"),
            std::vector<std::string>{"Détresse Marine (Fréq d'appel mondiale)"});
}

TEST_F(SchemaTest, OldFiveColumnTableGainsTheThreeColumnsAndKeepsItsRows) {
  // A table from before is_data, filter and preamp existed, with one row that has to survive the
  // change.
  raw_exec(db,
           "CREATE TABLE memories (id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL, "
           "name TEXT NOT NULL, frequency INTEGER NOT NULL, mode TEXT NOT NULL);"
           "INSERT INTO memories (category, name, frequency, mode) VALUES ('Club', 'Relais', "
           "145600000, 'FM');");
  auto list = init_database(db);
  EXPECT_EQ(raw_column(db, "SELECT name FROM pragma_table_info('memories') ORDER BY cid"),
            (std::vector<std::string>{"id", "category", "name", "frequency", "mode", "is_data",
                                      "filter", "preamp"}));
  // The single row is enough to keep the reference memories out, and it takes the defaults 0, 1
  // and 0 in the new columns.
  ASSERT_EQ(list.size(), 1u) << "a table with rows gets no reference memories";
  EXPECT_EQ(list[0].name, "Relais");
  EXPECT_EQ(list[0].mode, RadioMode::Fm);
  EXPECT_FALSE(list[0].is_data);
  EXPECT_EQ(list[0].filter, 1);
  EXPECT_EQ(list[0].preamp, 0);
}

// The 23 rows of the first start keep the second from adding the set again, which would make 46.
TEST_F(SchemaTest, SecondInitChangesNothing) {
  auto first = init_database(db);
  auto second = init_database(db);
  EXPECT_EQ(first, second);
  EXPECT_EQ(raw_column(db, "SELECT COUNT(*) FROM memories"), std::vector<std::string>{"23"});
}

// AUTOINCREMENT remembers the highest id even after its row is deleted. The first set used 1 to
// 23, so the second gets 24 to 46.
TEST_F(SchemaTest, EmptiedTableIsSeededAgainWithIdsAfterTheHighestEverUsed) {
  init_database(db);
  raw_exec(db, "DELETE FROM memories;");
  auto list = init_database(db);
  ASSERT_EQ(list.size(), 23u);
  EXPECT_EQ(raw_column(db, "SELECT MIN(id) || '-' || MAX(id) FROM memories"),
            std::vector<std::string>{"24-46"});
}

TEST_F(SchemaTest, ReferenceMemoriesAreStoredAllOrNone) {
  // The eleventh reference row is refused: none of the first ten may stay, or a
  // later start finds rows and never adds the rest.
  init_database(db);
  // The trigger lets rows in while fewer than ten are stored, so the eleventh insert is the first
  // to fail. ABORT undoes that one statement and leaves the ten before it to the surrounding
  // transaction, which must be rolled back.
  raw_exec(db,
           "DELETE FROM memories;"
           "CREATE TRIGGER refuse BEFORE INSERT ON memories WHEN (SELECT COUNT(*) FROM memories) "
           ">= 10 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_TRUE(init_database(db).empty());
  EXPECT_EQ(raw_column(db, "SELECT COUNT(*) FROM memories"), std::vector<std::string>{"0"});
  raw_exec(db, "DROP TRIGGER refuse;");
  // With the trigger gone the table is still empty, so this start stores the full set.
  EXPECT_EQ(init_database(db).size(), 23u);
}

TEST_F(SchemaTest, FirstStartKilledAtAnyMomentLeavesAllOrNoneOfTheReferenceMemories) {
  // The kill comes after attempt * 150 microseconds, from 0 up to 5850, to hit different steps of
  // the first start.
  for (int attempt = 0; attempt < 40; ++attempt) {
    SCOPED_TRACE(attempt);
    // The log and its index go too, or a new file would meet the leftovers of the last killed
    // process.
    std::filesystem::remove(db);
    std::filesystem::remove(db + "-wal");
    std::filesystem::remove(db + "-shm");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child must leave through _exit: a normal exit would run the clean-up of the test program
    // it was forked from.
    if (child == 0) {
      (void)init_database(db);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(attempt * 150));
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure it is gone, and its locks with it, before the file is read.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An early kill can come before the table exists, and the count below would then have nothing
    // to read.
    const bool has_table = raw_column(db,
                                      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                      "AND name = 'memories'") == std::vector<std::string>{"1"};
    if (has_table) {
      const std::vector<std::string> count = raw_column(db, "SELECT COUNT(*) FROM memories");
      ASSERT_EQ(count.size(), 1u);
      // 0 is allowed, because the kill may fall between making the table and committing its rows.
      EXPECT_TRUE(count[0] == "0" || count[0] == "23") << count[0] << " rows";
    }
    EXPECT_EQ(init_database(db).size(), 23u) << "the next start stores the whole set";
  }
}

TEST_F(SchemaTest, FailedCountNeverAddsTheReferenceMemories) {
  // memories is a view whose rows cannot be computed (integer overflow at run
  // time), so the count fails on its step; inserts into it land in a log table.
  raw_exec(db,
           "CREATE TABLE inserted (name TEXT);"
           "CREATE VIEW memories AS SELECT 1 AS id, 'c' AS category, 'n' AS name, 1 AS frequency, "
           "'AM' AS mode, 0 AS is_data, 1 AS filter, 0 AS preamp WHERE "
           "abs(-9223372036854775807 - 1) > 0;"
           "CREATE TRIGGER log_insert INSTEAD OF INSERT ON memories BEGIN INSERT INTO inserted "
           "VALUES (NEW.name); END;");
  // A count that fails must not be taken for 0, which would look like an empty table and start the
  // seeding. The smallest 64-bit integer has no positive counterpart, so abs() raises the error.
  EXPECT_TRUE(init_database(db).empty());
  EXPECT_EQ(raw_column(db, "SELECT COUNT(*) FROM inserted"), std::vector<std::string>{"0"});
}

TEST_F(SchemaTest, FileThatIsNotADatabaseGivesAnEmptyListAndStaysAsItWas) {
  const std::string garbage = "this is not an SQLite database at all, just text\n";
  {
    std::ofstream out(db, std::ios::binary);
    // The file needs real content, since SQLite takes an empty one for a new database.
    for (int i = 0; i < 100; ++i) out << garbage;
  }
  EXPECT_TRUE(init_database(db).empty());
  std::ifstream in(db, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += garbage;
  EXPECT_EQ(content, expected);
}

// A first start on a disk that fills up at each step of making the file: a
// list that cannot be read names the full disk, not a table the disk had no
// room to create.
TEST_F(SchemaTest, FullDiskAtTheFirstStartIsTheErrorGiven) {
  // A first start with room to spare, to learn how many pages the finished file takes.
  ASSERT_TRUE(init_and_read_memories(db).ok());
  const std::int64_t needed = testing::PageBudget::pages_of(db);
  ASSERT_GT(needed, 3);
  int failed = 0;
  // Tries each budget below that size, so the disk runs full at a different step each time.
  for (std::int64_t pages = 1; pages < needed; ++pages) {
    SCOPED_TRACE(pages);
    const std::string fresh = dir.file("first-" + std::to_string(pages) + ".db");
    // The lambda ends the budget before the result is looked at, so the limit covers nothing but
    // this one start.
    const Result<std::vector<MemoryEntry>> first = [&] {
      testing::PageBudget budget(pages);
      return init_and_read_memories(fresh);
    }();
    // A budget may still be enough for a start to succeed, and such a run has no error to check.
    // The count of failures makes sure that not all of them end here.
    if (first.ok()) continue;
    ++failed;
    // rfind with position 0 matches at the very start of the text, so the full disk has to be
    // named first.
    EXPECT_EQ(first.error().rfind("database or disk is full", 0), 0u) << first.error();
  }
  EXPECT_GT(failed, 0) << "no budget made the first start fail";
}

// SQLite can create a missing file but not the folders above it. Opening reports the error, while
// the list functions turn it into an empty list.
TEST_F(SchemaTest, FolderThatDoesNotExistGivesEmptyResults) {
  std::string missing = dir.file("no/such/folder/memories.db");
  EXPECT_FALSE(open_database(missing).ok());
  EXPECT_TRUE(init_database(missing).empty());
  EXPECT_TRUE(load_memories(missing).empty());
  EXPECT_TRUE(search_eibi("", 7100000, missing).empty());
  EXPECT_TRUE(stations_near(7100000, missing).empty());
}

// SQL itself ignores the case of column names, but this lookup does not. "station" is a column of
// eibi, so it must not be found in memories.
TEST_F(SchemaTest, ColumnExistsComparesNamesExactly) {
  init_database(db);
  auto conn = open_database(db);
  ASSERT_TRUE(conn.ok()) << conn.error();
  struct Case {
    const char* name;
    bool exists;
  };
  for (Case c : {Case{"is_data", true}, Case{"IS_DATA", false}, Case{"preamp", true},
                 Case{"preamp ", false}, Case{"", false}, Case{"station", false}}) {
    EXPECT_EQ(column_exists(*conn, c.name), c.exists) << c.name;
  }
}

// Every connection waits 5 s for another one's lock (the shortened wait of the tests
// reaches only connections opened while it holds) and writes through the log.
TEST_F(SchemaTest, ConnectionsGetTheBusyTimeOutAndTheWriteAheadLog) {
  // Tries the value as text, then as an integer, since one of these settings is a word and the
  // other a number. A failure gives "?", which equals none of the expected values.
  auto pragma = [](Db& conn, const char* name) {
    auto stmt = conn.prepare(std::string("PRAGMA ") + name);
    EXPECT_TRUE(stmt.ok());
    if (!stmt || stmt->step() != StepResult::Row) return std::string("?");
    auto text = stmt->column_text(0);
    if (text) return *text;
    auto number = stmt->column_int64(0);
    return number ? std::to_string(*number) : std::string("?");
  };
  auto normal = open_database(db);
  ASSERT_TRUE(normal.ok()) << normal.error();
  EXPECT_EQ(pragma(*normal, "busy_timeout"), std::to_string(kBusyTimeoutMs));
  // Pins the number itself, as the line above would pass with any value of the constant.
  EXPECT_EQ(kBusyTimeoutMs, 5000);
  EXPECT_EQ(pragma(*normal, "journal_mode"), "wal");
  {
    testing::ShortBusyTimeout short_wait(37);
    auto shortened = open_database(db);
    ASSERT_TRUE(shortened.ok());
    EXPECT_EQ(pragma(*shortened, "busy_timeout"), "37");
    // The connection opened earlier keeps its own time-out while the short one is in force.
    EXPECT_EQ(pragma(*normal, "busy_timeout"), "5000");
  }
  // The shortened wait ended with its scope, so a new connection is back to the usual value.
  auto after = open_database(db);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(pragma(*after, "busy_timeout"), "5000");
}

}  // namespace
}  // namespace corvane
