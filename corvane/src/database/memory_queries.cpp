/*
 * Reads and writes the memories and EiBi tables through short-lived connections, opened by the
 * call that needs them. The EiBi lists share one path: a frequency window or a name pattern is
 * bound to a fixed query, the rows go through map_eibi_row, and a database that cannot be opened
 * gives an empty list. The whole-table reads go through read_rows, which reports errors instead.
 * Adding or updating a memory checks the texts, writes in a transaction, reads the table back and
 * only then commits. The prepare, insert and clear functions work on a connection the caller owns,
 * within the caller's transaction.
 */
#include "database/memory_queries.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "database/database.h"
#include "fmt/format.h"
#include "support/text.h"

namespace corvane {

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// map_memory_row reads these columns by position, so a change to their order must be made there
// too.
constexpr std::string_view kSelectMemories =
    "SELECT id, category, name, frequency, mode, is_data, filter, preamp FROM memories ORDER BY "
    "category ASC, frequency ASC";
// LIMIT applies after ORDER BY: a window holding more than 50 rows keeps those with the lowest
// frequencies. The five columns here and in the other EiBi queries stand in the order map_eibi_row
// reads them.
constexpr std::string_view kSelectEibiWindow =
    "SELECT frequency, station, time, language, target FROM eibi WHERE frequency >= ?1 AND "
    "frequency <= ?2 ORDER BY frequency ASC LIMIT 50";
constexpr std::string_view kSelectEibiName =
    "SELECT frequency, station, time, language, target FROM eibi WHERE station LIKE ?1 ORDER BY "
    "frequency ASC LIMIT 50";
constexpr std::string_view kSelectEibi =
    "SELECT frequency, station, time, language, target FROM eibi";
constexpr std::string_view kInsertMemory =
    "INSERT INTO memories (category, name, frequency, mode, is_data, filter, preamp) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?6, ?7)";
// Parameters 1 to 7 carry the same fields as in the insert, so bind_memory_fields serves both; the
// id is bound separately as ?8.
constexpr std::string_view kUpdateMemory =
    "UPDATE memories SET category = ?1, name = ?2, frequency = ?3, mode = ?4, is_data = ?5, "
    "filter = ?6, preamp = ?7 WHERE id = ?8";
constexpr std::string_view kDeleteMemory = "DELETE FROM memories WHERE id = ?1";
constexpr std::string_view kInsertEibi =
    "INSERT INTO eibi (frequency, station, time, language, target) VALUES (?1, ?2, ?3, ?4, ?5)";
// The same window as kSelectEibiWindow but without a row limit.
constexpr std::string_view kSelectEibiNear =
    "SELECT frequency, station, time, language, target FROM eibi WHERE frequency >= ?1 AND "
    "frequency <= ?2 ORDER BY frequency ASC";

// The ends of a search window stop at the edges of the unsigned range instead of wrapping: 50000
// less 100000 gives 0, not a huge number that would leave the window empty.
std::uint64_t sub_floor(std::uint64_t f, std::uint64_t d) { return f < d ? 0 : f - d; }
std::uint64_t add_sat(std::uint64_t f, std::uint64_t d) {
  // The test subtracts from the maximum because f + d could already have wrapped.
  return f > kU64Max - d ? kU64Max : f + d;
}

std::optional<std::uint64_t> column_u64(const Statement& row, int column) {
  auto v = row.column_int64(column);
  // SQLite integers are signed, and a negative one would turn into a huge unsigned value. The row
  // mappers treat none as a missing frequency and drop the row.
  if (!v || *v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

std::optional<std::uint8_t> column_u8(const Statement& row, int column) {
  auto v = row.column_int64(column);
  // The range is tested before the cast, which would otherwise keep the low eight bits and turn
  // 300 into 44.
  if (!v || *v < 0 || *v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

std::optional<std::int32_t> column_i32(const Statement& row, int column) {
  auto v = row.column_int64(column);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
      *v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*v);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number: optional sign, digits with an optional point and
// fraction (at least one digit), optional exponent. Blanks, a decimal comma or
// any other character make it text (none).
std::optional<double> parse_decimal(std::string_view q) {
  std::size_t i = 0, n = q.size();
  bool negative = false;
  if (i < n && (q[i] == '+' || q[i] == '-')) negative = q[i++] == '-';
  std::size_t mantissa_start = i, digits = 0;
  while (i < n && is_digit(q[i])) ++i, ++digits;
  if (i < n && q[i] == '.') {
    ++i;
    while (i < n && is_digit(q[i])) ++i, ++digits;
  }
  // At least one digit must stand before or after the point, so "." and "+" are text. It also
  // means the body below is never empty when its first character is read.
  if (digits == 0) return std::nullopt;
  bool negative_exponent = false;
  if (i < n && (q[i] == 'e' || q[i] == 'E')) {
    ++i;
    if (i < n && (q[i] == '+' || q[i] == '-')) negative_exponent = q[i++] == '-';
    std::size_t exp_digits = 0;
    while (i < n && is_digit(q[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over makes the query text: "6070 kHz" stops at the blank and is then searched as
  // a name.
  if (i != n) return std::nullopt;
  // from_chars takes no '+' and reads the unsigned part here; the sign is ours.
  std::string_view body = q.substr(mantissa_start);
  // Built by appending: "0" + std::string(body) trips a false -Wrestrict of g++ 12 at -O3.
  std::string plain;
  plain.reserve(body.size() + 1);
  // A leading point gets a zero in front, so ".5" is read as "0.5".
  if (body.front() == '.') plain.push_back('0');
  plain.append(body);
  double v = 0;
  auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // The sign of the exponent tells which way the value left the range: "1e400" becomes infinity,
    // which khz_to_hz turns into the maximum, and "1e-400" becomes 0.
    v = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// kHz to Hz, fraction cut off, negative or NaN 0, too large the maximum.
std::uint64_t khz_to_hz(double khz) {
  double hz = khz * 1000.0;
  // This must come before the cast, since converting a NaN or a negative value of -1 or less to an
  // unsigned integer is undefined.
  if (std::isnan(hz) || hz <= 0) return 0;
  // The constant is 2^64, the first value that no longer fits. The largest double below it is 2^64
  // - 2048, so whatever passes this test can be cast.
  if (hz >= 18446744073709551616.0) return kU64Max;
  return static_cast<std::uint64_t>(hz);
}

std::vector<EibiStation> read_eibi_rows(Statement& stmt) {
  std::vector<EibiStation> out;
  // An error ends the loop just as the last row does, so rows read before it are kept. read_rows
  // differs: it gives up its rows and returns the error.
  while (stmt.step() == StepResult::Row) {
    if (auto s = map_eibi_row(stmt)) out.push_back(std::move(*s));
  }
  return out;
}

// The EiBi lists are read on the GUI thread whenever the frequency changes (a
// knob turn, a report of the radio). Under the write-ahead log a reader waits
// for nobody but a program that keeps the whole file to itself; such a lock is
// not waited for: the lists come back empty at once instead of holding the
// window for the busy time-out at each step of the query.
Result<Db> open_for_lists(std::string_view path) {
  return open_database_unlocked(path, kListBusyTimeoutMs);
}

// Both bounds belong to the window. A failure to open, prepare or bind gives an empty list, as the
// callers have no way to report an error. The statement is declared after the connection and is
// therefore destroyed before it.
std::vector<EibiStation> eibi_window(std::string_view path, std::string_view sql, std::uint64_t low,
                                     std::uint64_t high) {
  auto db = open_for_lists(path);
  if (!db) return {};
  auto stmt = db->prepare(sql);
  if (!stmt) return {};
  if (!stmt->bind_u64(1, low) || !stmt->bind_u64(2, high)) return {};
  return read_eibi_rows(*stmt);
}

// The seven stored fields of a memory, as ?1..?7 of the insert and the update.
Status bind_memory_fields(Statement& stmt, const MemoryRow& m) {
  // The braced list runs all seven binds before the loop looks at the first result; the loop then
  // returns the first failure in parameter order. The statement must not be stepped after a
  // failure, since a parameter may be unset.
  for (Status s :
       {stmt.bind_text(1, m.category), stmt.bind_text(2, m.name), stmt.bind_u64(3, m.frequency),
        stmt.bind_text(4, m.mode), stmt.bind_int64(5, m.is_data), stmt.bind_int64(6, m.filter),
        stmt.bind_int64(7, m.preamp)}) {
    if (!s) return s;
  }
  return ok_status();
}

Status run_to_end(Statement& stmt) {
  // One step is enough for an INSERT, UPDATE or DELETE without a RETURNING clause: SQLite does the
  // whole work in it and yields no rows.
  if (stmt.step() == StepResult::Error) return make_error(stmt.last_error());
  return ok_status();
}

// Reads a whole query result through a mapper that returns an optional. A row the mapper refuses
// is skipped and reading goes on, whereas an error of the database discards the rows read so far,
// so a caller never takes part of a table for the whole.
template <class Row, class Map>
Result<std::vector<Row>> read_rows(std::string_view db_path, std::string_view sql, Map map) {
  auto db = open_database(db_path);
  if (!db) return make_error(db.error());
  auto stmt = db->prepare(sql);
  if (!stmt) return make_error(stmt.error());
  std::vector<Row> out;
  for (;;) {
    const StepResult r = stmt->step();
    if (r == StepResult::Done) return out;
    if (r == StepResult::Error) return make_error(stmt->last_error());
    if (std::optional<Row> row = map(*stmt)) out.push_back(std::move(*row));
  }
}

}  // namespace

std::string_view stored_mode_text(RadioMode mode) {
  // A value outside the five modes is stored as AM, the memories' default mode.
  return mode_from_civ(mode_to_civ(mode)) ? mode_upper_name(mode) : "AM";
}

std::optional<RadioMode> parse_stored_mode(std::string_view text) {
  // Comparing with stored_mode_text keeps reading and writing in step, as the spelling is defined
  // in one place. The match is exact: "usb" gives none.
  for (RadioMode m : {RadioMode::Lsb, RadioMode::Usb, RadioMode::Am, RadioMode::Cw, RadioMode::Fm})
    if (stored_mode_text(m) == text) return m;
  return std::nullopt;
}

// Splits the columns into two groups. Without an id, category, name, frequency or mode text the
// row is refused; the remaining columns fall back to defaults, so an odd flag does not hide a
// memory.
std::optional<MemoryEntry> map_memory_row(const Statement& row) {
  auto mode_text = row.column_text(4);
  auto id = column_i32(row, 0);
  auto category = row.column_text(1);
  auto name = row.column_text(2);
  auto frequency = column_u64(row, 3);
  if (!mode_text || !id || !category || !name || !frequency) return std::nullopt;
  MemoryEntry m;
  m.id = *id;
  m.category = std::move(*category);
  m.name = std::move(*name);
  m.frequency = *frequency;
  // A mode text that is present but unknown gives AM, while a missing one has already refused the
  // row above.
  m.mode = parse_stored_mode(*mode_text).value_or(RadioMode::Am);
  auto is_data = column_i32(row, 5);
  // Just the value 1 means true; 2, a negative number or a missing value reads as false.
  m.is_data = is_data && *is_data == 1;
  // A filter outside 0 to 255, such as 300, becomes 1, and such a preamp becomes 0. These match
  // the defaults of MemoryEntry.
  m.filter = column_u8(row, 6).value_or(1);
  m.preamp = column_u8(row, 7).value_or(0);
  return m;
}

std::optional<EibiStation> map_eibi_row(const Statement& row) {
  auto frequency = column_u64(row, 0);
  auto station = row.column_text(1);
  auto time = row.column_text(2);
  auto language = row.column_text(3);
  auto target = row.column_text(4);
  // All five columns are needed, since a station has no defaults to fall back on. The check also
  // has to precede the moves below, which dereference each optional.
  if (!frequency || !station || !time || !language || !target) return std::nullopt;
  return EibiStation{*frequency, std::move(*station), std::move(*time), std::move(*language),
                     std::move(*target)};
}

Result<std::vector<MemoryEntry>> read_memories(std::string_view db_path) {
  return read_rows<MemoryEntry>(db_path, kSelectMemories, map_memory_row);
}

std::vector<MemoryEntry> load_memories(std::string_view db_path) {
  return read_memories(db_path).value_or({});
}

Result<std::vector<EibiStation>> read_eibi_table(std::string_view db_path) {
  return read_rows<EibiStation>(db_path, kSelectEibi, map_eibi_row);
}

MemoryRow stored_memory_row(const MemoryEntry& m) {
  return MemoryRow{m.category,        m.name,   m.frequency, std::string(stored_mode_text(m.mode)),
                   m.is_data ? 1 : 0, m.filter, m.preamp};
}

Result<Statement> prepare_memory_insert(Db& db) { return db.prepare(kInsertMemory); }

Status insert_memory_row(Statement& insert, const MemoryRow& row) {
  // SQLite refuses new bindings on a statement that was stepped and not reset, so this comes
  // before the binds. It also lets the statement be used again after a row that failed.
  insert.reset();
  if (Status s = bind_memory_fields(insert, row); !s) return s;
  if (insert.step() != StepResult::Done) return make_error(insert.last_error());
  return ok_status();
}

Result<Statement> prepare_eibi_insert(Db& db) { return db.prepare(kInsertEibi); }

Status clear_memories_table(Db& db) { return db.exec("DELETE FROM memories"); }

Status clear_eibi_table(Db& db) { return db.exec("DELETE FROM eibi"); }

Status insert_eibi_row(Statement& insert, const EibiStation& s) {
  insert.reset();
  // As in bind_memory_fields, all the binds run before the first failure is returned, and the
  // insert is not stepped after one.
  for (Status b : {insert.bind_u64(1, s.frequency), insert.bind_text(2, s.station),
                   insert.bind_text(3, s.time), insert.bind_text(4, s.language),
                   insert.bind_text(5, s.target)}) {
    if (!b) return b;
  }
  if (insert.step() != StepResult::Done) return make_error(insert.last_error());
  return ok_status();
}

// Picks one of three searches, and the order matters: blank first, then number, then name. Only
// the blank test trims. The number and name searches take the query as typed, so " 6070" with its
// leading blank is searched as a name.
std::vector<EibiStation> search_eibi(std::string_view query, std::uint64_t vfo_hz,
                                     std::string_view db_path) {
  if (trim(query).empty()) {
    return eibi_window(db_path, kSelectEibiWindow, sub_floor(vfo_hz, 100000),
                       add_sat(vfo_hz, 100000));
  }
  if (auto khz = parse_decimal(query)) {
    // "6070" becomes 6070000 Hz and lists 6060000 to 6080000. A negative number becomes 0 Hz and
    // lists 0 to 10000.
    std::uint64_t hz = khz_to_hz(*khz);
    return eibi_window(db_path, kSelectEibiWindow, sub_floor(hz, 10000), add_sat(hz, 10000));
  }
  auto db = open_for_lists(db_path);
  if (!db) return {};
  auto stmt = db->prepare(kSelectEibiName);
  if (!stmt) return {};
  // The percent signs are plain characters to fmt and wildcards to LIKE, so "India" also finds
  // "All India Radio". Binding the text rather than pasting it into the SQL keeps quotes in it
  // from ending the string.
  if (!stmt->bind_text(1, fmt::format("%{}%", query))) return {};
  return read_eibi_rows(*stmt);
}

std::vector<EibiStation> stations_near(std::uint64_t hz, std::string_view db_path) {
  // For 6070000 Hz this lists 6068000 to 6072000, both ends included.
  return eibi_window(db_path, kSelectEibiNear, sub_floor(hz, 2000), add_sat(hz, 2000));
}

std::vector<char32_t> name_code_points(std::string_view db_path) {
  auto db = open_database(db_path);
  if (!db) return {};
  // Only names with a character beyond ASCII come back: their length in
  // characters is less than their length in bytes. (Counting is several
  // times faster than a GLOB character class over a whole schedule.)
  constexpr std::string_view kNames[] = {
      "SELECT category FROM memories WHERE length(category) <> length(CAST(category AS BLOB))",
      "SELECT name FROM memories WHERE length(name) <> length(CAST(name AS BLOB))",
      "SELECT station FROM eibi WHERE length(station) <> length(CAST(station AS BLOB))",
  };
  // Indexed by code point and grown on demand: for U+00E9 it is resized to 234 entries. It keeps
  // the duplicate test constant in time however many names repeat a character.
  std::vector<bool> seen;
  std::vector<char32_t> out;
  for (std::string_view sql : kNames) {
    auto stmt = db->prepare(sql);
    // A query that cannot be prepared, for example because its table is missing, is passed over so
    // that the other names still count.
    if (!stmt) continue;
    while (stmt->step() == StepResult::Row) {
      const std::optional<std::string> text = stmt->column_text(0);
      if (!text) continue;
      std::size_t i = 0;
      while (i < text->size()) {
        // The loop relies on decode_utf8 moving i forward even when it returns none; otherwise an
        // ill-formed byte would keep it here forever.
        const std::optional<char32_t> cp = decode_utf8(*text, i);
        if (!cp || *cp < 0x80) continue;
        if (seen.size() <= *cp) seen.resize(static_cast<std::size_t>(*cp) + 1, false);
        if (seen[*cp]) continue;
        seen[*cp] = true;
        out.push_back(*cp);
      }
    }
  }
  // The characters were collected in the order they first appeared, so the rising order is made
  // here.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// A memory written into a table that cannot be read whole (a damaged page)
// would be stored yet never shown, and the operator told it failed: the table
// is read on the writing connection before the commit, and the write is rolled
// back when that read fails.
Status memories_read_back(Db& db) {
  auto stmt = db.prepare(kSelectMemories);
  // Starting at Error makes a failed prepare end in the error return, as the loop is then skipped.
  StepResult r = StepResult::Error;
  if (stmt) {
    // The rows are stepped over without being mapped: what counts is that SQLite can read them
    // through to Done.
    while ((r = stmt->step()) == StepResult::Row) {
    }
  }
  if (r == StepResult::Done) return ok_status();
  return make_error(fmt::format(fmt::runtime(kMemoriesUnreadableWrite),
                                stmt ? stmt->last_error() : stmt.error()));
}

}  // namespace

std::optional<std::string> memory_texts_refusal(std::string_view category, std::string_view name) {
  struct Text {
    std::string_view what;
    std::string_view too_long;
    std::string_view text;
  };
  const Text texts[] = {{"catégorie", "catégorie trop longue", category},
                        {"nom", "nom trop long", name}};
  for (const Text& t : texts) {
    // The limit counts bytes, not characters: 512 times "é" is 1024 bytes and passes, one more
    // makes 1026 and is refused. The category is checked before the name, and the first fault
    // found is the one reported.
    if (t.text.size() > kMemoryTextMaxBytes) {
      return fmt::format("{} ({} octets, {} au plus)", t.too_long, t.text.size(),
                         kMemoryTextMaxBytes);
    }
    if (t.text.find('\0') != std::string_view::npos) {
      return fmt::format("{} : caractère nul (\\0) refusé", t.what);
    }
  }
  return std::nullopt;
}

// The texts are checked before the database is opened, so a refusal touches no file. Each return
// before the commit leaves the transaction uncommitted, and the memory is then not stored. The
// read-back runs inside the transaction on the same connection, which is why it sees the new row.
Status add_memory(const MemoryEntry& memory, std::string_view db_path) {
  if (auto refused = memory_texts_refusal(memory.category, memory.name)) {
    return make_error(std::move(*refused));
  }
  auto db = open_database(db_path);
  if (!db) return make_error(db.error());
  Transaction tx(*db);
  if (auto s = tx.begin(); !s) return s;
  {
    auto stmt = prepare_memory_insert(*db);
    if (!stmt) return make_error(stmt.error());
    // This block ends the life of the insert statement before the table is read back and the
    // transaction committed.
    if (auto s = bind_memory_fields(*stmt, stored_memory_row(memory)); !s) return s;
    if (auto s = run_to_end(*stmt); !s) return s;
  }
  if (auto s = memories_read_back(*db); !s) return s;
  return tx.commit();
}

// Follows the steps of add_memory, with the id as an eighth parameter and a check that a row was
// hit. SQLite counts rows matched by an UPDATE even when their values stay the same, so saving an
// unchanged memory is no error.
Status update_memory(const MemoryEntry& memory, std::string_view db_path) {
  if (auto refused = memory_texts_refusal(memory.category, memory.name)) {
    return make_error(std::move(*refused));
  }
  auto db = open_database(db_path);
  if (!db) return make_error(db.error());
  Transaction tx(*db);
  if (auto s = tx.begin(); !s) return s;
  {
    auto stmt = db->prepare(kUpdateMemory);
    if (!stmt) return make_error(stmt.error());
    if (auto s = bind_memory_fields(*stmt, stored_memory_row(memory)); !s) return s;
    if (auto s = stmt->bind_int64(8, memory.id); !s) return s;
    if (auto s = run_to_end(*stmt); !s) return s;
  }
  // Another program (or another window of this one) deleted it meanwhile.
  if (db->changes() == 0) return make_error(fmt::format(fmt::runtime(kNoSuchMemory), memory.id));
  if (auto s = memories_read_back(*db); !s) return s;
  return tx.commit();
}

// Runs as a single statement without a transaction of its own, so SQLite commits it by itself. The
// table is not read back here, unlike in the two writes above. A count of zero changes tells that
// no row had the id, which SQLite itself does not treat as an error.
Status delete_memory(std::int32_t id, std::string_view db_path) {
  auto db = open_database(db_path);
  if (!db) return make_error(db.error());
  auto stmt = db->prepare(kDeleteMemory);
  if (!stmt) return make_error(stmt.error());
  if (auto s = stmt->bind_int64(1, id); !s) return s;
  if (auto s = run_to_end(*stmt); !s) return s;
  if (db->changes() == 0) return make_error(fmt::format(fmt::runtime(kNoSuchMemory), id));
  return ok_status();
}

}  // namespace corvane
