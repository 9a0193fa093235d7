/*
 * Runs the memory and EiBi station queries against a real SQLite file in a temporary folder. Rows
 * mostly go in by raw SQL, so the tests can store types and values that do not fit the program's
 * own fields, then compare what loading and searching make of them. Memory writes are checked by
 * reading the table back, since a refused write must also leave nothing behind. Two tests disturb
 * the file itself: a held lock must give empty lists without a wait, and an overwritten page must
 * make a write fail as a whole.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "database/database.h"
#include "database/temp_dir.h"
#include "fixtures/held_database_lock.h"
#include "fixtures/short_busy_timeout.h"

namespace corvane {
namespace {

using testing::raw_column;
using testing::raw_exec;
using testing::TempDir;

class QueriesTest : public ::testing::Test {
 protected:
  // A fresh file is seeded with reference memories. They are deleted here so that a test sees just
  // the rows it adds and can expect an empty list before its first write.
  void SetUp() override {
    init_database(db);
    raw_exec(db, "DELETE FROM memories;");
  }

  // The station is pasted between single quotes, so a name passed here must hold none. The other
  // columns are fixed because the searches go by frequency or name.
  void add_eibi(std::uint64_t hz, const std::string& station) {
    raw_exec(db, fmt::format("INSERT INTO eibi (frequency, station, time, language, target) "
                             "VALUES ({}, '{}', '0000-2400', 'F', 'EU');",
                             hz, station));
  }

  // Keeps the order of the list, so a comparison with the result also checks how a query sorts.
  static std::vector<std::uint64_t> freqs(const std::vector<EibiStation>& list) {
    std::vector<std::uint64_t> out;
    for (const auto& s : list) out.push_back(s.frequency);
    return out;
  }

  // Must stay above db, whose initialiser calls dir.file: members are initialised in the order
  // they are declared.
  TempDir dir;
  std::string db = dir.file("memories.db");
};

// A bad value is handled in one of two ways. In mode, is_data, filter or preamp it falls back to a
// default and the row stays; in name or frequency it drops the row. A dropped row must not end the
// load, which is why a good row follows the three bad ones.
TEST_F(QueriesTest, MemoryRowsMapByTheirColumnRules) {
  raw_exec(db,
           "INSERT INTO memories (category, name, frequency, mode, is_data, filter, preamp) VALUES"
           " ('A', 'upper', 100, 'USB', 1, 2, 1),"
           " ('A', 'lower', 200, 'usb', 0, 1, 0),"
           " ('A', 'empty mode', 300, '', 0, 1, 0),"
           " ('A', 'null filter', 400, 'CW', 2, NULL, NULL),"
           " ('A', 'filter 7', 500, 'LSB', 'x', 7, 255),"
           " ('A', 'filter 300', 600, 'FM', 0, 300, -1),"
           " ('A', 'negative', -5, 'AM', 0, 1, 0),"
           " ('A', X'6E616D65', 700, 'AM', 0, 1, 0),"
           " ('A', 'real freq', 7.5, 'AM', 0, 1, 0),"
           " ('B', 'after the bad rows', 50, 'AM', 0, 1, 0);");
  auto list = load_memories(db);
  struct Want {
    std::string name;
    RadioMode mode;
    bool is_data;
    int filter;
    int preamp;
  };
  // Seven of the ten rows remain. Mode text is matched by case, so 'usb' becomes AM like the empty
  // text. Of the is_data values 1, 0, 2 and 'x', just 1 reads as true. Filter 7 and preamp 255 are
  // kept, while NULL, filter 300 and preamp -1 give filter 1 and preamp 0. The B row comes last
  // although its 50 Hz is the lowest, as the category sorts before the frequency.
  std::vector<Want> want = {
      {"upper", RadioMode::Usb, true, 2, 1},
      {"lower", RadioMode::Am, false, 1, 0},
      {"empty mode", RadioMode::Am, false, 1, 0},
      {"null filter", RadioMode::Cw, false, 1, 0},
      {"filter 7", RadioMode::Lsb, false, 7, 255},
      {"filter 300", RadioMode::Fm, false, 1, 0},
      {"after the bad rows", RadioMode::Am, false, 1, 0},
  };
  // Has to stop the test on a mismatch, or the loop below could index past the end of list.
  ASSERT_EQ(list.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(list[i].name, want[i].name);
    EXPECT_EQ(list[i].mode, want[i].mode);
    EXPECT_EQ(list[i].is_data, want[i].is_data);
    EXPECT_EQ(list[i].filter, want[i].filter);
    EXPECT_EQ(list[i].preamp, want[i].preamp);
  }
}

// Frequencies are unsigned 64-bit in the program but signed in SQLite. Cast without a check, the
// largest unsigned value would be stored as -1.
TEST_F(QueriesTest, MemoryWritesRefuseFrequenciesBeyondTheSignedRange) {
  MemoryEntry m{0,     "Cat", "Huge", std::numeric_limits<std::uint64_t>::max(), RadioMode::Usb,
                false, 1,     0};
  EXPECT_FALSE(add_memory(m, db).ok());
  // 2^63, the first value that no longer fits a signed 64-bit column.
  m.frequency = 9223372036854775808ull;
  EXPECT_FALSE(add_memory(m, db).ok());
  EXPECT_TRUE(load_memories(db).empty()) << "nothing stored, not even a negative frequency";

  // 2^63 - 1, the largest value that fits, must pass and come back unchanged.
  m.frequency = 9223372036854775807ull;
  ASSERT_TRUE(add_memory(m, db).ok());
  auto list = load_memories(db);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].frequency, 9223372036854775807ull);

  // The copy carries the id the database gave the row, which update_memory needs to find it.
  MemoryEntry changed = list[0];
  changed.frequency = 9223372036854775808ull;
  EXPECT_FALSE(update_memory(changed, db).ok());
  // The same entry is accepted once its frequency fits, so the refusal above came from the
  // frequency alone.
  changed.frequency = 7100000;
  changed.mode = RadioMode::Cw;
  changed.is_data = true;
  ASSERT_TRUE(update_memory(changed, db).ok());
  EXPECT_EQ(load_memories(db), std::vector<MemoryEntry>{changed});
  // Looks at the raw column, because load_memories would show the mode without telling how its
  // text is spelled. It has to be upper case, since loading tells 'usb' from 'USB'.
  EXPECT_EQ(raw_column(db, "SELECT mode FROM memories"), std::vector<std::string>{"CW"});

  ASSERT_TRUE(delete_memory(changed.id, db).ok());
  EXPECT_TRUE(load_memories(db).empty());
}

// Another program, or another window, deleted the memory meanwhile: the write
// finds no row and says so rather than report a change that never happened.
TEST_F(QueriesTest, UpdateOrDeleteOfAnIdNoRowHasIsAnError) {
  ASSERT_TRUE(add_memory({0, "Cat", "Kept", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  const std::vector<MemoryEntry> before = load_memories(db);
  ASSERT_EQ(before.size(), 1u);
  MemoryEntry gone = before[0];
  // The table holds one row, so the next id up belongs to none.
  gone.id += 1;
  gone.name = "Changed";
  struct Case {
    const char* what;
    Status status;
  };
  // Both calls run while this array is built, the update first. The loop then just looks at their
  // results.
  const Case cases[] = {
      {"update", update_memory(gone, db)},
      {"delete", delete_memory(gone.id, db)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.status.ok());
    EXPECT_EQ(c.status.error(), fmt::format(fmt::runtime(kNoSuchMemory), gone.id));
  }
  // The row that does exist must not have been touched by either call.
  EXPECT_EQ(load_memories(db), before);
}

// A query that reads as a number is taken as kHz and finds stations up to 10 kHz away, both ends
// included. A blank query takes a wider window around the VFO. Other text is looked for inside the
// station names, ignoring the case of ASCII letters.
TEST_F(QueriesTest, SearchChoosesWindowNumberOrNameByTheQueryText) {
  // The pairs 7089999/7090000 and 7110000/7110001 lie on either side of the window of "7100", and
  // 9510000/9510001 do the same for "9500".
  for (std::uint64_t hz : {0ull, 5000ull, 10000ull, 10001ull, 7089999ull, 7090000ull, 7100000ull,
                           7110000ull, 7110001ull, 9490000ull, 9510000ull, 9510001ull})
    add_eibi(hz, fmt::format("St {}", hz));
  // These names differ in case, accent and a final blank, and lie far from the numeric windows
  // tried below. "radio" must miss "Rádio Gama", since á is not a. With the twelve "St" rows, the
  // five names here that are not empty make the 17 that "_" finds.
  add_eibi(6000000, "Radio Alpha");
  add_eibi(6000100, "RADIO BETA");
  add_eibi(6000200, "radiola");
  add_eibi(6000300, "Rádio Gama");
  add_eibi(6000400, "Voice 7100 ");
  add_eibi(6000500, "");

  struct Case {
    std::string query;
    std::uint64_t vfo;
    std::vector<std::uint64_t> want;
  };
  // The VFO is 1 wherever it should not matter, so a search that wrongly used it would return the
  // stations near 0 Hz. "9.5" gives 9500 Hz, whose window would start at -500 and is cut at 0.
  // "-5" counts as 0 Hz and so ends at 10000, leaving out 10001.
  std::vector<Case> cases = {
      {"7100", 1, {7090000, 7100000, 7110000}},
      {"9500", 1, {9490000, 9510000}},
      {"9.5", 1, {0, 5000, 10000, 10001}},  // 9.5 kHz is 9500 Hz
      {"9490.0005", 1, {9490000}},          // the fraction of a hertz is cut off
      {"-5", 7100000, {0, 5000, 10000}},
      {"+7.1e3", 1, {7090000, 7100000, 7110000}},
      {"7100 ", 1, {6000400}},  // a blank makes it a name; the pattern keeps the blank
      {"   ", 7100000, {7089999, 7090000, 7100000, 7110000, 7110001}},
      {"", 100000, {0, 5000, 10000, 10001}},
      {"radio", 1, {6000000, 6000100, 6000200}},
      {"RADIO B", 1, {6000100}},
      {"7,1", 1, {}},   // a decimal comma is text, and no name holds it
      {"1e30", 1, {}},  // bounds beyond the signed range cannot be bound
  };
  for (const auto& c : cases) {
    EXPECT_EQ(freqs(search_eibi(c.query, c.vfo, db)), c.want) << "query '" << c.query << "'";
  }
  // "_" matches any one character: every station with a non-empty name.
  EXPECT_EQ(search_eibi("_", 1, db).size(), 17u);
  // The window around a VFO near the top of the range saturates instead of wrapping.
  EXPECT_TRUE(search_eibi("", std::numeric_limits<std::uint64_t>::max(), db).empty());
}

TEST_F(QueriesTest, SearchReturnsTheFiftyLowestFrequencies) {
  // One transaction for all 80 inserts, which spares a commit for each row.
  std::string sql = "BEGIN;";
  // The highest frequency goes in first, so insertion order cannot pass for sorted order. The 50th
  // lowest is 6000000 + 49 * 5 = 6000245.
  for (int i = 0; i < 80; ++i)
    sql += fmt::format(
        "INSERT INTO eibi (frequency, station, time, language, target) VALUES ({}, 'Radio {}', "
        "'0000-2400', 'E', 'Eu');",
        6000000 + (79 - i) * 5, i);
  raw_exec(db, sql + "COMMIT;");
  // One query for each kind of search: VFO window, name and number. All 80 rows match each of
  // them, so it is the limit that cuts the list.
  for (std::string q : {"", "radio", "6000"}) {
    auto list = search_eibi(q, 6000000, db);
    ASSERT_EQ(list.size(), 50u) << q;
    EXPECT_EQ(list.front().frequency, 6000000u);
    EXPECT_EQ(list.back().frequency, 6000245u);
  }
}

// The window includes both ends: around 7000000 it runs from 6998000 to 7002000. Around 1000 its
// lower end stops at 0 instead of wrapping.
TEST_F(QueriesTest, StationsNearLookTwoKilohertzEachSideWithoutLimit) {
  for (std::uint64_t hz : {0ull, 3000ull, 3001ull, 6998000ull, 6997999ull, 7002000ull, 7002001ull})
    add_eibi(hz, "S");
  // Sixty rows are more than the fifty a search returns. With the two at the window's ends they
  // make 62.
  for (int i = 0; i < 60; ++i) add_eibi(7000000 + i, "Many");
  EXPECT_EQ(freqs(stations_near(1000, db)), (std::vector<std::uint64_t>{0, 3000}));
  auto near = stations_near(7000000, db);
  EXPECT_EQ(near.size(), 62u);
  EXPECT_EQ(near.front().frequency, 6998000u);
  EXPECT_EQ(near.back().frequency, 7002000u);
  EXPECT_TRUE(stations_near(std::numeric_limits<std::uint64_t>::max(), db).empty());
}

// The EiBi lists are read on the GUI thread at every change of frequency: a
// lock held by another program must not hold the window for the busy time-out.
TEST_F(QueriesTest, EibiListsDoNotWaitForAProgramThatKeepsTheFileLocked) {
  add_eibi(7'000'000, "Near");
  // Covers each kind of search and the list of near stations, since each one has to give up on a
  // lock by itself.
  const auto all_lists = [this] {
    return std::vector<std::size_t>{
        search_eibi("", 7'000'000, db).size(), search_eibi("7000", 0, db).size(),
        search_eibi("Nea", 0, db).size(), stations_near(7'000'000, db).size()};
  };
  // Shows that all four find the station while the file is free, so the zeros further down come
  // from the lock.
  ASSERT_EQ(all_lists(), (std::vector<std::size_t>{1, 1, 1, 1}));

  // The update sets each station to itself, so the rows are the same once the lock is gone.
  testing::HeldDatabaseLock lock(db, "UPDATE eibi SET station = station;");
  std::vector<std::size_t> locked;
  {
    // Were the queries to wait for the lock, they would wait this long.
    testing::ShortBusyTimeout long_wait(600'000);
    // Runs on another thread so that this one can stop waiting. The time-out of 600 s is ten times
    // the 60 s allowed below, so a query that waits for the lock cannot end in time by itself.
    auto attempt = std::async(std::launch::async, all_lists);
    const bool returned = attempt.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the EiBi lists waited for the lock";
    if (!returned) lock.release();  // lets the waiting queries end
    // get() blocks until the thread ends. Without the release above, a failing run would hang here
    // for the whole time-out.
    locked = attempt.get();
  }
  EXPECT_EQ(locked, (std::vector<std::size_t>{0, 0, 0, 0}));
  lock.release();
  // The empty lists must not outlast the lock: the next read finds the station again.
  EXPECT_EQ(all_lists(), (std::vector<std::size_t>{1, 1, 1, 1}));
}

TEST_F(QueriesTest, NameCodePointsAreTheCharactersBeyondAsciiOfEveryShownName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> memories;  // category, name
    std::vector<std::string> stations;
    std::vector<char32_t> want;
  };
  // A character used in several names is expected once: 東 is in a memory name and in a station, 国
  // twice in one station.
  const std::vector<Case> cases = {
      {"plain ASCII", {{"HF", "Beacon"}}, {"Radio France"}, {}},
      {"nothing stored", {}, {}, {}},
      {"a station name, each character once, in order",
       {},
       {"CRI 中国国际广播电台"},
       {0x4E2D, 0x53F0, 0x56FD, 0x5E7F, 0x64AD, 0x7535, 0x9645}},
      {"categories and names too, shared characters once",
       {{"📻 Radiodiffusion Télé", "NHK 東京"}},
       {"東京ラジオ", "KBS 한국"},
       {0xE9, 0x30B8, 0x30AA, 0x30E9, 0x4EAC, 0x6771, 0xAD6D, 0xD55C, 0x1F4FB}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both tables are emptied, so no characters of the case before are left over.
    raw_exec(db, "DELETE FROM memories; DELETE FROM eibi;");
    for (const auto& [category, name] : c.memories) {
      raw_exec(db, fmt::format("INSERT INTO memories (category, name, frequency, mode, is_data, "
                               "filter, preamp) VALUES ('{}', '{}', 6000000, 'AM', 0, 1, 0);",
                               category, name));
    }
    for (std::size_t i = 0; i < c.stations.size(); ++i) add_eibi(6000000 + i, c.stations[i]);
    // The result comes in ascending order, while the cases may list their characters as they
    // appear in the names.
    std::vector<char32_t> want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(name_code_points(db), want);
  }
}

TEST_F(QueriesTest, NameCodePointsSkipUnreadableNamesAndMissingFiles) {
  raw_exec(db, "DELETE FROM memories;");
  // A name stored as bytes and one that is not UTF-8 show nowhere.
  raw_exec(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES"
           " (1, X'E4B8AD', '0000-2400', 'C', 'AS'), (2, CAST(X'FF41' AS TEXT), '', '', ''),"
           " (3, 'Ж', '', '', '');");
  // Just the third row counts: 0x416 is its Ж.
  EXPECT_EQ(name_code_points(db), std::vector<char32_t>{0x416});
  // A database that cannot be opened gives an empty list, not an error the caller must handle.
  EXPECT_TRUE(name_code_points(dir.file("no-such-folder/memories.db")).empty());
}

// One unreadable column drops the whole row, even when the station name is good, as in 'Bad time'.
// The good row at the end shows that the search goes on after the bad ones.
TEST_F(QueriesTest, EibiRowsWithUnreadableColumnsAreLeftOut) {
  raw_exec(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES"
           " (7000000, 'Good', '0600-0700', 'F', 'EU'),"
           " (7000100, 'Bad time', X'30363030', 'F', 'EU'),"
           " (-1, 'Negative', '0600-0700', 'F', 'EU'),"
           " (7000200, X'FFFE', '0600-0700', 'F', 'EU'),"
           " (7000300, CAST(X'C328' AS TEXT), '0600-0700', 'F', 'EU'),"
           " (7000400, 'Also good', '2300-0100', 'E', 'NAm');");
  auto list = search_eibi("", 7000000, db);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (EibiStation{7000000, "Good", "0600-0700", "F", "EU"}));
  EXPECT_EQ(list[1], (EibiStation{7000400, "Also good", "2300-0100", "E", "NAm"}));
}

// Every byte of a file, as text ("" when it does not exist).
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One leaf page of the memories table overwritten, as a failing disk can leave
// it: the whole list no longer reads, while a new row still finds room in the
// table's last page. An add or a change is then not written at all, and says
// why, rather than stored where no list will ever show it.
TEST_F(QueriesTest, WriteIntoADamagedTableIsRolledBackAndSaysWhy) {
  // Enough rows to spread the table over several leaf pages, so that the page damaged below is not
  // the one holding the last row.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(add_memory({0, "Cat", fmt::format("Memory {}", i), 7'000'000u + i, RadioMode::Usb,
                            false, 1, 0},
                           db)
                    .ok());
  }
  // dbstat lists the pages of each table. The first leaf by path holds the lowest ids, and its
  // number and the page size come back as one text to be split.
  const std::vector<std::string> page =
      raw_column(db,
                 "SELECT pageno || ' ' || (SELECT page_size FROM pragma_page_size) FROM dbstat "
                 "WHERE name = 'memories' AND pagetype = 'leaf' ORDER BY path LIMIT 1");
  ASSERT_EQ(page.size(), 1u);
  std::int64_t number = 0;
  std::int64_t size = 0;
  ASSERT_EQ(std::sscanf(page[0].c_str(), "%ld %ld", &number, &size), 2);
  // Pages still in the log would be read in place of those in the file and hide the damage.
  ASSERT_FALSE(std::filesystem::exists(db + "-wal")) << "every connection closed";
  {
    std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite counts pages from 1, so page 3 of 4096 bytes starts at 2 * 4096 = 8192.
    file.seekp((number - 1) * size);
    const std::string garbage(static_cast<std::size_t>(size), '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(file.good());
  }
  // Makes sure the damage is noticed at all, or the refusals below would prove nothing.
  ASSERT_FALSE(read_memories(db).ok());

  // The last memory lies in the table's last page, which still reads alone.
  const std::vector<std::string> last = raw_column(db, "SELECT MAX(id) FROM memories");
  ASSERT_EQ(last.size(), 1u);
  // The row itself can still be reached, so this has to fail because the table as a whole no
  // longer reads.
  const Status updated = update_memory(
      {std::stoi(last[0]), "Cat", "Changed in damage", 7'000'299, RadioMode::Usb, false, 1, 0}, db);
  ASSERT_FALSE(updated.ok());
  EXPECT_NE(updated.error().find("table des mémoires illisible"), std::string::npos)
      << updated.error();

  const Status added =
      add_memory({0, "Cat", "Added into damage", 14'000'000, RadioMode::Usb, false, 1, 0}, db);
  ASSERT_FALSE(added.ok());
  // The message must carry SQLite's own reason in brackets as well as the program's text.
  EXPECT_NE(added.error().find("table des mémoires illisible (database disk image is malformed"),
            std::string::npos)
      << added.error();
  EXPECT_NE(added.error().find("écriture annulée"), std::string::npos) << added.error();
  // In write-ahead mode a change goes to the log before the main file, so both are searched for
  // the raw bytes of the names.
  for (const std::string name : {"Added into damage", "Changed in damage"}) {
    EXPECT_EQ(file_bytes(db).find(name), std::string::npos) << name << " reached the file";
    EXPECT_EQ(file_bytes(db + "-wal").find(name), std::string::npos) << name << " reached the log";
  }
}

}  // namespace
}  // namespace corvane
