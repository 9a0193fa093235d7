// The EiBi schedule download: one worker thread per click of the download button
// fetches the schedule file over HTTP, reads its lines and replaces the whole
// eibi table in one transaction. Its progress texts go back to the GUI on a
// channel, each followed by a redraw request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/eibi_import_http.h"
#include "database/sqlite_db.h"
#include "support/channel.h"
#include "support/redraw_waker.h"
#include "support/worker_thread.h"

namespace corvane {

// The public EiBi schedule file (season A26).
inline constexpr std::string_view kEibiScheduleUrl = "http://www.eibispace.de/dx/sked-a26.csv";

// Progress texts, in the order a run can post them. A run posts kEibiStatusStart,
// then one of the two network errors, or kEibiStatusImporting followed by exactly
// one of the database outcomes.
inline constexpr std::string_view kEibiStatusStart = "Téléchargement de la base EiBi (A26)...";
inline constexpr std::string_view kEibiStatusNetworkError = "Erreur réseau : {}";
inline constexpr std::string_view kEibiStatusReadError =
    "Erreur lors de la lecture des données réseau.";
inline constexpr std::string_view kEibiStatusImporting = "Importation dans SQLite (Transaction)...";
inline constexpr std::string_view kEibiStatusLocked = "Erreur : memories.db verrouillé.";
// The database could not be opened at all (a folder that is gone, no room to
// create the file): {} is SQLite's error.
inline constexpr std::string_view kEibiStatusOpenFailed =
    "Erreur : memories.db inaccessible ({}), ancienne base conservée.";
inline constexpr std::string_view kEibiStatusTransactionError = "Erreur de transaction SQLite.";
// The transaction could not start, or its first write (the delete of the old
// schedule) failed: a lock held past the busy time-out, a disk too full for
// the log. {} is kEibiStatusTransactionError, {} the database's error.
inline constexpr std::string_view kEibiStatusTransactionFailed =
    "{} ({}) : ancienne base conservée.";
inline constexpr std::string_view kEibiStatusSuccess = "Succès ! {} stations enregistrées.";
inline constexpr std::string_view kEibiStatusCommitError = "Erreur lors du commit final.";
// The same failure with its cause (a full disk fails the commit, where the new
// rows are written): {} is the commit error text, {} the database's error.
inline constexpr std::string_view kEibiStatusCommitFailed = "{} ({}) : ancienne base conservée.";
// A row could not be written (a full disk, a damaged file): the whole import is
// rolled back. {} is the database's error.
inline constexpr std::string_view kEibiStatusStoreError =
    "Erreur SQLite pendant l'importation ({}) : ancienne base conservée.";
// The body grew past the cap ({}, "16 Mio"): refused before anything was stored.
inline constexpr std::string_view kEibiStatusTooLarge =
    "Erreur : fichier EiBi trop volumineux (plus de {}), ancienne base conservée.";
// The import was stopped (the program quits) before its commit.
inline constexpr std::string_view kEibiStatusStopped =
    "Importation EiBi interrompue, ancienne base conservée.";
// No line of the file gave a station (an error page, a truncated file): the old
// schedule is kept.
inline constexpr std::string_view kEibiStatusNoStation =
    "Erreur : aucune station exploitable dans le fichier EiBi, ancienne base conservée.";

struct EibiImportOptions {
  std::string url{kEibiScheduleUrl};
  std::string db_path{kDefaultDatabasePath};
  // A stalled or endless server cannot hold the thread forever.
  long connect_timeout_ms = 10'000;
  long total_timeout_ms = 120'000;
  std::size_t max_body_bytes = 16u * 1024u * 1024u;
  // Longest wait on a quiet network between two looks at libcurl's timers (a
  // stop does not wait for it: it wakes the wait).
  long network_poll_ms = 1'000;
};

// Sends one status text; when the receiver still exists, asks for a redraw so
// the GUI runs a frame soon. A vanished receiver drops the text. Never fails.
void post_status(Sender<std::string>& status, RedrawWaker* waker, std::string text);

// What storing a downloaded body gave: the status text to post and the number
// of rows stored (0 unless the transaction committed).
struct EibiStoreResult {
  bool committed = false;
  std::size_t stored = 0;
  std::string status;
};

// Decodes the body (invalid UTF-8 replaced), reads its stations and, when there
// is at least one, replaces the eibi table with them in one transaction. The
// file is read before the write lock is taken. The first failure of the
// database stops the import and rolls back (when SQLite has not already done
// so): the old schedule stays whole. So does a `stop` requested before the
// commit, seen before every row. `lock_taken` (when given) is raised as the
// import asks for memories.db's write lock, which it holds from then until it
// returns. `row_stored` (when given) is called after each row written, with the
// count so far.
EibiStoreResult import_eibi_body(std::string_view body, std::string_view db_path,
                                 const HttpStop* stop = nullptr,
                                 std::atomic<bool>* lock_taken = nullptr,
                                 const std::function<void(std::size_t)>& row_stored = {});

// Body of the import thread: download, then import_eibi_body. Posts every text on
// `status` and releases every resource (connection, HTTP handle) before it drops
// `status`, so a receiver that sees the channel disconnected knows the run is over.
// A `stop` request ends the download at once, or the import at its next row,
// with kEibiStatusStopped and the old schedule kept.
void eibi_import_thread(Sender<std::string> status, WakerPtr waker, EibiImportOptions options,
                        std::shared_ptr<HttpStop> stop = {},
                        std::shared_ptr<std::atomic<bool>> lock_taken = {});

// What a poll of a running import gave.
struct EibiImportPoll {
  std::vector<std::string> texts;  // new status texts, oldest first
  bool finished = false;           // the run ended during this poll
};

// The GUI side of the download button: holds the receiving end of the status
// channel while an import runs (the button shows a spinner then).
class EibiImportHandle {
 public:
  // Starts an import on a thread of the handle's own. False, and nothing
  // started, while one runs or when no thread could be started. The thread is
  // joined once its run is over (poll) or when the handle is dropped; dropping
  // the handle stops a running import first (it ends at once, the old schedule
  // kept).
  bool start(WakerPtr waker, EibiImportOptions options = {});

  // Asks a running import to stop, without waiting for it (an owner stopping
  // several workers raises every stop before it joins them).
  void request_stop() { thread_.request_stop(); }

  // Stops a running import and waits for its thread to end, at most `bound`:
  // stopped, it rolls back and lets go of memories.db. Its texts are dropped
  // and the handle is idle again. False when the thread had not ended by then.
  bool stop_and_join(std::chrono::milliseconds bound = kWorkerStopBound);

  bool in_progress() const { return receiver_.has_value(); }

  // The running import has taken memories.db's write lock (it holds it until
  // its commit or roll-back; a run that ended but was not polled yet counts):
  // a store action of the GUI that finds the file locked meanwhile met the
  // program's own import, not another program.
  bool holds_database() const {
    return receiver_.has_value() && lock_taken_ && lock_taken_->load(std::memory_order_acquire);
  }

  // Takes the texts posted since the last poll. Once the thread has ended and
  // every text was taken, the handle is idle again and a new import may start.
  EibiImportPoll poll();

 private:
  std::optional<Receiver<std::string>> receiver_;
  std::shared_ptr<std::atomic<bool>> lock_taken_;
  WorkerThread thread_;
};

}  // namespace corvane
