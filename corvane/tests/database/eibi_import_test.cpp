#include "database/eibi_import.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/database.h"
#include "database/eibi_import_http.h"
#include "fixtures/file_write_faults.h"
#include "fixtures/loopback_http_server.h"
#include "fixtures/page_budget.h"
#include "fixtures/short_busy_timeout.h"

namespace corvane {
namespace {

using testing::http_reply;
using testing::HttpReply;
using testing::LoopbackHttpServer;
using testing::TempDir;

const char kSchedule[] =
    "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135\r\n"
    "3985;0800-1600;;G;Radio Caroline;E;Eu;\r\n"
    "6070.5;0000-2400;Mo-Fr;D;Channel 292;E;Eu;\r\n"
    "not a frequency;0000-2400;;D;Nobody;E;Eu\r\n"
    "9999999999999999999;0000-0100;;X;Too high to store;E;Eu\r\n"
    "11995;1100-1200;;TWN;Radio Taiwan International;F;Eu\r\n";

std::vector<EibiStation> read_table(const std::string& db_path) {
  std::vector<EibiStation> rows;
  auto db = open_database(db_path);
  if (!db) return rows;
  auto stmt =
      db->prepare("SELECT frequency, station, time, language, target FROM eibi ORDER BY id");
  if (!stmt) return rows;
  while (stmt->step() == StepResult::Row) {
    EibiStation s;
    s.frequency = static_cast<std::uint64_t>(stmt->column_int64(0).value_or(-1));
    s.station = stmt->column_text(1).value_or("?");
    s.time = stmt->column_text(2).value_or("?");
    s.language = stmt->column_text(3).value_or("?");
    s.target = stmt->column_text(4).value_or("?");
    rows.push_back(s);
  }
  return rows;
}

const EibiStation kOldRow{7'000'000, "Old station", "0000-0100", "E", "Eu"};

class EibiImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_http_once();
    ASSERT_FALSE(dir_.path().empty());
    db_path_ = dir_.file("memories.db");
    (void)init_database(db_path_);
    auto db = open_database(db_path_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("INSERT INTO eibi (frequency, station, time, language, target) "
                         "VALUES (7000000, 'Old station', '0000-0100', 'E', 'Eu')")
                    .ok());
  }

  EibiImportOptions options_for(const std::string& url) {
    EibiImportOptions o;
    o.url = url;
    o.db_path = db_path_;
    o.connect_timeout_ms = 2'000;
    o.total_timeout_ms = 10'000;
    return o;
  }

  // Runs the import thread to its end and returns every text it posted.
  std::vector<std::string> run_import(EibiImportOptions options) {
    auto [tx, rx] = make_channel<std::string>();
    auto waker = std::make_shared<CountingWaker>();
    std::thread worker(eibi_import_thread, std::move(tx), waker, std::move(options),
                       std::shared_ptr<HttpStop>{}, std::shared_ptr<std::atomic<bool>>{});
    worker.join();
    std::vector<std::string> texts;
    for (;;) {
      auto r = rx.try_recv();
      if (!r.has_value()) {
        EXPECT_TRUE(r.disconnected()) << "the thread ended without dropping its sender";
        break;
      }
      texts.push_back(*r.value);
    }
    EXPECT_EQ(waker->count.load(), texts.size()) << "one redraw request per text";
    return texts;
  }

  TempDir dir_;
  std::string db_path_;
};

TEST_F(EibiImportTest, ReplacesTheTableWithTheDownloadedSchedule) {
  std::string seen_head;
  LoopbackHttpServer server([&](const std::string& head) {
    seen_head = head;
    return http_reply(200, kSchedule);
  });
  ASSERT_TRUE(server.ok());
  const auto texts = run_import(options_for(server.url("/dx/sked-a26.csv")));
  EXPECT_EQ(texts, (std::vector<std::string>{std::string(kEibiStatusStart),
                                             std::string(kEibiStatusImporting),
                                             "Succès ! 3 stations enregistrées."}));
  EXPECT_EQ(seen_head.substr(0, 25), "GET /dx/sked-a26.csv HTTP");
  const std::vector<EibiStation> expected = {
      {3'985'000, "Radio Caroline", "0800-1600", "E", "Eu"},
      {6'070'500, "Channel 292", "0000-2400", "E", "Eu"},
      {11'995'000, "Radio Taiwan International", "1100-1200", "F", "Eu"},
  };
  EXPECT_EQ(read_table(db_path_), expected);

  // The stations reach the queries of the windows.
  const auto near = stations_near(6'070'000, db_path_);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].station, "Channel 292");
}

struct FailureCase {
  const char* name;
  std::function<HttpReply(const std::string&)> reply;
  std::vector<std::string> texts_prefix;  // texts expected, the last one compared by prefix
  long total_timeout_ms;
  std::size_t max_body_bytes;
};

TEST_F(EibiImportTest, FailuresKeepTheOldSchedule) {
  const std::string big(1u << 20, 'x');
  const std::vector<FailureCase> cases = {
      {"404",
       [](const std::string&) { return http_reply(404, "Not Found"); },
       {std::string(kEibiStatusStart), "Erreur réseau : The requested URL returned error: 404"},
       10'000,
       16u << 20},
      {"empty body",
       [](const std::string&) { return http_reply(200, ""); },
       {std::string(kEibiStatusStart), std::string(kEibiStatusImporting),
        std::string(kEibiStatusNoStation)},
       10'000,
       16u << 20},
      {"error page sent with 200",
       [](const std::string&) { return http_reply(200, "<html><body>Maintenance</body></html>"); },
       {std::string(kEibiStatusStart), std::string(kEibiStatusImporting),
        std::string(kEibiStatusNoStation)},
       10'000,
       16u << 20},
      {"only a line too high to store",
       [](const std::string&) {
         return http_reply(200, "kHz;h\n9999999999999999999;0000-0100;;X;High;E;Eu\n");
       },
       {std::string(kEibiStatusStart), std::string(kEibiStatusImporting),
        std::string(kEibiStatusNoStation)},
       10'000,
       16u << 20},
      {"stalled before the headers",
       [](const std::string&) {
         HttpReply r;
         r.stall_before = true;
         return r;
       },
       {std::string(kEibiStatusStart), "Erreur réseau : Operation timed out"},
       400,
       16u << 20},
      {"stalled in the body",
       [](const std::string&) {
         HttpReply r;
         r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n6070;0000-2400;;D;A;E;Eu\n";
         r.stall_after = true;
         return r;
       },
       {std::string(kEibiStatusStart), std::string(kEibiStatusReadError)},
       400,
       16u << 20},
      {"body larger than the cap",
       [&](const std::string&) { return http_reply(200, "6070;0000-2400;;D;A;E;Eu\n" + big); },
       {std::string(kEibiStatusStart),
        "Erreur : fichier EiBi trop volumineux (plus de 1 Mio), ancienne base conservée."},
       10'000,
       1u << 20},
      {"connection closed in the body",
       [](const std::string&) {
         HttpReply r;
         r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n6070;0000-2400;;D;A;E;Eu\n";
         return r;
       },
       {std::string(kEibiStatusStart), std::string(kEibiStatusReadError)},
       10'000,
       16u << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.reply);
    ASSERT_TRUE(server.ok());
    auto options = options_for(server.url("/dx/sked-a26.csv"));
    options.total_timeout_ms = c.total_timeout_ms;
    options.max_body_bytes = c.max_body_bytes;
    const auto texts = run_import(options);
    ASSERT_EQ(texts.size(), c.texts_prefix.size());
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_EQ(texts[i], c.texts_prefix[i]);
    EXPECT_EQ(texts.back().rfind(c.texts_prefix.back(), 0), 0u) << texts.back();
    EXPECT_EQ(read_table(db_path_), std::vector<EibiStation>{kOldRow});
  }
}

TEST_F(EibiImportTest, RefusedConnectionIsANetworkError) {
  std::string url;
  {
    LoopbackHttpServer server([](const std::string&) { return http_reply(200, kSchedule); });
    url = server.url("/dx/sked-a26.csv");
  }  // closed: nothing listens on that port any more
  const auto texts = run_import(options_for(url));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].rfind("Erreur réseau : ", 0), 0u);
  EXPECT_GT(texts[1].size(), std::string_view("Erreur réseau : ").size());
  EXPECT_EQ(read_table(db_path_), std::vector<EibiStation>{kOldRow});
}

TEST_F(EibiImportTest, DatabaseFailuresAreReported) {
  LoopbackHttpServer server([](const std::string&) { return http_reply(200, kSchedule); });
  ASSERT_TRUE(server.ok());

  // A database that cannot be opened.
  auto options = options_for(server.url("/dx/sked-a26.csv"));
  options.db_path = dir_.file("missing-folder/memories.db");
  EXPECT_EQ(run_import(options).back(),
            "Erreur : memories.db inaccessible (unable to open database file (code 14)), "
            "ancienne base conservée.");

  // Another connection holds the write lock for longer than the busy time-out:
  testing::ShortBusyTimeout short_wait;
  // the DELETE fails, the transaction is rolled back and the old rows stay.
  auto holder = open_database(db_path_);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE").ok());
  const auto texts = run_import(options_for(server.url("/dx/sked-a26.csv")));
  EXPECT_EQ(texts.back(),
            "Erreur de transaction SQLite. (database is locked (code 5)) : ancienne base "
            "conservée.");
  ASSERT_TRUE(holder->exec("ROLLBACK").ok());
  EXPECT_EQ(read_table(db_path_), std::vector<EibiStation>{kOldRow});
}

TEST(EibiImportBody, ImportRunsAgainstATableBeingRead) {
  TempDir dir;
  const std::string path = dir.file("memories.db");
  (void)init_database(path);
  // A reader in the middle of a query does not keep the import from committing
  // (write-ahead log), and sees the old rows until it ends its read.
  auto reader = open_database(path);
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader->exec("BEGIN").ok());
  auto count = reader->prepare("SELECT COUNT(*) FROM eibi");
  ASSERT_TRUE(count.ok());
  ASSERT_EQ(count->step(), StepResult::Row);
  const auto result = import_eibi_body(kSchedule, path);
  EXPECT_TRUE(result.committed);
  EXPECT_EQ(result.stored, 3u);
  count->reset();
  ASSERT_EQ(count->step(), StepResult::Row);
  EXPECT_EQ(count->column_int64(0), 0);
  *count = Statement{};
  ASSERT_TRUE(reader->exec("COMMIT").ok());
  EXPECT_EQ(read_table(path).size(), 3u);

  // A second import replaces the table rather than adding to it.
  const auto again = import_eibi_body("5000;0000-0100;;;WWV;E;NAm\n", path);
  EXPECT_EQ(again.status, "Succès ! 1 stations enregistrées.");
  EXPECT_EQ(read_table(path),
            (std::vector<EibiStation>{{5'000'000, "WWV", "0000-0100", "E", "NAm"}}));
}

TEST(EibiImportBody, Latin1ScheduleIsStoredWithItsAccents) {
  TempDir dir;
  const std::string path = dir.file("memories.db");
  (void)init_database(path);
  const auto result = import_eibi_body(
      "6070;0000-2400;;HNG;Kossuth R\xE1"
      "di\xF3;M;Eu\n9690;2000-2100;;E;R. Exterior de Espa\xF1"
      "a;F;Eu\n",
      path);
  EXPECT_TRUE(result.committed);
  EXPECT_EQ(read_table(path), (std::vector<EibiStation>{
                                  {6'070'000, "Kossuth Rádió", "0000-2400", "M", "Eu"},
                                  {9'690'000, "R. Exterior de España", "2000-2100", "F", "Eu"}}));
}

// Failures inside the transaction: the text says which step failed and the old
// schedule stays whole.
TEST_F(EibiImportTest, FailedStepsKeepTheOldSchedule) {
  // Enough stations that the commit writes far more than the file limit below lets
  // the log grow; opening the database (its 32 KiB index file) still works.
  std::string big = "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62\n";
  for (int i = 0; i < 4000; ++i) {
    big += fmt::format("{};0000-2400;;D;Station number {} of a long schedule;E;Eu\n", 3000 + i, i);
  }
  struct Case {
    const char* what;
    std::function<std::shared_ptr<void>()> fault;  // held while the import runs
    std::string_view status;
  };
  const Case cases[] = {
      {"the commit cannot be written",
       [] { return std::make_shared<testing::FileWriteFaults>(64 * 1024); },
       "Erreur lors du commit final. (disk I/O error (code 778)) : ancienne base conservée."},
      {"another connection holds the write lock",
       [this]() -> std::shared_ptr<void> {
         struct Held {
           explicit Held(const std::string& path) : holder(open_database(path)) {}
           testing::ShortBusyTimeout short_wait;
           Result<Db> holder;
         };
         auto held = std::make_shared<Held>(db_path_);
         EXPECT_TRUE(held->holder.ok() && held->holder->exec("BEGIN IMMEDIATE").ok());
         return held;
       },
       "Erreur de transaction SQLite. (database is locked (code 5)) : ancienne base conservée."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EibiStoreResult result;
    {
      auto fault = c.fault();
      result = import_eibi_body(big, db_path_);
    }
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(read_table(db_path_), std::vector<EibiStation>{kOldRow});
  }
}

// The disk fills up during the import, at its first new rows or at its last
// ones. SQLite then rolls the whole transaction back by itself, the delete of
// the old schedule included: the import must stop there and say so, not store
// the rows after it one by one beside the old schedule.
TEST_F(EibiImportTest, FullDiskEarlyOrLateKeepsTheOldScheduleWhole) {
  std::vector<EibiStation> old_rows;
  {
    auto db = open_database(db_path_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("DELETE FROM eibi").ok());
    auto insert = prepare_eibi_insert(*db);
    ASSERT_TRUE(insert.ok());
    for (int i = 0; i < 300; ++i) {
      old_rows.push_back({static_cast<std::uint64_t>(5'000'000 + i), fmt::format("Old {}", i),
                          "0000-0100", "E", "Eu"});
      ASSERT_TRUE(insert_eibi_row(*insert, old_rows.back()).ok());
    }
  }
  std::string body;
  for (int i = 0; i < 3000; ++i) {
    body += fmt::format("{};0000-2400;;D;New station number {};E;Eu\n", 3000 + i, i);
  }
  // The pages the finished import takes, measured on a copy.
  TempDir scratch;
  const std::string copy = scratch.file("memories.db");
  std::filesystem::copy_file(db_path_, copy);
  ASSERT_TRUE(import_eibi_body(body, copy).committed);
  const std::int64_t full = testing::PageBudget::pages_of(copy);
  const std::int64_t now = testing::PageBudget::pages_of(db_path_);
  ASSERT_GT(full, now + 10);

  struct Case {
    const char* what;
    std::int64_t pages;
  };
  const Case cases[] = {
      {"no room past the old schedule's pages", now},
      {"room for all but the last rows", full - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EibiStoreResult result;
    {
      testing::PageBudget budget(c.pages);
      result = import_eibi_body(body, db_path_);
    }
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(
        result.status.rfind("Erreur SQLite pendant l'importation (database or disk is full", 0), 0u)
        << result.status;
    EXPECT_EQ(read_table(db_path_), old_rows);
  }
}

// A disk with almost no room left fails the import's first write, the delete
// of the old schedule, before any row: the text still gives the database's
// reason and says that the old schedule is kept, as for a disk that fills up
// later.
TEST_F(EibiImportTest, AlmostNoRoomLeftNamesTheCauseAndKeepsTheOldSchedule) {
  std::string body;
  for (int i = 0; i < 3000; ++i) {
    body += fmt::format("{};0000-2400;;D;New station number {};E;Eu\n", 3000 + i, i);
  }
  for (const std::size_t room : {std::size_t{0}, std::size_t{4096}, std::size_t{16 * 1024}}) {
    SCOPED_TRACE(room);
    EibiStoreResult result;
    {
      // Files may not grow past what they hold now plus `room` bytes.
      const auto size = std::filesystem::file_size(db_path_);
      testing::FileWriteFaults disk_full(size + room);
      ASSERT_TRUE(disk_full.active());
      result = import_eibi_body(body, db_path_);
    }
    EXPECT_FALSE(result.committed);
    EXPECT_NE(result.status, kEibiStatusTransactionError);
    EXPECT_NE(result.status.find(" ("), std::string::npos) << result.status;
    EXPECT_TRUE(result.status.ends_with(") : ancienne base conservée.")) << result.status;
    EXPECT_EQ(read_table(db_path_), std::vector<EibiStation>{kOldRow});
  }
}

// A stop raised while the rows go in (the program quits) rolls the import back.
TEST_F(EibiImportTest, StopBeforeTheCommitKeepsTheOldSchedule) {
  HttpStop stop;
  stop.request();
  const EibiStoreResult result = import_eibi_body(kSchedule, db_path_, &stop);
  EXPECT_FALSE(result.committed);
  EXPECT_EQ(result.status, kEibiStatusStopped);
  EXPECT_EQ(read_table(db_path_), std::vector<EibiStation>{kOldRow});
}

// A stop raised in the middle of the rows (a quit while a whole season goes in,
// its write lock keeping the quit's save out) ends the import before the next
// row, not after the last one: no row is written once the stop is seen, and
// the write lock is let go at once, the old schedule whole.
TEST_F(EibiImportTest, StopInTheMiddleOfTheRowsEndsTheImportBeforeTheNextRow) {
  std::string body;
  for (int i = 0; i < 2000; ++i) {
    body += fmt::format("{};0000-2400;;D;Station number {};E;Eu\n", 3000 + i, i);
  }
  for (const std::size_t stop_after : {std::size_t{1}, std::size_t{700}, std::size_t{1999}}) {
    SCOPED_TRACE(stop_after);
    HttpStop stop;
    std::atomic<bool> lock_taken{false};
    std::size_t rows_after_stop = 0;
    const EibiStoreResult result =
        import_eibi_body(body, db_path_, &stop, &lock_taken, [&](std::size_t stored) {
          EXPECT_TRUE(lock_taken.load()) << "rows are written under the write lock";
          if (stop.requested()) ++rows_after_stop;
          if (stored == stop_after) stop.request();
        });
    EXPECT_EQ(rows_after_stop, 0u) << "rows written after the stop was raised";
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(result.status, kEibiStatusStopped);
    EXPECT_EQ(read_table(db_path_), std::vector<EibiStation>{kOldRow});
  }
}

TEST(EibiPostStatus, RedrawOnlyWhenTheTextWasDelivered) {
  auto [tx, rx] = make_channel<std::string>();
  CountingWaker waker;
  post_status(tx, &waker, "a");
  EXPECT_EQ(waker.count.load(), 1u);
  rx.close();
  post_status(tx, &waker, "b");
  EXPECT_EQ(waker.count.load(), 1u);
  post_status(tx, nullptr, "c");  // no waker: nothing to wake
}

TEST(EibiImportHandleTest, OneImportAtATimeThenIdleAgain) {
  init_http_once();
  TempDir dir;
  const std::string path = dir.file("memories.db");
  (void)init_database(path);
  std::atomic<bool> release{false};
  LoopbackHttpServer server([&](const std::string&) {
    // Held until the test has tried a second start.
    for (int i = 0; i < 500 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return http_reply(200, kSchedule);
  });
  ASSERT_TRUE(server.ok());
  EibiImportOptions options;
  options.url = server.url("/dx/sked-a26.csv");
  options.db_path = path;
  options.total_timeout_ms = 20'000;

  EibiImportHandle handle;
  EXPECT_FALSE(handle.in_progress());
  EXPECT_TRUE(handle.poll().texts.empty());
  auto waker = std::make_shared<CountingWaker>();
  ASSERT_TRUE(handle.start(waker, options));
  EXPECT_TRUE(handle.in_progress());
  EXPECT_FALSE(handle.start(waker, options));
  release = true;

  std::vector<std::string> texts;
  bool finished = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    auto p = handle.poll();
    texts.insert(texts.end(), p.texts.begin(), p.texts.end());
    finished = p.finished;
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(finished);
  EXPECT_FALSE(handle.in_progress());
  EXPECT_EQ(texts.back(), "Succès ! 3 stations enregistrées.");
  EXPECT_EQ(texts.size(), 3u);
  EXPECT_FALSE(handle.poll().finished);  // reported once
  EXPECT_EQ(read_table(path).size(), 3u);
}

// A server that sends the headers and part of the body, then nothing: the
// download would wait for the rest until its time-out.
HttpReply stalled_body() {
  HttpReply reply;
  reply.bytes = std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n") + kSchedule;
  reply.stall_after = true;
  return reply;
}

// Waits, bounded, until the server has read the import's request.
bool request_arrived(const LoopbackHttpServer& server) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.requests() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return server.requests() > 0;
}

// A stop asked in the middle of a download ends it at once, long before the
// request's time-out, and the old schedule stays.
TEST(EibiImportHandleTest, StopEndsAStalledDownloadAndKeepsTheOldSchedule) {
  init_http_once();
  TempDir dir;
  const std::string path = dir.file("memories.db");
  (void)init_database(path);
  ASSERT_TRUE(import_eibi_body(kSchedule, path).committed);
  const std::vector<EibiStation> old_rows = read_table(path);
  LoopbackHttpServer server([](const std::string&) { return stalled_body(); });
  ASSERT_TRUE(server.ok());
  EibiImportOptions options;
  options.url = server.url("/dx/sked-a26.csv");
  options.db_path = path;
  options.total_timeout_ms = 120'000;
  // A stop that only the next look at a quiet network would see takes this
  // long, far past the deadline below: the stop must wake the wait itself.
  options.network_poll_ms = 60'000;

  EibiImportHandle handle;
  ASSERT_TRUE(handle.start(std::make_shared<CountingWaker>(), options));
  ASSERT_TRUE(request_arrived(server));
  const auto asked = std::chrono::steady_clock::now();
  handle.request_stop();
  std::vector<std::string> texts;
  bool finished = false;
  // Far below the request's 120 s time-out, far above what a stop takes.
  const auto deadline = asked + std::chrono::seconds(10);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    auto p = handle.poll();
    texts.insert(texts.end(), p.texts.begin(), p.texts.end());
    finished = p.finished;
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(finished) << "the download did not see its stop";
  EXPECT_EQ(texts.back(), kEibiStatusStopped);
  EXPECT_EQ(read_table(path), old_rows);
}

// A download waiting on a stalled server, with nothing of its own due for a
// minute (its poll tick and time-outs far off), ends within moments of its stop:
// the stop wakes the wait itself rather than being seen at the next tick.
TEST(HttpGetTest, StopWakesADownloadWaitingOnAStalledServer) {
  init_http_once();
  std::optional<LoopbackHttpServer> server(std::in_place,
                                           [](const std::string&) { return stalled_body(); });
  ASSERT_TRUE(server->ok());
  HttpRequest request;
  request.url = server->url("/dx/sked-a26.csv");
  request.connect_timeout_ms = 120'000;
  request.total_timeout_ms = 120'000;
  request.poll_ms = 60'000;
  request.stop = std::make_shared<HttpStop>();
  std::mutex mu;
  std::condition_variable cv;
  std::optional<HttpResponse> response;
  std::thread download([&] {
    HttpResponse r = http_get(request);
    std::lock_guard lock(mu);
    response = std::move(r);
    cv.notify_all();
  });
  const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!request.stop->waiting_quietly() && std::chrono::steady_clock::now() < settled) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(request.stop->waiting_quietly()) << "the download never waited on the stall";
  request.stop->request();
  {
    // Far below the minute the wait would last, far above what a stop takes.
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return response.has_value(); }))
        << "the stop did not wake the download";
  }
  server.reset();  // a download still waiting ends with its connection
  download.join();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->outcome, HttpOutcome::Stopped);
}

// Dropping the handle (the program quits) stops the import and joins its
// thread: nothing of the run is left behind, not even its share of the waker.
TEST(EibiImportHandleTest, DroppedHandleStopsAndJoinsItsThread) {
  init_http_once();
  TempDir dir;
  const std::string path = dir.file("memories.db");
  (void)init_database(path);
  LoopbackHttpServer server([](const std::string&) { return stalled_body(); });
  ASSERT_TRUE(server.ok());
  EibiImportOptions options;
  options.url = server.url("/dx/sked-a26.csv");
  options.db_path = path;
  options.total_timeout_ms = 120'000;
  // Far past the owner's join bound: only a stop that wakes the download
  // lets the thread be joined rather than let go.
  options.network_poll_ms = 60'000;
  auto waker = std::make_shared<CountingWaker>();
  {
    EibiImportHandle handle;
    ASSERT_TRUE(handle.start(waker, options));
    ASSERT_TRUE(request_arrived(server));
  }
  EXPECT_EQ(waker.use_count(), 1) << "the import thread was let go instead of joined";
  EXPECT_TRUE(read_table(path).empty());
}

}  // namespace
}  // namespace corvane
