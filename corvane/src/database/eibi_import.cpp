#include "database/eibi_import.h"

#include <fmt/format.h>

#include <utility>

#include "database/database.h"
#include "database/eibi_import_http.h"
#include "database/eibi_import_parse.h"

namespace corvane {

namespace {

EibiStoreResult failed(std::string_view text) { return {false, 0, std::string(text)}; }

// Steps a statement to its end; false on any failure.
bool run(Db& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return false;
  StepResult r;
  while ((r = stmt->step()) == StepResult::Row) {
  }
  return r == StepResult::Done;
}

// A failed COMMIT, or a failed statement, may have ended the transaction already.
void rollback_if_open(Db& db) {
  if (db.in_transaction()) (void)run(db, "ROLLBACK");
}

// "16 Mio" for whole mebibytes, else "1024 octets".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} Mio", bytes / kMiB);
  return fmt::format("{} octets", bytes);
}

std::string network_error(const std::string& detail) {
  return fmt::format(fmt::runtime(kEibiStatusNetworkError), detail);
}

}  // namespace

void post_status(Sender<std::string>& status, RedrawWaker* waker, std::string text) {
  if (status.send(std::move(text)) && waker != nullptr) waker->request_redraw();
}

EibiStoreResult import_eibi_body(std::string_view body, std::string_view db_path,
                                 const HttpStop* stop, std::atomic<bool>* lock_taken,
                                 const std::function<void(std::size_t)>& row_stored) {
  const auto stopped = [stop] { return stop != nullptr && stop->requested(); };
  const std::vector<EibiStation> stations = parse_eibi_schedule(decode_schedule_body(body));
  if (stations.empty()) return failed(kEibiStatusNoStation);
  if (stopped()) return failed(kEibiStatusStopped);

  auto opened = open_database(db_path);
  if (!opened) return failed(fmt::format(fmt::runtime(kEibiStatusOpenFailed), opened.error()));
  Db& db = *opened;
  // Every failure says why and that the old schedule stays: with a disk that
  // has almost no room left it is the first write, the delete, that fails.
  const auto transaction_failed = [](std::string_view cause) {
    return failed(fmt::format(fmt::runtime(kEibiStatusTransactionFailed),
                              kEibiStatusTransactionError, cause));
  };
  if (!run(db, "BEGIN DEFERRED")) return transaction_failed(db.last_error());

  // From here the write lock is held (taken by the DELETE) until COMMIT or ROLLBACK.
  auto insert = prepare_eibi_insert(db);
  if (!insert) {
    rollback_if_open(db);
    return transaction_failed(insert.error());
  }
  if (lock_taken != nullptr) lock_taken->store(true, std::memory_order_release);
  if (Status cleared = clear_eibi_table(db); !cleared) {
    insert = Statement{};
    rollback_if_open(db);
    return transaction_failed(cleared.error());
  }
  std::size_t stored = 0;
  for (const EibiStation& s : stations) {
    if (stopped()) {
      insert = Statement{};
      rollback_if_open(db);
      return failed(kEibiStatusStopped);
    }
    // A frequency past the signed 64-bit range is a line the table cannot hold:
    // left out, the others still make the new schedule.
    if (!fits_stored_integer(s.frequency)) continue;
    // Any other failure is the database's (a full disk, an I/O error), and SQLite
    // may already have rolled the whole transaction back, the delete included:
    // going on would store the rest row by row beside the old schedule.
    if (Status inserted = insert_eibi_row(*insert, s); !inserted) {
      insert = Statement{};
      rollback_if_open(db);
      return failed(fmt::format(fmt::runtime(kEibiStatusStoreError), inserted.error()));
    }
    ++stored;
    if (row_stored) row_stored(stored);
  }
  insert = Statement{};  // a pending statement would keep the commit from finishing

  if (stored == 0) {
    rollback_if_open(db);
    return failed(kEibiStatusNoStation);
  }
  if (stopped()) {
    rollback_if_open(db);
    return failed(kEibiStatusStopped);
  }
  if (!run(db, "COMMIT")) {
    const std::string cause = db.last_error();
    rollback_if_open(db);
    return failed(
        fmt::format(fmt::runtime(kEibiStatusCommitFailed), kEibiStatusCommitError, cause));
  }
  return {true, stored, fmt::format(fmt::runtime(kEibiStatusSuccess), stored)};
}

void eibi_import_thread(Sender<std::string> status, WakerPtr waker, EibiImportOptions options,
                        std::shared_ptr<HttpStop> stop,
                        std::shared_ptr<std::atomic<bool>> lock_taken) {
  RedrawWaker* w = waker.get();
  post_status(status, w, std::string(kEibiStatusStart));

  // Everything that holds a resource lives in this block, so it is released
  // before the last text goes out and the sender is dropped.
  std::string last;
  {
    HttpRequest request;
    request.url = options.url;
    request.connect_timeout_ms = options.connect_timeout_ms;
    request.total_timeout_ms = options.total_timeout_ms;
    request.max_body_bytes = options.max_body_bytes;
    request.poll_ms = options.network_poll_ms;
    request.stop = stop;
    HttpResponse response = http_get(request);
    if (response.outcome == HttpOutcome::Stopped) {
      last = std::string(kEibiStatusStopped);
    } else if (response.outcome == HttpOutcome::RequestFailed) {
      last = network_error(response.error);
    } else if (response.outcome == HttpOutcome::TooLarge) {
      last = fmt::format(fmt::runtime(kEibiStatusTooLarge), size_text(options.max_body_bytes));
    } else if (response.outcome == HttpOutcome::BodyFailed) {
      last = std::string(kEibiStatusReadError);
    } else {
      post_status(status, w, std::string(kEibiStatusImporting));
      last = import_eibi_body(response.body, options.db_path, stop.get(), lock_taken.get()).status;
    }
  }
  post_status(status, w, std::move(last));
}

bool EibiImportHandle::start(WakerPtr waker, EibiImportOptions options) {
  if (receiver_) return false;
  auto [tx, rx] = make_channel<std::string>();
  auto stop = std::make_shared<HttpStop>();
  auto lock_taken = std::make_shared<std::atomic<bool>>(false);
  auto started = WorkerThread::start(
      make_stop_flag(),
      [tx = std::move(tx), waker = std::move(waker), options = std::move(options), stop,
       lock_taken]() mutable {
        eibi_import_thread(std::move(tx), std::move(waker), std::move(options), std::move(stop),
                           std::move(lock_taken));
      },
      [stop] { stop->request(); });
  if (!started.ok()) return false;
  thread_ = std::move(started.value());
  receiver_.emplace(std::move(rx));
  lock_taken_ = std::move(lock_taken);
  return true;
}

bool EibiImportHandle::stop_and_join(std::chrono::milliseconds bound) {
  if (!thread_.started()) {
    receiver_.reset();
    return true;
  }
  thread_.request_stop();
  if (!thread_.join_for(bound)) return false;
  receiver_.reset();
  return true;
}

EibiImportPoll EibiImportHandle::poll() {
  EibiImportPoll out;
  if (!receiver_) return out;
  for (;;) {
    auto r = receiver_->try_recv();
    if (r.has_value()) {
      out.texts.push_back(std::move(*r.value));
      continue;
    }
    if (r.disconnected()) {
      receiver_.reset();
      out.finished = true;
      // The run dropped its sender as its last act: its thread is ending.
      (void)thread_.join_for(kWorkerStopBound);
    }
    return out;
  }
}

}  // namespace corvane
