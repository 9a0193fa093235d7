// Quitting while the program's own EiBi import writes memories.db. The import
// holds the database's write lock from the delete of the old schedule to its
// commit; here every row it inserts is made slow (a trigger that computes), so
// that it is still writing, a whole season to go, when the operator quits or
// changes a setting.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "database/database.h"
#include "database/settings_table.h"
#include "fixtures/imgui_harness.h"
#include "fixtures/loopback_http_server.h"
#include "gui/app/app_test_support.h"
#include "gui/frame/frame_loop.h"

namespace corvane {
namespace {

using testing::AppFixture;
using ::testing::HasSubstr;
using testing::http_reply;
using testing::LoopbackHttpServer;
using ::testing::Not;

void exec(const std::string& db_path, const std::string& sql) {
  auto db = open_database(db_path);
  ASSERT_TRUE(db.ok()) << db.error();
  ASSERT_TRUE(db->exec(sql).ok()) << sql << ": " << db->last_error();
}

std::vector<std::string> stations(const std::string& db_path) {
  std::vector<std::string> out;
  auto db = open_database(db_path);
  if (!db) return out;
  auto stmt = db->prepare("SELECT station FROM eibi ORDER BY id");
  if (!stmt) return out;
  while (stmt->step() == StepResult::Row) out.push_back(stmt->column_text(0).value_or("?"));
  return out;
}

// True while another connection holds the write lock: a write transaction
// cannot start without waiting.
bool write_lock_held(const std::string& db_path) {
  auto db = Db::open(db_path, 0);
  if (!db) return false;
  const Status begun = db->exec("BEGIN IMMEDIATE");
  if (begun) {
    (void)db->exec("ROLLBACK");
    return false;
  }
  return is_lock_error(db->last_error_code());
}

class QuitDuringImportTest : public AppFixture {
 protected:
  void SetUp() override {
    init_http_once();
    clock = gui_.shared_clock();
    app_.emplace(make_app());
    app().windows = host_window_commands(gui_);
    db_ = app().database_path().string();
    exec(db_,
         "INSERT INTO eibi (frequency, station, time, language, target) "
         "VALUES (7000000, 'Old station', '0000-0100', 'E', 'Eu')");
    // Each insert joins a table with itself: some milliseconds per row, so
    // the import below writes for minutes unless it is stopped.
    exec(db_, "CREATE TABLE slow (x INTEGER)");
    exec(db_,
         "INSERT INTO slow (x) SELECT value FROM (SELECT 1 AS value UNION ALL SELECT 2) a, "
         "(SELECT 1 UNION ALL SELECT 2) b, (SELECT 1 UNION ALL SELECT 2) c, "
         "(SELECT 1 UNION ALL SELECT 2) d, (SELECT 1 UNION ALL SELECT 2) e, "
         "(SELECT 1 UNION ALL SELECT 2) f, (SELECT 1 UNION ALL SELECT 2) g, "
         "(SELECT 1 UNION ALL SELECT 2) h, (SELECT 1 UNION ALL SELECT 2) i");
    exec(db_,
         "CREATE TRIGGER slow_insert AFTER INSERT ON eibi BEGIN "
         "SELECT count(*) FROM slow p, slow q; END");
    std::string schedule = "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62\n";
    for (int i = 0; i < 50'000; ++i) {
      schedule += fmt::format("{};0000-2400;;D;New station {};E;Eu\n", 3000 + i % 20000, i);
    }
    server_.emplace([schedule](const std::string&) { return http_reply(200, schedule); });
    ASSERT_TRUE(server_->ok());
  }

  App& app() { return *app_; }
  void frame() {
    gui_.frame([&](GuiContext& g) { app().update(g); });
  }
  std::string saved(const char* key) {
    const SettingsMap m = load_settings(db_);
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
  }

  // Starts the import and waits, bounded, until it writes.
  void start_import_and_wait_for_its_lock() {
    EibiImportOptions options;
    options.url = server_->url("/dx/sked-a26.csv");
    options.db_path = db_;
    ASSERT_TRUE(app().eibi_status_receiver.start(gui_.waker(), options));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!write_lock_held(db_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(write_lock_held(db_)) << "the import never took the write lock";
    ASSERT_TRUE(app().eibi_status_receiver.in_progress());
  }

  HeadlessGui gui_;
  std::optional<App> app_;
  std::string db_;
  std::optional<LoopbackHttpServer> server_;
};

// SIGTERM and the window's close both end in the main bar's close request.
TEST_F(QuitDuringImportTest, QuitStopsTheImportBeforeItsSaveAndKeepsTheSessionsSettings) {
  start_import_and_wait_for_its_lock();
  app().set_frequency(7'100'000);
  app().settings.af_gain = 77;
  gui_.state().close_requested = true;
  frame();
  EXPECT_EQ(saved("frequency"), "7100000");
  EXPECT_EQ(saved("af_gain"), "77");
  EXPECT_THAT(app().status_line, Not(HasSubstr(kStoreBusyReason)));
  EXPECT_THAT(app().status_line, Not(HasSubstr("non enregistrés")));
  EXPECT_THAT(console->lines(Stream::Err), Not(::testing::Contains(HasSubstr("non enregistrés"))));
  // Stopped and joined: rolled back, the old schedule whole.
  EXPECT_FALSE(app().eibi_status_receiver.in_progress());
  EXPECT_FALSE(write_lock_held(db_));
  EXPECT_EQ(stations(db_), std::vector<std::string>{"Old station"});
}

// A store action that meets the import's lock while the program runs gives up
// after its short wait as before, and says whose lock it was.
TEST_F(QuitDuringImportTest, StoreActionsBlockedByTheImportSaySo) {
  start_import_and_wait_for_its_lock();
  app().settings.af_gain = 77;
  save_settings(app());
  EXPECT_THAT(app().status_line, HasSubstr(kStoreBusyImportReason));
  EXPECT_THAT(app().status_line, Not(HasSubstr(kStoreBusyReason)));
  const Status stored =
      app().save_memory({0, "Cat", "Name", 7'074'000, RadioMode::Usb, false, 1, 0}, std::nullopt);
  ASSERT_FALSE(stored.ok());
  EXPECT_THAT(stored.error(), HasSubstr(kStoreBusyImportReason));
  EXPECT_THAT(stored.error(), Not(HasSubstr(kStoreBusyReason)));
  EXPECT_TRUE(app().eibi_status_receiver.in_progress()) << "the import goes on";
}

}  // namespace
}  // namespace corvane
