// Thin RAII wrapper over the SQLite C API: one connection (Db) and its prepared
// statements (Statement). Every database operation of the program opens its own
// connection, works on it and lets it close when the Db goes out of scope.
//
// Errors are values: the text of a failure is SQLite's message followed by its
// extended result code, e.g. "database is locked (code 5)".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

struct LockWaitState;

// Error text of a failed SQLite call: "<message> (code <extended code>)".
std::string sqlite_error_text(int code, std::string_view message);

// What one step of a statement gave.
enum class StepResult { Row, Done, Error };

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, ...).
  Status bind_int64(int index, std::int64_t value);
  // Refuses values above the signed 64-bit range: SQLite stores integers signed,
  // and a silent wrap would turn a huge frequency into a negative one.
  Status bind_u64(int index, std::uint64_t value);
  Status bind_text(int index, std::string_view text);

  StepResult step();
  // Text of the error of the last failed step or bind.
  std::string last_error() const;
  // Back to the start, bindings kept (they are rebound before the next step).
  void reset();

  // Column readers of the current row (columns numbered from 0).
  // The value only when its storage class is TEXT and its bytes are valid UTF-8.
  std::optional<std::string> column_text(int column) const;
  // The value only when its storage class is INTEGER.
  std::optional<std::int64_t> column_int64(int column) const;

  bool valid() const { return stmt_ != nullptr; }

 private:
  friend class Db;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

class Db {
 public:
  Db() = default;
  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Opens (creating when missing) read-write, URI names allowed, no-mutex mode,
  // extended result codes, a 5000 ms busy time-out. No pragma is run here:
  // open_database (database/database.h) adds the write-ahead-log switch.
  // `busy_timeout_ms` replaces database_busy_timeout_ms() for this connection.
  // Without it, a LockWaitBudget alive on this thread replaces the busy
  // time-out: the connection waits no later than the budget's deadline.
  static Result<Db> open(const std::string& path, std::optional<int> busy_timeout_ms = {});

  // Runs one statement (prepare, step to its end, finalize).
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  // Text and extended result code of the connection's last error.
  std::string last_error() const;
  int last_error_code() const;
  // True while an explicit transaction is open. SQLite ends a transaction by
  // itself on some failures (a full disk, an I/O error), after which every
  // statement would run in autocommit: writers check this after a failure.
  bool in_transaction() const;
  // Rows the last INSERT, UPDATE or DELETE of this connection changed.
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  void close();
  sqlite3* db_ = nullptr;
  // The deadline the busy handler reads, while the connection has one.
  std::shared_ptr<LockWaitState> lock_wait_;
};

// An open transaction of a connection that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db) : db_(db) {}
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // BEGIN DEFERRED: the write lock is taken by the first write, which waits out
  // the busy time-out while another connection holds it.
  Status begin();
  // BEGIN IMMEDIATE: the write lock is taken here.
  Status begin_immediate();
  // A failed COMMIT may leave the transaction open; it is rolled back on leaving.
  Status commit();

 private:
  Db& db_;
  bool open_ = false;
};

// True when bind_u64 takes the value (SQLite stores integers signed).
bool fits_stored_integer(std::uint64_t value);

// True for SQLite's "busy" and "locked" results (extended codes included):
// another connection holds a lock this one needs.
bool is_lock_error(int code);

// The program's database file, in the working directory.
inline constexpr std::string_view kDefaultDatabasePath = "memories.db";

// The busy time-out every connection gets, in milliseconds: how long a statement
// that meets another connection's lock retries before it fails with the busy error.
inline constexpr int kBusyTimeoutMs = 5000;

// The busy time-out given to connections opened from now on (kBusyTimeoutMs unless
// changed). Only tests change it, so that a lock held on purpose fails a statement in
// milliseconds; the program never does.
int database_busy_timeout_ms();
void set_database_busy_timeout_ms(int ms);

// One wait, shared by every connection opened on this thread while the budget
// lives, for locks that other connections hold: all their statements together
// wait until `wait` after its creation, and then fail with the busy error at
// once, instead of waiting the busy time-out each. The GUI thread runs its
// store actions under one, so that another program keeping memories.db locked
// holds a frame for one short wait at most. A budget made while another lives
// on the same thread keeps the earlier deadline of the two.
class LockWaitBudget {
 public:
  explicit LockWaitBudget(std::chrono::milliseconds wait);
  ~LockWaitBudget();
  LockWaitBudget(const LockWaitBudget&) = delete;
  LockWaitBudget& operator=(const LockWaitBudget&) = delete;

  // A statement of one of these connections (or of an inner budget's) gave up
  // on a lock: the failure of the operation is another connection's lock.
  bool gave_up() const;

 private:
  std::shared_ptr<LockWaitState> state_;
  LockWaitBudget* outer_;
};

}  // namespace corvane
