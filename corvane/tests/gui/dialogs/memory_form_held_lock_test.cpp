// Another program keeps memories.db to itself while the operator works in the
// memory manager: every store action of the window gives up after one short
// wait, says the database is busy, keeps the form and the list, and writes
// nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "csv_test_support.h"
#include "fixtures/held_database_lock.h"
#include "fixtures/keyed_text_matchers.h"
#include "gui/app/app_settings.h"
#include "gui/app/app_test_support.h"
#include "gui/dialogs/csv_actions.h"
#include "gui/dialogs/mem_manager_actions.h"
#include "gui/dialogs/memory_form.h"
#include "gui/view_layout/translations.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class HeldLockStoreTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    db = app->database_path().string();
    exec_sql(db, "DELETE FROM memories");
    ASSERT_TRUE(add_memory({0, "Cat", "First", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
    ASSERT_TRUE(add_memory({0, "Cat", "Second", 6'000'000, RadioMode::Am, false, 1, 0}, db).ok());
    ASSERT_TRUE(app->reload_memories().ok());
    before = app->memories;
    ASSERT_EQ(before.size(), 2u);
  }
  App& a() { return *app; }

  // Runs `action` on another thread while the test waits for it with one
  // overall deadline; a lock still held then is released so that it ends.
  std::chrono::steady_clock::duration timed(HeldDatabaseLock& lock,
                                            const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    auto attempt = std::async(std::launch::async, action);
    const bool returned = attempt.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the action waited for the lock";
    if (!returned) lock.release();
    attempt.get();
    return std::chrono::steady_clock::now() - start;
  }

  std::optional<App> app;
  std::string db;
  std::vector<MemoryEntry> before;
};

TEST_F(HeldLockStoreTest, EveryStoreActionGivesUpAtOnceSaysTheDatabaseIsBusyAndKeepsTheForm) {
  struct Case {
    const char* what;
    bool editing;  // the form edits the first memory
    std::function<void(App&, const std::vector<MemoryEntry>&)> act;
    const char* status;  // start of the status line
  };
  const Case cases[] = {
      {"add", false, [](App& a, const auto&) { store_memory_form(a); },
       "Erreur : mémoire non enregistrée ("},
      {"edit", true, [](App& a, const auto&) { store_memory_form(a); },
       "Erreur : mémoire non enregistrée ("},
      {"delete", false, [](App& a, const auto& list) { delete_memory_row(a, list[1].id); },
       "Erreur : mémoire non supprimée ("},
      {"reload", false, [](App& a, const auto&) { (void)a.reload_memories(); },
       "Erreur : liste des mémoires non relue ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a().status_line = "avant";
    a().form_category = "Cat";
    a().form_name = "Typed name";
    a().form_frequency_text = "7,074";
    const std::optional<std::int32_t> editing =
        c.editing ? std::optional<std::int32_t>(before[0].id) : std::nullopt;
    a().editing_memory_id = editing;

    HeldDatabaseLock lock(db, "UPDATE memories SET name = name;");
    const auto elapsed = timed(lock, [&] { c.act(a(), before); });
    // The busy time-out is 5 s for each statement; one short wait for the
    // whole action is far below even one of them.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_THAT(in_french(a().status_line), StartsWith(c.status));
    EXPECT_THAT(in_french(a().status_line),
                HasSubstr("memories.db occupée par un autre programme"));
    // What was typed stays for a retry; the list shown stays the stored one
    // and is not taken for unreadable.
    EXPECT_EQ(a().form_category, "Cat");
    EXPECT_EQ(a().form_name, "Typed name");
    EXPECT_EQ(a().form_frequency_text, "7,074");
    EXPECT_EQ(a().editing_memory_id, editing);
    EXPECT_EQ(a().memories, before);
    EXPECT_FALSE(a().memories_error.has_value());

    lock.release();
    EXPECT_EQ(load_memories(db), before) << "nothing written";
  }

  // Once the other program lets go, the same form goes in, and the main bar
  // tells that newest outcome instead of the refusal of the try before.
  a().editing_memory_id.reset();
  store_memory_form(a());
  EXPECT_EQ(load_memories(db).size(), 3u);
  EXPECT_EQ(a().memories.size(), 3u);
  EXPECT_TRUE(a().form_name.empty());
  EXPECT_TRUE(a().memory_manager_notice.empty());
  EXPECT_EQ(in_french(a().status_line), "Mémoire enregistrée : Typed name");
  EXPECT_EQ(in_language("en", a().status_line), "Memory saved: Typed name");
}

// The settings are saved at every change of a setting, on the same thread.
TEST_F(HeldLockStoreTest, SettingsSavesGiveUpAtOnceAndSayTheDatabaseIsBusy) {
  const Result<SettingsMap> stored = read_settings_table(db);
  ASSERT_TRUE(stored.ok());
  a().settings.frequency = 7'123'000;
  HeldDatabaseLock lock(db, "UPDATE memories SET name = name;");
  Status renderer = ok_status();
  const auto elapsed = timed(lock, [&] {
    save_settings(a());
    renderer = a().store_setting("renderer", "Software");
  });
  EXPECT_LT(elapsed, std::chrono::seconds(2));
  EXPECT_EQ(in_french(a().status_line),
            "Erreur : réglages non enregistrés (memories.db occupée par un autre programme)");
  ASSERT_FALSE(renderer.ok());
  EXPECT_EQ(in_french(renderer.error()), "memories.db occupée par un autre programme");
  lock.release();
  EXPECT_EQ(read_settings_table(db).value_or({}), stored.value());
}

// The backups window's restore and save give up the same way and name the lock,
// not SQLite's code, and a restore replaces nothing.
TEST_F(HeldLockStoreTest, BackupsGiveUpAtOnceAndSayTheDatabaseIsBusy) {
  export_memories_csv(a());
  ASSERT_THAT(a().csv_status, IsKeyed("status_memories_exported")) << a().csv_status;
  ASSERT_TRUE(add_memory({0, "Cat", "Third", 7'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  const std::vector<MemoryEntry> stored = load_memories(db);
  ASSERT_EQ(stored.size(), 3u);
  const std::pair<const char*, std::function<void(App&)>> cases[] = {
      {"restore", import_memories_csv},
      {"save", export_memories_csv},
  };
  for (const auto& [what, act] : cases) {
    SCOPED_TRACE(what);
    a().csv_status.clear();
    HeldDatabaseLock lock(db, "UPDATE memories SET name = name;");
    const auto elapsed = timed(lock, [&] { act(a()); });
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_THAT(in_french(a().csv_status), HasSubstr("memories.db occupée par un autre programme"));
    EXPECT_THAT(a().csv_status, ::testing::Not(HasSubstr("locked")));
    lock.release();
    EXPECT_EQ(load_memories(db), stored) << "nothing replaced";
  }
}

}  // namespace
}  // namespace corvane::testing
