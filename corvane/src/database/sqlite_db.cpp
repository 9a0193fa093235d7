/*
 * Owns SQLite connections and statements and turns failed calls into error values. Db::open
 * chooses how a connection waits for locks: a fixed time-out, or the deadline of the thread's
 * innermost LockWaitBudget, which the busy handler reads from a shared LockWaitState. Budgets nest
 * per thread and pass a refusal outwards when they end. Transaction sends BEGIN, COMMIT and
 * ROLLBACK through Db::exec.
 */
#include "database/sqlite_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <utility>

#include "fmt/format.h"
#include "support/text.h"

namespace corvane {

std::string sqlite_error_text(int code, std::string_view message) {
  return fmt::format("{} (code {})", message, code);
}

namespace {
std::atomic<int> g_busy_timeout_ms{kBusyTimeoutMs};
}  // namespace

int database_busy_timeout_ms() { return g_busy_timeout_ms.load(); }
void set_database_busy_timeout_ms(int ms) { g_busy_timeout_ms.store(ms); }

// ---- LockWaitBudget

// Read by the busy handlers of the budget's connections, all on its thread.
struct LockWaitState {
  std::chrono::steady_clock::time_point deadline;
  // Set by the busy handler and not cleared again, so one refused statement marks the whole
  // budget.
  bool gave_up = false;
};

namespace {

// The innermost live budget of this thread and its state. The constructor and destructor change
// both together; Db::open reads only the state.
thread_local LockWaitBudget* t_lock_wait_budget = nullptr;
thread_local std::shared_ptr<LockWaitState> t_lock_wait_state;

// How often a waiting statement tries the lock again. Another process's file
// lock sends no news when it goes: SQLite's own busy time-out polls too.
constexpr auto kLockRetryInterval = std::chrono::milliseconds(2);

// SQLite calls this each time a lock is refused: 1 makes it try again, 0 makes the statement fail
// with the busy error.
int wait_for_lock_until_deadline(void* arg, int /*tries*/) {
  auto* state = static_cast<LockWaitState*>(arg);
  const auto now = std::chrono::steady_clock::now();
  if (now >= state->deadline) {
    state->gave_up = true;
    return 0;
  }
  // Sleeps no longer than the time left: with 1 ms to the deadline it sleeps 1 ms, not 2.
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(state->deadline - now, kLockRetryInterval));
  return 1;
}

}  // namespace

LockWaitBudget::LockWaitBudget(std::chrono::milliseconds wait)
    : state_(std::make_shared<LockWaitState>()), outer_(t_lock_wait_budget) {
  state_->deadline = std::chrono::steady_clock::now() + wait;
  // With 100 ms left on the outer budget, an inner one of 500 ms also ends after 100 ms.
  if (outer_ != nullptr) state_->deadline = std::min(state_->deadline, outer_->state_->deadline);
  t_lock_wait_budget = this;
  t_lock_wait_state = state_;
}

LockWaitBudget::~LockWaitBudget() {
  if (outer_ != nullptr && state_->gave_up) outer_->state_->gave_up = true;
  // Puts back what the constructor replaced, so budgets must end in the reverse order of their
  // creation.
  t_lock_wait_budget = outer_;
  t_lock_wait_state = outer_ != nullptr ? outer_->state_ : nullptr;
}

bool LockWaitBudget::gave_up() const { return state_->gave_up; }

// A failed open may leave no handle to ask for a message; the general text of the code stands in
// then.
static std::string connection_error(sqlite3* db, int code) {
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return sqlite_error_text(code, msg != nullptr ? msg : sqlite3_errstr(code));
}

// ---- Statement

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

static Status bind_status(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return ok_status();
  return make_error(connection_error(db, rc));
}

Status Statement::bind_int64(int index, std::int64_t value) {
  return bind_status(db_, sqlite3_bind_int64(stmt_, index, value));
}

// 9223372036854775807 fits, 9223372036854775808 does not.
bool fits_stored_integer(std::uint64_t value) {
  return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

Status Statement::bind_u64(int index, std::uint64_t value) {
  if (!fits_stored_integer(value)) {
    return make_error(fmt::format("valeur hors de la plage des entiers SQLite : {}", value));
  }
  return bind_int64(index, static_cast<std::int64_t>(value));
}

Status Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the bytes, the view may die after the call.
  return bind_status(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
}

StepResult Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return StepResult::Row;
  if (rc == SQLITE_DONE) return StepResult::Done;
  return StepResult::Error;
}

// The error is kept by the connection, not the statement, so read it before another call on the
// same connection replaces it.
std::string Statement::last_error() const {
  return connection_error(db_, sqlite3_extended_errcode(db_));
}

// sqlite3_reset repeats the error of the last step, which step() has already reported, so its
// result is dropped.
void Statement::reset() { sqlite3_reset(stmt_); }

std::optional<std::string> Statement::column_text(int column) const {
  // Checked before sqlite3_column_text, which would convert other types: a stored integer 12 gives
  // no value rather than "12".
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr) return std::string();
  std::string_view bytes(p, static_cast<std::size_t>(n));
  if (!is_valid_utf8(bytes)) return std::nullopt;
  // Copied because SQLite's buffer lasts only until the next step, reset or finalize.
  return std::string(bytes);
}

std::optional<std::int64_t> Statement::column_int64(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt_, column);
}

// ---- Db

Db::Db(Db&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), lock_wait_(std::move(other.lock_wait_)) {}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    lock_wait_ = std::move(other.lock_wait_);
  }
  return *this;
}

Db::~Db() { close(); }

void Db::close() {
  if (db_ == nullptr) return;
  // A statement that outlives its connection no longer reads the deadline.
  if (lock_wait_) sqlite3_busy_handler(db_, nullptr, nullptr);
  // close_v2 lets statements outlive the Db: SQLite frees the connection once the last of them is
  // finalized.
  sqlite3_close_v2(std::exchange(db_, nullptr));
  // Released only after the handler is removed, since SQLite holds a bare pointer to this state.
  lock_wait_.reset();
}

Result<Db> Db::open(const std::string& path, std::optional<int> busy_timeout_ms) {
  sqlite3* raw = nullptr;
  // NOMUTEX leaves out SQLite's own locking, so a connection and its statements must not be used
  // by two threads at once.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string error = connection_error(raw, rc);
    // A failed open usually still gives a handle, which must be closed, but only after its message
    // has been read.
    if (raw != nullptr) sqlite3_close_v2(raw);
    return make_error(std::move(error));
  }
  sqlite3_extended_result_codes(raw, 1);
  // An explicit time-out wins over a budget. Such a connection has no link to the budget, so its
  // lock failures do not show in gave_up().
  if (busy_timeout_ms || !t_lock_wait_state) {
    sqlite3_busy_timeout(raw, busy_timeout_ms.value_or(database_busy_timeout_ms()));
    return Db(raw);
  }
  Db db(raw);
  // The state lives as long as the connection, which may outlive the budget.
  db.lock_wait_ = t_lock_wait_state;
  // The pointer stays good when the Db is moved, because the state is on the heap and the shared
  // pointer moves along.
  sqlite3_busy_handler(raw, &wait_for_lock_until_deadline, db.lock_wait_.get());
  return db;
}

Status Db::exec(std::string_view sql) {
  auto stmt = prepare(sql);
  if (!stmt) return make_error(stmt.error());
  for (;;) {
    StepResult r = stmt->step();
    if (r == StepResult::Done) return ok_status();
    if (r == StepResult::Error) return make_error(stmt->last_error());
  }
}

Result<Statement> Db::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so the text needs no terminating zero. Only the first statement is
  // compiled; what follows it is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return make_error(connection_error(db_, rc));
  }
  // Blank text or a lone comment compiles without an error but gives no statement.
  if (stmt == nullptr) return make_error(sqlite_error_text(SQLITE_MISUSE, "empty statement"));
  return Statement(stmt, db_);
}

std::string Db::last_error() const { return connection_error(db_, sqlite3_extended_errcode(db_)); }

int Db::last_error_code() const { return sqlite3_extended_errcode(db_); }

bool Db::in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

std::int64_t Db::changes() const { return db_ != nullptr ? sqlite3_changes64(db_) : 0; }

// The low byte of an extended code is its primary code: 261 & 0xFF = 5, SQLITE_BUSY.
bool is_lock_error(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// ---- Transaction

Transaction::~Transaction() {
  // A transaction SQLite already rolled back by itself needs (and takes) no ROLLBACK.
  if (open_ && db_.in_transaction()) (void)db_.exec("ROLLBACK");
}

Status Transaction::begin() {
  Status s = db_.exec("BEGIN DEFERRED");
  // Stays false when BEGIN fails, as it does inside a transaction already open, so the destructor
  // does not roll back one that this object did not start.
  open_ = s.ok();
  return s;
}

Status Transaction::begin_immediate() {
  Status s = db_.exec("BEGIN IMMEDIATE");
  open_ = s.ok();
  return s;
}

Status Transaction::commit() {
  Status s = db_.exec("COMMIT");
  if (s.ok()) open_ = false;
  return s;
}

}  // namespace corvane
