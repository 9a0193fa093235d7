// The stored settings when memories.db cannot be read at start-up (a folder in
// its place, a corrupt file, a lock held by another program, a read-only
// folder): the program runs on defaults, says so, and writes nothing over the
// user's settings or history; a later save reads them again. And a save that
// fails says so once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include "app_test_support.h"
#include "database/database.h"
#include "database/settings_table.h"
#include "fixtures/held_database_lock.h"
#include "fixtures/keyed_text_matchers.h"
#include "fixtures/short_busy_timeout.h"
#include "gui/app/settings/settings_save.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The operator's own settings and waterfall in `folder`, as a previous run left them.
void store_user_settings(const std::filesystem::path& folder) {
  const std::string db = (folder / "memories.db").string();
  init_database(db);
  ASSERT_TRUE(save_settings_batch({{"frequency", "7100000"},
                                   {"frequency_a", "7100000"},
                                   {"selected_theme", "Light"},
                                   {"vfo_window_x", "321"},
                                   {"vfo_window_width", "600"},
                                   {"vfo_window_height", "700"}},
                                  db)
                  .ok());
  write_bytes(folder / "waterfall_history.bin", std::string(2 * 475, '\x42'));
}

class StoredSettingsTest : public AppFixture {
 protected:
  std::string db() const { return (dir.path() / "memories.db").string(); }
  std::filesystem::path history() const { return dir.path() / "waterfall_history.bin"; }
};

TEST_F(StoredSettingsTest, UnreadableAtStartNothingIsWrittenAndTheStatusSaysSo) {
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> spoil;
  };
  const Case cases[] = {
      {"a folder in place of the file",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "memories.db");
         write_bytes(folder / "waterfall_history.bin", std::string(2 * 475, '\x42'));
       }},
      {"a corrupt file",
       [](const std::filesystem::path& folder) {
         store_user_settings(folder);
         std::string bytes = file_bytes(folder / "memories.db");
         // The header scrambled past its magic text: "file is not a database".
         for (std::size_t i = 16; i < 100 && i < bytes.size(); ++i) bytes[i] = '\xA5';
         write_bytes(folder / "memories.db", bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    const std::filesystem::path db = folder.path() / "memories.db";
    const std::filesystem::path history = folder.path() / "waterfall_history.bin";
    c.spoil(folder.path());
    const bool is_file = std::filesystem::is_regular_file(db);
    const std::string db_before = is_file ? file_bytes(db) : "";
    const std::string history_before = file_bytes(history);
    console->clear();

    AppServices s = services();
    s.working_dir = folder.path();
    App app = App::create(s);
    EXPECT_FALSE(app.settings_read);
    EXPECT_THAT(app.status_line, IsKeyed(kSettingsUnreadKey));
    ASSERT_EQ(console->lines(Stream::Err).size(), 1u);
    EXPECT_THAT(console->lines(Stream::Err)[0], StartsWith("Erreur : réglages de memories.db"));
    EXPECT_EQ(app.settings.frequency, 14'074'000u) << "defaults";

    // Any change, then the close: still unreadable, so nothing is written.
    app.settings.selected_theme = 1;
    save_settings(app);
    save_settings(app);
    EXPECT_FALSE(app.settings_read);
    EXPECT_THAT(app.status_line, IsKeyed(kSettingsUnreadKey));
    EXPECT_EQ(std::filesystem::is_regular_file(db), is_file);
    if (is_file) {
      EXPECT_EQ(file_bytes(db), db_before);
    }
    EXPECT_EQ(file_bytes(history), history_before);
    EXPECT_FALSE(std::filesystem::exists(history.string() + ".tmp"));
    EXPECT_EQ(console->lines(Stream::Err).size(), 1u) << "said once on stderr";
  }
}

// Locked at start: the start waits once. Later saves read again without
// waiting for the lock (a frame is never held for the busy time-out); the first
// read that succeeds takes the stored settings in, except those the user
// changed since the start, which keep the user's values.
TEST_F(StoredSettingsTest, LockedAtStartWaitsOnceThenTheNextSaveReadsAndKeepsTheUsersChanges) {
  store_user_settings(dir.path());
  const SettingsMap stored = load_settings(db());
  HeldDatabaseLock lock(db(), "UPDATE settings SET value = value WHERE key = 'frequency';");

  App app = App::create(services(), read_settings_table(db()));
  app.windows = windows;
  EXPECT_FALSE(app.settings_read);
  EXPECT_THAT(app.status_line, HasSubstr("locked"));
  EXPECT_TRUE(app.memories.empty()) << "the database is left alone while locked";
  // No memory list was read: the lists say why instead of showing none.
  ASSERT_TRUE(app.memories_error.has_value());
  EXPECT_THAT(*app.memories_error, HasSubstr("locked"));
  EXPECT_THAT(app.status_line, IsKeyed(kSettingsUnreadKey));

  // The user's changes since the start: a theme, a gain, the VFO window moved.
  app.settings.selected_theme = 1;
  app.settings.af_gain = 10;
  app.settings.vfo_window_y = 77;
  {
    // Were the read to wait for the lock, it would wait this long.
    ShortBusyTimeout long_wait(600'000);
    auto attempt = std::async(std::launch::async, [&app] { save_settings(app); });
    const bool returned = attempt.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a save while locked waited for the lock";
    if (!returned) lock.release();  // lets the waiting read end
    attempt.get();
  }
  EXPECT_FALSE(app.settings_read);
  EXPECT_EQ(file_bytes(history()), std::string(2 * 475, '\x42'));
  lock.release();
  EXPECT_EQ(load_settings(db()), stored);

  windows->entries.clear();
  save_settings(app);  // readable now: taken in, then saved
  EXPECT_TRUE(app.settings_read);
  EXPECT_EQ(app.status_line, kSettingsRereadStatus);
  // Stored values the user did not touch.
  EXPECT_EQ(app.settings.frequency, 7'100'000u);
  EXPECT_EQ(app.frequency_text, "7.100000");
  EXPECT_EQ(app.settings.vfo_window_x, 321);
  EXPECT_EQ(app.settings.vfo_window_width, 600);
  // The user's changes.
  EXPECT_EQ(app.settings.selected_theme, 1);
  EXPECT_EQ(app.settings.af_gain, 10);
  EXPECT_EQ(app.settings.vfo_window_y, 77);
  EXPECT_EQ(app.memories.size(), reference_memories().size());
  EXPECT_FALSE(app.memories_error.has_value());
  ASSERT_EQ(app.scope.history.size(), 2u);
  bool moved = false;
  for (const RecordedWindows::Entry& e : windows->entries) {
    moved = moved || (e.what == "position" && e.window == "vfo_window" && e.a == 321 && e.b == 77);
  }
  EXPECT_TRUE(moved) << "the windows go back to their stored places";
  const SettingsMap after = load_settings(db());
  for (const auto& [key, value] : stored) {
    if (key != "selected_theme") {
      EXPECT_EQ(after.at(key), value) << key;
    }
  }
  EXPECT_EQ(after.at("selected_theme"), "MediumDark");
  EXPECT_EQ(after.at("af_gain"), "10");
  EXPECT_EQ(after.at("vfo_window_y"), "77");
  EXPECT_EQ(file_bytes(history()), std::string(2 * 475, '\x42'));
}

// The stored settings a window shows are read on the GUI thread: a lock held by
// another program is not waited for.
TEST_F(StoredSettingsTest, StoredSettingsReadForAWindowDoNotWaitForALock) {
  store_user_settings(dir.path());
  App app = App::create(services());
  ASSERT_TRUE(app.settings_read);
  EXPECT_EQ(app.read_stored_settings().at("frequency"), "7100000");
  HeldDatabaseLock lock(db(), "UPDATE settings SET value = value WHERE key = 'frequency';");
  SettingsMap locked;
  {
    // Were the read to wait for the lock, it would wait this long.
    ShortBusyTimeout long_wait(600'000);
    auto attempt = std::async(std::launch::async, [&app] { return app.read_stored_settings(); });
    const bool returned = attempt.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the read waited for the lock";
    if (!returned) lock.release();  // lets the waiting read end
    locked = attempt.get();
  }
  EXPECT_TRUE(locked.empty());
  lock.release();
  EXPECT_EQ(app.read_stored_settings().at("frequency"), "7100000");
}

TEST_F(StoredSettingsTest, TakingStoredSettingsInKeepsTheTexturesTheWindowsUploaded) {
  App app = make_app();
  ScopeState& scope = app.scope;
  scope.texture = 11;
  scope.texture_width = 475;
  scope.texture_height = 100;
  scope.texture_viewport = "scope_window";
  scope.spectrum_image.texture = 12;
  scope.spectrum_image.texture_width = 64;
  scope.spectrum_image.texture_height = 32;
  scope.spectrum_image.pixels.assign(64 * 32, 0xFF0000FFu);
  scope.spectrum_image.width = 64;
  scope.spectrum_image.height = 32;
  scope.spectrum_image.drawn.assign(475, 7);
  const ScopeState before = scope;

  adopt_stored_settings(app, {{"scope_waterfall_width", "300"}, {"scope_span", "10000"}});

  EXPECT_EQ(scope.width, 300u) << "the stored settings are taken";
  EXPECT_EQ(scope.span, 10'000u);
  EXPECT_EQ(scope.texture, before.texture);
  EXPECT_EQ(scope.texture_width, before.texture_width);
  EXPECT_EQ(scope.texture_height, before.texture_height);
  EXPECT_EQ(scope.texture_viewport, before.texture_viewport);
  const SpectrumImage& image = scope.spectrum_image;
  EXPECT_EQ(image.texture, before.spectrum_image.texture);
  EXPECT_EQ(image.texture_width, before.spectrum_image.texture_width);
  EXPECT_EQ(image.texture_height, before.spectrum_image.texture_height);
  EXPECT_EQ(image.pixels, before.spectrum_image.pixels);
  EXPECT_EQ(image.width, before.spectrum_image.width);
  EXPECT_EQ(image.height, before.spectrum_image.height);
  EXPECT_EQ(image.drawn, before.spectrum_image.drawn);
}

TEST_F(StoredSettingsTest, ReadOnlyFolderIsNeverWritten) {
  store_user_settings(dir.path());
  // Closed cleanly: the write-ahead log is folded back and its files removed.
  ASSERT_FALSE(std::filesystem::exists(db() + "-wal"));
  const std::string db_before = file_bytes(db());
  ::chmod(db().c_str(), 0444);
  ::chmod(dir.path().c_str(), 0555);

  // Run as a user the folder's permissions apply to (root ignores them).
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::close(report[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    App app = make_app();
    app.settings.selected_theme = 1;
    save_settings(app);
    save_settings(app);
    const std::string line =
        app.status_line + "\n" + std::to_string(console->count_containing("memories.db")) + "\n";
    (void)!::write(report[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(db().c_str(), 0644);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Either the settings could not be read, or they could and no write went
  // through: in both cases the status says so, once on stderr, and the file
  // and the history are as they were.
  EXPECT_THAT(got, ::testing::AnyOf(IsKeyed(kSettingsUnreadKey), IsKeyed(kSettingsSaveFailedKey)))
      << got;
  EXPECT_THAT(got, ::testing::EndsWith("\n1\n"));
  EXPECT_EQ(file_bytes(db()), db_before);
  EXPECT_EQ(file_bytes(history()), std::string(2 * 475, '\x42'));
}

TEST_F(StoredSettingsTest, NewFolderReadsAsNoSettingsAndSavesNormally) {
  App app = make_app();
  EXPECT_TRUE(app.settings_read);
  EXPECT_EQ(app.status_line, kReadyStatus);
  save_settings(app);
  EXPECT_EQ(load_settings(db()).at("frequency"), "14074000");
  EXPECT_TRUE(console->lines(Stream::Err).empty());
}

TEST_F(StoredSettingsTest, FailedSaveSaysSoOnceUntilOneSucceeds) {
  App app = make_app();
  ASSERT_TRUE(app.settings_read);
  save_settings(app);
  {
    auto conn = open_database(db());
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->exec("CREATE TRIGGER full BEFORE UPDATE ON settings BEGIN SELECT "
                           "RAISE(ABORT, 'database or disk is full'); END;")
                    .ok());
  }
  const std::string before = load_settings(db()).at("af_gain");
  app.settings.af_gain = 200;
  save_settings(app);
  EXPECT_THAT(app.status_line, IsKeyed(kSettingsSaveFailedKey));
  EXPECT_THAT(app.status_line, HasSubstr("disk is full"));
  app.status_line = "autre chose";
  save_settings(app);
  save_settings(app);
  EXPECT_EQ(app.status_line, "autre chose") << "said once";
  EXPECT_EQ(console->count_containing("réglages non enregistrés"), 1u);
  EXPECT_EQ(load_settings(db()).at("af_gain"), before);

  {
    auto conn = open_database(db());
    ASSERT_TRUE(conn->exec("DROP TRIGGER full;").ok());
  }
  save_settings(app);
  EXPECT_FALSE(app.settings_save_failed);
  EXPECT_EQ(load_settings(db()).at("af_gain"), "200");
  // A later failure is told again.
  std::filesystem::create_directory(history().string() + ".tmp");
  save_settings(app);
  EXPECT_THAT(app.status_line, IsKeyed(kHistorySaveFailedKey));
  EXPECT_EQ(console->count_containing("non enregistr"), 2u);
}

}  // namespace
}  // namespace corvane::testing
