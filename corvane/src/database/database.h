// memories.db: the one way to open it, its schema with the column migrations of
// the memories table, and the built-in reference memories.
//
// Every function takes the database path, "memories.db" in the working directory
// by default, so tests can point it at a temporary folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/memory_queries.h"
#include "database/sqlite_db.h"
#include "support/result.h"

namespace corvane {

// Opens a new connection (created when missing, 5 s busy time-out) and switches
// it to the write-ahead log; a failed switch is not reported. The error of a
// failed open carries SQLite's message and code.
Result<Db> open_database(std::string_view path = kDefaultDatabasePath);

// open_database, except that a database another connection keeps locked past
// the busy time-out is an error here. A reader would otherwise sit through the
// time-out a second time on its first statement.
// `busy_timeout_ms`: how long to wait for such a lock (the connection's usual
// busy time-out when none; 0 tries once).
Result<Db> open_database_unlocked(std::string_view path = kDefaultDatabasePath,
                                  std::optional<int> busy_timeout_ms = {});

// Creates the tables and the index when missing, adds the missing memories
// columns, stores the reference memories when the table is empty, and returns
// load_memories(). Never fails: an unusable database gives an empty list.
std::vector<MemoryEntry> init_database(std::string_view path = kDefaultDatabasePath);

// init_database, except that a database that cannot be opened, or whose
// memories cannot be read (a damaged table, a lock held past the busy
// time-out), is an error instead of an empty list.
Result<std::vector<MemoryEntry>> init_and_read_memories(
    std::string_view path = kDefaultDatabasePath);

// True when the memories table has a column of exactly this name (case counts);
// false on any failure.
bool column_exists(Db& db, std::string_view column);

// One built-in reference memory (inserted with is_data 0 and filter 1).
struct ReferenceMemory {
  std::string_view category;
  std::string_view name;
  std::uint64_t frequency;
  std::string_view mode;
  std::uint8_t preamp;
};

// The 23 reference memories in insertion order.
const std::vector<ReferenceMemory>& reference_memories();

}  // namespace corvane
