// The two records read from memories.db and the queries that fill the lists of
// the windows: the memories, the EiBi search and the stations near the VFO.
// Plus the single-row writes of the memories table used by the memory form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/radio_messages.h"
#include "database/sqlite_db.h"
#include "support/result.h"

namespace corvane {

class Statement;

struct MemoryEntry {
  std::int32_t id = 0;
  std::string category;
  std::string name;
  std::uint64_t frequency = 0;
  RadioMode mode = RadioMode::Am;
  bool is_data = false;
  std::uint8_t filter = 1;
  std::uint8_t preamp = 0;

  friend bool operator==(const MemoryEntry&, const MemoryEntry&) = default;
};

struct EibiStation {
  std::uint64_t frequency = 0;
  std::string station;
  std::string time;  // "HHMM-HHMM" in UTC
  std::string language;
  std::string target;

  friend bool operator==(const EibiStation&, const EibiStation&) = default;
};

// The stored mode text: "LSB", "USB", "AM", "CW", "FM".
std::string_view stored_mode_text(RadioMode mode);
// Exact upper-case names only; anything else is none.
std::optional<RadioMode> parse_stored_mode(std::string_view text);

// A row of the memories table as it is written: the mode as its stored text and
// the flags as integers, whatever their value (a backup file may hold any).
struct MemoryRow {
  std::string category;
  std::string name;
  std::uint64_t frequency = 0;
  std::string mode;
  std::int64_t is_data = 0;
  std::int64_t filter = 1;
  std::int64_t preamp = 0;
};

// The row a memory is stored as (its id aside).
MemoryRow stored_memory_row(const MemoryEntry& memory);

// Every memory, by category (byte order) then frequency; rows that do not map
// are left out. The error of a database that cannot be opened or read.
Result<std::vector<MemoryEntry>> read_memories(std::string_view db_path = kDefaultDatabasePath);
// read_memories, where an unusable database gives an empty list.
std::vector<MemoryEntry> load_memories(std::string_view db_path = kDefaultDatabasePath);

// Every row of the eibi table in the order the table yields them; rows that do
// not map are left out.
Result<std::vector<EibiStation>> read_eibi_table(std::string_view db_path = kDefaultDatabasePath);

// The inserts of one row, for writers that store many rows in one transaction
// of their own: prepare once, then one call per row (the statement is reset and
// bound again each time). A frequency past the signed 64-bit range is an error.
Result<Statement> prepare_memory_insert(Db& db);
Status insert_memory_row(Statement& insert, const MemoryRow& row);
Result<Statement> prepare_eibi_insert(Db& db);
// Empty a whole table, inside a writer's transaction.
Status clear_memories_table(Db& db);
Status clear_eibi_table(Db& db);
Status insert_eibi_row(Statement& insert, const EibiStation& station);

// How long the EiBi list queries wait for a lock another program holds on the
// whole file: not at all (see search_eibi).
inline constexpr int kListBusyTimeoutMs = 0;

// At most 50 stations ordered by frequency: a blank query lists those within
// 100 kHz of the VFO, a decimal number is a frequency in kHz (+-10 kHz), any
// other text is part of a station name (LIKE "%q%"). A database that cannot be
// read gives an empty list, at once when another program keeps it locked.
std::vector<EibiStation> search_eibi(std::string_view query, std::uint64_t vfo_hz,
                                     std::string_view db_path = kDefaultDatabasePath);

// Every station within 2000 Hz of the frequency, ordered by frequency.
std::vector<EibiStation> stations_near(std::uint64_t hz,
                                       std::string_view db_path = kDefaultDatabasePath);

// The distinct characters beyond ASCII of the names the windows show (memory
// categories and names, EiBi station names), in rising order: what the fonts
// must be able to draw. Never fails: an unusable database gives an empty list.
std::vector<char32_t> name_code_points(std::string_view db_path = kDefaultDatabasePath);

// Row mappers of the two queries above (columns in their SELECT order).
std::optional<MemoryEntry> map_memory_row(const Statement& row);
std::optional<EibiStation> map_eibi_row(const Statement& row);

// Error of an update or delete whose id no row has (any more); {} is the id.
inline constexpr std::string_view kNoSuchMemory =
    "aucune mémoire n° {} dans memories.db (supprimée entre-temps ?)";

// Error of a memory added or changed in a memories table that, once written,
// could not be read whole (a damaged table): the write was rolled back. {} is
// the read's error.
inline constexpr std::string_view kMemoriesUnreadableWrite =
    "table des mémoires illisible ({}), écriture annulée";

// The longest category or name a memory takes, in bytes of UTF-8: far more
// than a name shown on one row needs, and little enough that the memory's
// record in a memories backup (both texts quoted, every quote doubled) stays
// well within what a restore reads, so every stored memory comes back.
inline constexpr std::size_t kMemoryTextMaxBytes = 1024;

// Why a category or name cannot be stored (longer than kMemoryTextMaxBytes,
// or holding a NUL byte, which every text shown or printed would end at);
// none when both can.
std::optional<std::string> memory_texts_refusal(std::string_view category, std::string_view name);

// The memory form's writes. The id of `memory` is ignored by add_memory and
// addresses the row for update_memory. A frequency above the signed 64-bit range
// is refused with an error and nothing is stored, and so are texts that
// memory_texts_refusal refuses. An update or delete that
// finds no row of that id is an error (kNoSuchMemory). add_memory and
// update_memory store the memory only when the whole table still reads with it
// (kMemoriesUnreadableWrite).
Status add_memory(const MemoryEntry& memory, std::string_view db_path = kDefaultDatabasePath);
Status update_memory(const MemoryEntry& memory, std::string_view db_path = kDefaultDatabasePath);
Status delete_memory(std::int32_t id, std::string_view db_path = kDefaultDatabasePath);

}  // namespace corvane
