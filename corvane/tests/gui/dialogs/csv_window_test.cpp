// The CSV backups window on the application object: status texts of every
// outcome, what an import refreshes in the running program, and the buttons and
// the window's own close drawn in the headless GUI.
#include "gui/dialogs/csv_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "csv_test_support.h"
#include "fixtures/imgui_harness.h"
#include "fixtures/keyed_text_matchers.h"
#include "fixtures/short_busy_timeout.h"
#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/csv_actions.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class CsvWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    LanguageConfig& lc = app->language_config;
    lc.active_language = "fr";
    lc.translations["fr"] = {
        {"lbl_status", "Statut"},
        {"status_csv_waiting", "En attente..."},
        {"status_error", "Erreur"},
        {"status_settings_exported", "Paramètres exportés."},
        {"status_settings_imported", "Paramètres importés."},
        {"status_memories_exported", "Mémoires exportées."},
        {"status_memories_restored", "Mémoires restaurées."},
        {"status_eibi_exported", "EiBi exporté."},
        {"status_eibi_imported", "EiBi importé."},
    };
    db = app->database_path().string();
  }
  App& a() { return *app; }
  std::filesystem::path file(std::string_view name) const { return dir.path() / name; }

  std::optional<App> app;
  std::string db;
};

TEST_F(CsvWindowTest, StatusTextsOfEachOutcome) {
  EXPECT_EQ(csv_status_line(a()), "Statut : En attente...");
  // A schedule to back up: a backup without a station restores nothing.
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(6070000, 'Channel 292', '0000-2400', 'E', 'Eu')");

  struct Case {
    void (*action)(App&);
    std::string_view success;
  };
  const Case cases[] = {
      {export_settings_csv, "Paramètres exportés."},
      {import_settings_csv, "Paramètres importés."},
      {export_memories_csv, "Mémoires exportées."},
      {import_memories_csv, "Mémoires restaurées."},
      {export_eibi_csv, "EiBi exporté."},
      {import_eibi_csv, "EiBi importé."},
  };
  for (const Case& c : cases) {
    c.action(a());
    EXPECT_EQ(csv_status_line(a()), "Statut : " + std::string(c.success));
  }
  // Bare names lie in the working folder.
  EXPECT_TRUE(std::filesystem::exists(file("settings_backup.csv")));
  EXPECT_TRUE(std::filesystem::exists(file("memories_backup.csv")));
  EXPECT_TRUE(std::filesystem::exists(file("eibi_backup.csv")));

  a().csv_memories_path = "missing.csv";
  import_memories_csv(a());
  EXPECT_THAT(worded_text(a().language_config, a().csv_status), StartsWith("Erreur: "));
  EXPECT_THAT(a().csv_status, HasSubstr("missing.csv"));
  // A space before the first colon, none before the second.
  EXPECT_THAT(csv_status_line(a()), StartsWith("Statut : Erreur: "));

  a().csv_eibi_path = "no_such_folder/eibi.csv";
  export_eibi_csv(a());
  EXPECT_THAT(worded_text(a().language_config, a().csv_status), StartsWith("Erreur: "));
}

TEST_F(CsvWindowTest, SettingsImportAppliesFourSettingsToTheRunningProgram) {
  a().settings.port_name = "COM5";
  a().settings.baud_rate = 115200;
  a().settings.tx_lock = true;
  a().settings.af_gain = 60;
  write_file(file("settings_backup.csv"),
             "key;value\r\nport_name;COM9\r\nbaud_rate;+9600\r\nfrequency;-5\r\ntx_lock;true\r\n"
             "af_gain;10\r\n");
  import_settings_csv(a());
  EXPECT_EQ(worded_text(a().language_config, a().csv_status), "Paramètres importés.");
  EXPECT_EQ(a().settings.port_name, "COM9");
  EXPECT_EQ(a().settings.baud_rate, 9600u);
  EXPECT_EQ(a().settings.frequency, 30'000u);  // clamped by set_frequency
  EXPECT_FALSE(a().settings.tx_lock);          // only "1" is true
  EXPECT_EQ(a().settings.af_gain, 60);         // the others wait in the table
  EXPECT_EQ(load_settings(db).at("af_gain"), "10");

  // Values that do not read leave their fields alone.
  write_file(file("settings_backup.csv"), "key;value\nbaud_rate;4800 \nfrequency;7.1\n");
  import_settings_csv(a());
  EXPECT_EQ(a().settings.baud_rate, 9600u);
  EXPECT_EQ(a().settings.frequency, 30'000u);
}

// The value of `key` in a settings backup's text; empty when it holds none.
std::string backup_value(const std::string& text, std::string_view key) {
  const std::string prefix = std::string(key) + ";";
  std::size_t at = text.rfind("\n" + prefix);
  if (at == std::string::npos) return {};
  at += 1 + prefix.size();
  return text.substr(at, text.find('\n', at) - at);
}

// A memory recalled (10 MHz AM) and nothing saved since: the backup holds
// what the screen shows, not what the table held before. Imported again after
// tuning elsewhere, it tunes the radio to that frequency and mode together.
TEST_F(CsvWindowTest, SettingsBackupHoldsTheLiveSettingsAndItsImportTunesFrequencyAndMode) {
  save_settings(a());
  connect_and_sync(a());
  a().recall_memory(10'000'000, RadioMode::Am, false, 2, 0);
  a().settings.af_gain = 33;
  drain(links->commands());

  export_settings_csv(a());
  EXPECT_EQ(worded_text(a().language_config, a().csv_status), "Paramètres exportés.");
  const std::string text = read_file(file("settings_backup.csv"));
  EXPECT_EQ(backup_value(text, "frequency"), "10000000");
  EXPECT_EQ(backup_value(text, "mode"), "AM");
  EXPECT_EQ(backup_value(text, "frequency_a"), "10000000");
  EXPECT_EQ(backup_value(text, "mode_a"), "AM");
  EXPECT_EQ(backup_value(text, "af_gain"), "33");

  a().tune_with_mode(14'074'000, RadioMode::Usb);
  drain(links->commands());
  clock->advance(std::chrono::seconds(2));
  import_settings_csv(a());
  EXPECT_EQ(worded_text(a().language_config, a().csv_status), "Paramètres importés.");
  EXPECT_EQ(a().settings.frequency, 10'000'000u);
  EXPECT_EQ(a().settings.mode, RadioMode::Am);
  EXPECT_EQ(a().settings.mode_a, RadioMode::Am);
  EXPECT_EQ(a().frequency_text, "10.000000");
  EXPECT_EQ(drain(links->commands()),
            (std::vector<RadioCommand>{cmd::SetFrequency{10'000'000},
                                       cmd::SetMode{RadioMode::Am, 2}, cmd::SetDataMode{false}}));
}

// Another program writing to memories.db keeps the running settings from being
// saved: the backup would hold the stored ones, so no backup is written and
// the earlier file stays; once the other program is done, the export holds
// the running settings.
TEST_F(CsvWindowTest, NoSettingsBackupIsWrittenWhileTheRunningSettingsCannotBeSaved) {
  save_settings(a());
  ShortBusyTimeout short_wait;
  const std::string earlier = "key;value\nfrequency;7000000\n";
  write_file(file("settings_backup.csv"), earlier);
  a().recall_memory(10'000'000, RadioMode::Am, false, 1, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  // A write under way: readers go on, writers wait.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  export_settings_csv(a());
  EXPECT_THAT(worded_text(a().language_config, a().csv_status), StartsWith("Erreur: "));
  EXPECT_EQ(read_file(file("settings_backup.csv")), earlier);

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  export_settings_csv(a());
  EXPECT_EQ(worded_text(a().language_config, a().csv_status), "Paramètres exportés.");
  EXPECT_EQ(backup_value(read_file(file("settings_backup.csv")), "frequency"), "10000000");
}

// Frequency and mode reach the running program each on its own when the
// other is missing or does not read; a value that does not read leaves its
// part as it was.
TEST_F(CsvWindowTest, SettingsImportTunesWhatReadsOfFrequencyAndMode) {
  struct Case {
    const char* lines;
    std::uint64_t frequency;
    RadioMode mode;
  };
  const Case cases[] = {
      {"frequency;7100000\nmode;AM\n", 7'100'000, RadioMode::Am},
      {"frequency;7100000\n", 7'100'000, RadioMode::Cw},
      {"mode;LSB\n", 14'074'000, RadioMode::Lsb},
      {"frequency;7100000\nmode;lsb\n", 7'100'000, RadioMode::Cw},
      {"frequency;7.1\nmode;FM\n", 14'074'000, RadioMode::Fm},
      {"frequency;7.1\nmode;fm\n", 14'074'000, RadioMode::Cw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    exec_sql(db, "DELETE FROM settings WHERE key IN ('frequency', 'mode')");
    a().tune_with_mode(14'074'000, RadioMode::Cw);
    write_file(file("settings_backup.csv"), std::string("key;value\n") + c.lines);
    import_settings_csv(a());
    EXPECT_EQ(a().settings.frequency, c.frequency);
    EXPECT_EQ(a().settings.mode, c.mode);
    EXPECT_EQ(a().settings.mode_a, c.mode);
  }
}

TEST_F(CsvWindowTest, MemoriesImportReplacesTheListAndFailureKeepsIt) {
  write_file(file("memories_backup.csv"),
             "category;name;frequency;mode;is_data;filter;preamp\nCat;One;7074000;USB;1;2;0\n");
  import_memories_csv(a());
  ASSERT_EQ(a().memories.size(), 1u);
  EXPECT_EQ(a().memories[0].name, "One");
  EXPECT_EQ(a().memories, load_memories(db));

  const std::vector<MemoryEntry> before = a().memories;
  write_file(file("memories_backup.csv"), "h\nnot;a memories backup\n");
  import_memories_csv(a());
  EXPECT_THAT(worded_text(a().language_config, a().csv_status), StartsWith("Erreur: "));
  EXPECT_EQ(a().memories, before);
  EXPECT_EQ(load_memories(db), before);

  // Only a header: refused as an empty file is, the memories kept.
  write_file(file("memories_backup.csv"), "category;name;frequency;mode;is_data;filter;preamp\n");
  import_memories_csv(a());
  EXPECT_THAT(worded_text(a().language_config, a().csv_status), StartsWith("Erreur: "));
  EXPECT_THAT(a().csv_status, HasSubstr("aucune ligne de données"));
  EXPECT_EQ(a().memories, before);
  EXPECT_EQ(load_memories(db), before);
}

TEST_F(CsvWindowTest, StrayQuoteIsRefusedWithTheLineInTheStatus) {
  const std::vector<MemoryEntry> before = a().memories;
  ASSERT_FALSE(before.empty());
  write_file(file("memories_backup.csv"),
             "category;name;frequency;mode;is_data;filter;preamp\nA;a;1;USB\nB;b\"x;2;USB\n"
             "C;c;3;USB\nD;d;4;USB\n");
  import_memories_csv(a());
  EXPECT_THAT(worded_text(a().language_config, a().csv_status), StartsWith("Erreur: "));
  EXPECT_THAT(a().csv_status, HasSubstr("ligne 3"));
  EXPECT_EQ(a().memories, before);
  EXPECT_EQ(load_memories(db), before);
}

TEST_F(CsvWindowTest, EibiImportRefreshesBothLists) {
  a().set_frequency(9'500'000);
  a().eibi_search_text = "";
  EXPECT_TRUE(a().stations_near_vfo.empty());
  write_file(file("eibi_backup.csv"),
             "frequency;station;time;language;target\n9501000;Near;0000-2400;E;Eu\n"
             "9590000;Within search;0000-2400;E;Eu\n");
  import_eibi_csv(a());
  EXPECT_EQ(worded_text(a().language_config, a().csv_status), "EiBi importé.");
  ASSERT_EQ(a().stations_near_vfo.size(), 1u);
  EXPECT_EQ(a().stations_near_vfo[0].station, "Near");
  EXPECT_EQ(a().eibi_results.size(), 2u);

  // A backup without a station is refused: the schedule and both lists stay.
  write_file(file("eibi_backup.csv"), "frequency;station;time;language;target\n");
  import_eibi_csv(a());
  EXPECT_THAT(worded_text(a().language_config, a().csv_status), StartsWith("Erreur: "));
  EXPECT_THAT(a().csv_status, HasSubstr("aucune ligne de données"));
  EXPECT_EQ(a().stations_near_vfo.size(), 1u);
  EXPECT_EQ(a().eibi_results.size(), 2u);
}

TEST_F(CsvWindowTest, ButtonRowRunsExportThenImport) {
  HeadlessGui gui(ImVec2(700, 200));
  ImVec2 export_centre, import_centre;
  const auto draw = [&] {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float export_w = ImGui::CalcTextSize("Exporter").x + style.FramePadding.x * 2.0f;
    const float mid_y = start.y + ImGui::GetFrameHeight() * 0.5f;
    export_centre = ImVec2(start.x + export_w * 0.5f, mid_y);
    import_centre = ImVec2(start.x + export_w + style.ItemSpacing.x + 10.0f, mid_y);
    memories_csv_buttons(a(), "Exporter", "Importer");
  };
  gui.window_frame(draw);
  gui.click(export_centre, draw);
  EXPECT_EQ(worded_text(a().language_config, a().csv_status), "Mémoires exportées.");
  const std::string exported = read_file(file("memories_backup.csv"));
  EXPECT_THAT(exported, StartsWith("category;name;frequency;mode;is_data;filter;preamp\n"));

  exec_sql(db, "DELETE FROM memories");
  a().memories.clear();
  gui.click(import_centre, draw);
  EXPECT_EQ(worded_text(a().language_config, a().csv_status), "Mémoires restaurées.");
  EXPECT_EQ(a().memories.size(), reference_memories().size());
}

// A refused file's message (the file, the line, the reason) is longer than the
// window is wide: it wraps inside the window instead of running past its edge.
TEST_F(CsvWindowTest, LongStatusWrapsInsideTheWindow) {
  HeadlessGui gui(ImVec2(900, 45));
  a().csv_status =
      "Erreur: ./memories_backup.csv : ligne 2 : saut de ligne dans un champ entre guillemets "
      "(guillemet égaré ?), fichier refusé";
  constexpr float kWidth = 380.0f;
  ImVec2 status_min, status_max, window_min;
  float line = 0.0f;
  gui.frame([&](GuiContext& g) {
    ViewportOptions options;
    options.inner_size = Vec2f{kWidth, 320};
    g.show_viewport(window_key(WindowId::Csv), options, [&](GuiContext& vg) {
      csv_manager_view(vg, a());
      // The status line is the view's last item.
      status_min = ImGui::GetItemRectMin();
      status_max = ImGui::GetItemRectMax();
      window_min = ImGui::GetWindowPos();
      line = ImGui::GetFontSize();
    });
  });
  EXPECT_LE(status_max.x - window_min.x, kWidth);
  EXPECT_GE(status_max.y - status_min.y, 2.0f * line) << "the message takes several lines";
}

TEST_F(CsvWindowTest, ViewportMarksItselfOpenAndClosesOnItsButton) {
  HeadlessGui gui(ImVec2(900, 45));
  a().settings.show_csv_manager = true;
  const auto frame = [&] {
    gui.frame([&](GuiContext& g) {
      ViewportOptions options;
      options.inner_size = Vec2f{380, 320};
      g.show_viewport(window_key(WindowId::Csv), options,
                      [&](GuiContext& vg) { csv_viewport(vg, a(), false); });
    });
  };
  frame();
  EXPECT_TRUE(window_state(a(), WindowId::Csv).open);
  EXPECT_TRUE(a().settings.show_csv_manager);
  gui.state(window_key(WindowId::Csv)).close_requested = true;
  frame();
  EXPECT_FALSE(a().settings.show_csv_manager);
  EXPECT_FALSE(window_state(a(), WindowId::Csv).open);
}

}  // namespace
}  // namespace corvane::testing
