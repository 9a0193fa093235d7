// memories.db damaged under the program (one page of the memories table
// overwritten, as a failing disk or a crash can leave it): the memories are
// said to be unreadable, on the status line and on standard error, never shown
// as an empty list; and a memory written into that table is no success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>

#include "app_test_support.h"
#include "database/database.h"
#include "fixtures/keyed_text_matchers.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class DamagedStoreTest : public AppFixture {
 protected:
  std::string db() const { return (dir.path() / "memories.db").string(); }

  // Memories over several pages, then the leftmost leaf page of the table
  // overwritten: reading the list fails, while a new row still finds room in
  // the rightmost page.
  void damage_memories_table() {
    ASSERT_EQ(init_database(db()).size(), reference_memories().size());
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(add_memory({0, "Cat", "Memory " + std::to_string(i), 7'000'000u + i,
                              RadioMode::Usb, false, 1, 0},
                             db())
                      .ok());
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM "
                                 "dbstat WHERE name = 'memories' AND pagetype = 'leaf' "
                                 "ORDER BY path LIMIT 1",
                                 -1, &stmt, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::int64_t page = sqlite3_column_int64(stmt, 0);
    const std::int64_t size = sqlite3_column_int64(stmt, 1);
    sqlite3_finalize(stmt);
    // The last connection to close folds the write-ahead log into the file.
    ASSERT_EQ(sqlite3_close(raw), SQLITE_OK);
    ASSERT_FALSE(std::filesystem::exists(db() + "-wal"));
    std::fstream file(db(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * size);
    const std::string garbage(static_cast<std::size_t>(size), '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(file.good());
  }
};

TEST_F(DamagedStoreTest, UnreadableMemoriesAreToldAndAWriteIntoThemFails) {
  damage_memories_table();
  App app = make_app();
  ASSERT_TRUE(app.settings_read) << "the settings table is whole";
  ASSERT_TRUE(app.memories_error.has_value());
  EXPECT_THAT(*app.memories_error, HasSubstr("malformed"));
  EXPECT_THAT(app.status_line, IsKeyed(kMemoriesUnreadKey));
  EXPECT_EQ(console->count_containing("mémoires de memories.db illisibles"), 1u);
  ASSERT_EQ(console->lines(Stream::Err).size(), 1u) << "on standard error";

  struct Case {
    const char* what;
    std::function<Status(App&)> write;
  };
  const Case cases[] = {
      {"a new memory",
       [](App& a) {
         return a.save_memory({0, "Cat", "New", 14'000'000, RadioMode::Usb, false, 1, 0},
                              std::nullopt);
       }},
      {"a delete", [](App& a) { return a.remove_memory(30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.status_line = "avant";
    const Status written = c.write(app);
    EXPECT_FALSE(written.ok());
    EXPECT_THAT(app.status_line, IsKeyed(kMemoriesUnreadKey));
    EXPECT_TRUE(app.memories_error.has_value());
  }
  EXPECT_EQ(console->lines(Stream::Err).size(), 1u) << "the same error said once";
}

}  // namespace
}  // namespace corvane::testing
