/*
 * Starts the whole App on a temporary working folder and checks what it builds from the files
 * found there and what it leaves behind. Tests prepare memories.db, info.txt or
 * waterfall_history.bin first, since construction reads them, then compare the App's fields, the
 * captured console lines and the files. Several tests save one App and construct a second on the
 * same folder, so a value has to survive the full path through the database. Compile-time checks
 * before the tests make sure that no setting has two homes in the App.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app_test_support.h"
#include "database/database.h"
#include "database/settings_table.h"
#include "fixtures/file_write_faults.h"
#include "gui/app/app_settings.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The length comes from the view, so zero bytes inside the data are
// written too.
void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The settings the translations, the scope record and the keyer record hold are
// not also fields of App::settings, where a change would be overwritten by the
// other copy on save (or the other copy by it on load).
#define CORVANE_HELD_ELSEWHERE(field, ...) \
  template <class T>                       \
  concept holds_##field = requires(T t) {  \
    t.field;                               \
  };
// Each list hands its fields one by one to the macro, which makes one concept per field. Concepts
// may only be declared at namespace scope, so this cannot move into a test.
CORVANE_SETTINGS_LANGUAGE(CORVANE_HELD_ELSEWHERE)
CORVANE_SETTINGS_SCOPE(CORVANE_HELD_ELSEWHERE)
CORVANE_SETTINGS_KEYER_DEVICE(CORVANE_HELD_ELSEWHERE)
CORVANE_HELD_ELSEWHERE(keyer_slots)
#undef CORVANE_HELD_ELSEWHERE

using AppHeldSettings = decltype(std::declval<App&>().settings);
// The first assertion gives the second its meaning: for a renamed or misspelt field, "not in
// App::settings" would hold for no good reason, but then SettingsRecord would lack it as well and
// compilation stops.
#define CORVANE_NOT_IN_APP_SETTINGS(field, ...) \
  static_assert(holds_##field<SettingsRecord>); \
  static_assert(!holds_##field<AppHeldSettings>, #field " is held twice");
CORVANE_SETTINGS_LANGUAGE(CORVANE_NOT_IN_APP_SETTINGS)
CORVANE_SETTINGS_SCOPE(CORVANE_NOT_IN_APP_SETTINGS)
CORVANE_SETTINGS_KEYER_DEVICE(CORVANE_NOT_IN_APP_SETTINGS)
CORVANE_NOT_IN_APP_SETTINGS(keyer_slots)
#undef CORVANE_NOT_IN_APP_SETTINGS

class AppConstruction : public AppFixture {
 protected:
  std::string db() const { return (dir.path() / "memories.db").string(); }
  // Call it before the App is made, because settings are read during construction. The database is
  // initialised first so that there is a settings table to save into.
  void store(const std::vector<SettingPair>& pairs) {
    init_database(db());
    ASSERT_TRUE(save_settings_batch(pairs, db()).ok());
  }
};

TEST_F(AppConstruction, FirstStartRaisesWindowsStoresSizesAndCreatesWiki) {
  App app = make_app();

  EXPECT_TRUE(std::filesystem::exists(dir.path() / "memories.db"));
  EXPECT_FALSE(app.memories.empty()) << "reference memories";
  EXPECT_EQ(app.serial_ports, (std::vector<std::string>{"COM5", "COM7"}));
  EXPECT_EQ(app.settings.port_name, "COM5");

  struct Size {
    float AppSettings::*w;
    float AppSettings::*h;
    float want_w, want_h;
  };
  // Member pointers let one loop check both sides of each window. Nine windows give 18 values
  // here, while 22 stored rows are expected below, so a window added to the stored sizes changes
  // that count too.
  for (const Size& s :
       {Size{&SettingsRecord::vfo_window_width, &SettingsRecord::vfo_window_height, 460, 548},
        Size{&SettingsRecord::mid_window_width, &SettingsRecord::mid_window_height, 280, 545},
        Size{&SettingsRecord::right_window_width, &SettingsRecord::right_window_height, 316, 488},
        Size{&SettingsRecord::scope_window_width, &SettingsRecord::scope_window_height, 604, 390},
        Size{&SettingsRecord::keyer_window_width, &SettingsRecord::keyer_window_height, 717, 412},
        Size{&SettingsRecord::clock_window_width, &SettingsRecord::clock_window_height, 267, 140},
        Size{&SettingsRecord::menu_window_width, &SettingsRecord::menu_window_height, 240, 554},
        Size{&SettingsRecord::mem_window_width, &SettingsRecord::mem_window_height, 650, 500},
        Size{&SettingsRecord::config_window_width, &SettingsRecord::config_window_height, 380,
             480}}) {
    EXPECT_EQ(app.settings.*s.w, s.want_w);
    EXPECT_EQ(app.settings.*s.h, s.want_h);
  }
  // No test code has called save_settings at this point, so whatever is in the table was written
  // by the construction itself.
  const SettingsMap stored = load_settings(db());
  EXPECT_EQ(stored.at("vfo_window_width"), "460");
  EXPECT_EQ(stored.at("vfo_window_height"), "548");
  EXPECT_EQ(stored.at("mem_window_width"), "650");
  EXPECT_EQ(stored.size(), 22u) << "only the sizes are written at start-up";

  EXPECT_EQ(console->count_containing("Dimensions des viewports"), 1u);
  ASSERT_EQ(console->lines(Stream::Out).size(), 1u);
  EXPECT_EQ(console->lines(Stream::Out)[0], kWindowMinimaNotice);

  EXPECT_EQ(read_file(dir.path() / "info.txt"), builtin_wiki_text());
  EXPECT_EQ(app.wiki_text, builtin_wiki_text());

  // Defaults and the disconnected state.
  EXPECT_TRUE(app.settings.show_vfo_window && app.settings.show_mid_window &&
              app.settings.show_right_window);
  EXPECT_FALSE(app.settings.show_keyer_window || app.settings.show_clock_window ||
               app.settings.show_menu_window || app.settings.show_mem_manager ||
               app.settings.show_config_window || app.settings.show_info_window ||
               app.settings.show_csv_manager || app.scope.show_window);
  EXPECT_EQ(app.settings.frequency, 14'074'000u);
  EXPECT_EQ(app.settings.mode, RadioMode::Usb);
  // The frequency is held in Hz and shown in MHz with six decimals: 14,074,000 becomes 14.074000.
  EXPECT_EQ(app.frequency_text, "14.074000");
  EXPECT_EQ(app.last_freq_sent, app.settings.frequency);
  EXPECT_EQ(app.last_local_action, clock->now());
  EXPECT_EQ(app.status_line, kReadyStatus);
  EXPECT_FALSE(app.command_sender || app.event_receiver || app.rc28_led_sender ||
               app.rc28_event_receiver || app.eibi_status_receiver.in_progress());
  EXPECT_FALSE(app.link_up || app.radio_synced || app.network_active || app.ptt_on);
  EXPECT_FALSE(stop_requested(app.stop_flag));
  EXPECT_EQ(app.scope.pixels.size(), 475u * 100u);
  EXPECT_EQ(app.scope.centre_frequency, 14'074'000u);
  // Labels count from 1 and slots from 0, so index 19 carries #20.
  EXPECT_EQ(app.keyer.slots[19].label, "Slot Mémoire #20");
  EXPECT_EQ(app.form_category, "📻 RADIODIFFUSION (SWL)");
  EXPECT_EQ(app.form_mode, RadioMode::Am);
  EXPECT_EQ(app.csv_status, kCsvWaitingStatus);
}

TEST_F(AppConstruction, SecondStartRestoresSavedSettingsQuietly) {
  {
    // The inner block destroys the first App before the second is made on the same folder, so the
    // second has only the files to go by.
    App first = make_app();
    first.settings.selected_radio = 1;
    first.settings.active_vfo = 1;
    first.settings.frequency_a = 7'100'000;
    // settings.frequency itself is not touched. With active_vfo at 1, the 3,650,000 expected in it
    // after the restart has to come from frequency_b, and its mode from mode_b.
    first.settings.frequency_b = 3'650'000;
    first.settings.mode_b = RadioMode::Lsb;
    first.settings.af_gain = 7;
    first.settings.connection_mode = kConnectionServer;
    first.settings.network_server_port = 50123;
    first.settings.vfo_window_x = -20;
    first.scope.palette = 3;
    first.keyer.slots[7].label = "CQ";
    first.keyer.slots[7].duration = 12.5f;
    // The sweep of 200 goes in first and the sweep of 100 second. After the restart 100 is
    // therefore history row 0, starting at pixel 0, and 200 is row 1, starting at pixel 475.
    first.scope.push_sweep(std::vector<std::uint8_t>(475, 200));
    first.scope.push_sweep(std::vector<std::uint8_t>(475, 100));
    save_settings(first);
  }
  // The first start printed its window size notice, which has to go before the second start can be
  // shown to print nothing.
  console->clear();
  write_file(dir.path() / "info.txt", "notes du poste\n");

  App app = make_app();
  EXPECT_TRUE(console->entries().empty()) << "no window below its minimum: nothing printed";
  EXPECT_EQ(app.settings.selected_radio, 1);
  EXPECT_EQ(app.settings.active_vfo, 1);
  EXPECT_EQ(app.settings.frequency, 3'650'000u) << "the current VFO is VFO B";
  EXPECT_EQ(app.settings.mode, RadioMode::Lsb);
  EXPECT_EQ(app.settings.frequency_a, 7'100'000u);
  EXPECT_EQ(app.frequency_text, "3.650000");
  EXPECT_EQ(app.scope.centre_frequency, 3'650'000u);
  EXPECT_EQ(app.settings.af_gain, 7);
  EXPECT_EQ(app.settings.connection_mode, kConnectionServer);
  EXPECT_EQ(app.settings.network_server_port, 50123);
  EXPECT_EQ(app.settings.vfo_window_x, -20);
  EXPECT_EQ(app.settings.vfo_window_width, 460);
  EXPECT_EQ(app.keyer.slots[7].label, "CQ");
  EXPECT_EQ(app.keyer.slots[7].duration, 12.5f);
  ASSERT_EQ(app.scope.history.size(), 2u);
  EXPECT_EQ(app.scope.history[0], std::vector<std::uint8_t>(475, 100)) << "newest first";
  EXPECT_EQ(app.scope.pixels[0], app.scope.waterfall_colour(100));
  EXPECT_EQ(app.scope.pixels[475], app.scope.waterfall_colour(200));
  EXPECT_EQ(app.wiki_text, "notes du poste\n");
  EXPECT_EQ(read_file(dir.path() / "info.txt"), "notes du poste\n");
}

TEST_F(AppConstruction, WindowMinimaAreAppliedAsPairs) {
  // The VFO window is wide enough (500 against 460) but too low (500 against 548). Both sides are
  // replaced, so the width shrinks from 500 to 460. The memory window sits exactly on its minimum
  // of 650 by 500 and stays.
  store({{"vfo_window_width", "500"},
         {"vfo_window_height", "500"},
         {"mem_window_width", "650"},
         {"mem_window_height", "500"}});
  App app = make_app();
  EXPECT_EQ(app.settings.vfo_window_width, 460) << "height below: both become the minimum pair";
  EXPECT_EQ(app.settings.vfo_window_height, 548);
  EXPECT_EQ(app.settings.mem_window_width, 650) << "exactly the minimum is not below";
  EXPECT_EQ(app.settings.mem_window_height, 500);
}

TEST_F(AppConstruction, WaterfallHistoryIsCutIntoWholeRowsAndReadNoFurtherThanTheImage) {
  struct Case {
    std::size_t width, rows, file_bytes;
    std::size_t want_history;
  };
  // A 16 MiB file at width 1 once made sixteen million one-byte rows at start.
  for (const Case& c :
       {Case{475, 100, 1000, 2}, Case{475, 100, 300 * 475, 100}, Case{475, 100, 474, 0},
        Case{600, 50, 600, 1}, Case{1, 100, 16u << 20, 100}}) {
    // Each case gets a folder of its own, so that no database or history file carries over from
    // the case before.
    TempDir d;
    AppServices s = services();
    s.working_dir = d.path();
    init_database((d.path() / "memories.db").string());
    ASSERT_TRUE(save_settings_batch({{"scope_waterfall_width", std::to_string(c.width)},
                                     {"scope_waterfall_height", std::to_string(c.rows)},
                                     {"scope_waterfall_palette", "6"}},
                                    (d.path() / "memories.db").string())
                    .ok());
    std::string bytes(c.file_bytes, '\0');
    // Every byte of row r holds r + 30, which tells the rows apart by colour. The cast wraps from
    // row 226 on, but at most 100 rows are read, so the largest value compared is 129.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i / c.width + 30);
    write_file(d.path() / "waterfall_history.bin", bytes);

    App app = App::create(s);
    EXPECT_EQ(app.scope.width, c.width);
    EXPECT_EQ(app.scope.pixels.size(), c.width * c.rows);
    EXPECT_EQ(app.scope.spectrum, std::vector<std::uint8_t>(c.width, 0));
    ASSERT_EQ(app.scope.history.size(), c.want_history) << c.file_bytes << " bytes";
    for (std::size_t r = 0; r < c.rows; ++r) {
      // Rows for which the file had no complete data must be opaque black, not left over or
      // transparent.
      const WaterfallPixel want =
          r < c.want_history ? app.scope.waterfall_colour(static_cast<std::uint8_t>(r + 30))
                             : kOpaqueBlack;
      // Looks at the last pixel of the row, for example 949 for row 1 at width 475. Rows cut or
      // placed with a wrong width would show up here first.
      ASSERT_EQ(app.scope.pixels[r * c.width + c.width - 1], want) << "row " << r;
    }
    EXPECT_TRUE(app.scope.dirty);
  }
}

TEST_F(AppConstruction, ScopeSettingsAndStreamFlag) {
  // The two stored flags disagree on purpose: the stream is enabled but its window is hidden, and
  // the hidden window wins at start-up.
  store({{"scope_enabled", "1"}, {"scope_show_window", "0"}, {"scope_span", "10000"}});
  App app = make_app();
  EXPECT_FALSE(app.scope.stream_enabled) << "a stream whose window is hidden starts off";
  EXPECT_EQ(app.scope.span, 10'000u);
}

TEST_F(AppConstruction, WikiFileIsNeverReplaced) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> prepare;
    std::string want_text;
  };
  // The byte E9 followed by a line end is not valid UTF-8, so the text has to be converted for
  // display while the file keeps its original byte. In the second case a directory takes the name,
  // so there is nothing to read and no file can be created there.
  const std::vector<Case> cases = {
      {"a file in a single-byte code page is shown, not rewritten",
       [](const std::filesystem::path& p) { write_file(p, "caf\xe9\n"); }, "café\n"},
      {"something that cannot be read as a file shows the built-in text",
       [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       std::string(builtin_wiki_text())},
  };
  for (const Case& c : cases) {
    TempDir d;
    AppServices s = services();
    s.working_dir = d.path();
    const std::filesystem::path wiki = d.path() / "info.txt";
    c.prepare(wiki);
    const bool was_dir = std::filesystem::is_directory(wiki);
    // A directory has no bytes to compare; for it the test checks only that it is still a
    // directory.
    const std::string before = was_dir ? "" : read_file(wiki);
    App app = App::create(s);
    EXPECT_EQ(app.wiki_text, c.want_text) << c.what;
    if (was_dir) {
      EXPECT_TRUE(std::filesystem::is_directory(wiki)) << c.what;
    } else {
      EXPECT_EQ(read_file(wiki), before) << c.what;
    }
  }
}

// A disk that is full at the first start: no info.txt is left behind (an empty
// one would be shown by every later start), the wiki shows its built-in text,
// and neither that nor the corrected window sizes are said to be stored.
TEST_F(AppConstruction, FullDiskAtFirstStartLeavesNoEmptyWikiAndSaysWhatWasNotStored) {
  // Kept outside the block so that the App, made while writes fail, can be examined after the
  // fault object has gone and files work normally again.
  std::optional<App> app;
  {
    // Files may be created but not written into.
    FileWriteFaults full(16);
    ASSERT_TRUE(full.active());
    app.emplace(make_app());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "info.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "info.txt.tmp"));
  EXPECT_EQ(app->wiki_text, builtin_wiki_text());
  EXPECT_EQ(console->count_containing("info.txt non créé"), 1u);
  EXPECT_EQ(console->count_containing("persistance SQLite WAL effectuées"), 0u);
  EXPECT_EQ(console->count_containing("non enregistrées dans memories.db"), 1u);
  // Only standard output is searched, so a message on the other stream that uses the same words
  // would not fail the test.
  for (const std::string& line : console->lines(Stream::Out)) {
    EXPECT_THAT(line, Not(HasSubstr("Dimensions des viewports")));
  }

  // With room again the next start writes it whole.
  App again = make_app();
  // Holds only because the failed start left no info.txt: an existing file, even an empty one,
  // would have been kept and shown.
  EXPECT_EQ(read_file(dir.path() / "info.txt"), builtin_wiki_text());
}

TEST_F(AppConstruction, NoSerialPortGivesCom3) {
  AppServices s = services();
  // A failed listing is treated like an empty one: construction goes on, and the port falls back
  // to COM3 instead of taking the first port found.
  s.list_serial_ports = []() -> Result<std::vector<std::string>> {
    return make_error("énumération impossible");
  };
  App app = App::create(s);
  EXPECT_TRUE(app.serial_ports.empty());
  EXPECT_EQ(app.settings.port_name, "COM3");
}

// Each setting held outside App::settings is saved from where it is held, and
// read back there.
TEST_F(AppConstruction, SettingsHeldBySubRecordsAreSavedFromThere) {
  struct Case {
    std::string_view key;
    void (*set)(App&);
    std::string_view stored;
  };
  // All setters run on one App before a single save, so they must not undo each other. The two
  // resize calls each pass on the other dimension as it stands: first 300 by the current rows,
  // then 300 by 60. The fractions are exact in binary, so their stored text has no rounding
  // digits.
  const Case cases[] = {
      {"active_language", [](App& a) { a.language_config.active_language = "en"; }, "en"},
      {"scope_show_window", [](App& a) { a.scope.show_window = true; }, "1"},
      {"scope_enabled", [](App& a) { a.scope.stream_enabled = true; }, "1"},
      {"scope_span", [](App& a) { a.scope.span = 10'000; }, "10000"},
      {"scope_waterfall_offset", [](App& a) { a.scope.offset = 12.5f; }, "12.5"},
      {"scope_waterfall_gain", [](App& a) { a.scope.gain = 2.25f; }, "2.25"},
      {"scope_waterfall_palette", [](App& a) { a.scope.palette = 4; }, "4"},
      {"scope_waterfall_width", [](App& a) { a.scope.resize(300, a.scope.rows); }, "300"},
      {"scope_waterfall_height", [](App& a) { a.scope.resize(a.scope.width, 60); }, "60"},
      {"keyer_label_3", [](App& a) { a.keyer.slots[3].label = "QRZ"; }, "QRZ"},
      {"keyer_interval_3", [](App& a) { a.keyer.slots[3].interval = 7.5f; }, "7.5"},
      {"keyer_chosen_device", [](App& a) { a.keyer.chosen_device = "Casque"; }, "Casque"},
  };
  App app = make_app();
  for (const Case& c : cases) c.set(app);
  save_settings(app);
  const SettingsMap stored = load_settings(db());
  // at() throws for a key that was not stored, so a missing setting fails the test just as a wrong
  // value does.
  for (const Case& c : cases) EXPECT_EQ(stored.at(std::string(c.key)), c.stored) << c.key;

  const App again = make_app();
  // Both flags have to be saved together for this: with the window hidden, the stream would come
  // back switched off.
  EXPECT_TRUE(again.scope.show_window && again.scope.stream_enabled);
  EXPECT_EQ(again.scope.span, 10'000u);
  EXPECT_EQ(again.scope.palette, 4);
  EXPECT_EQ(again.scope.width, 300u);
  EXPECT_EQ(again.scope.rows, 60u);
  EXPECT_EQ(again.keyer.slots[3].label, "QRZ");
  EXPECT_EQ(again.keyer.chosen_device, "Casque");
}

TEST_F(AppConstruction, SavedRecordReadsBackTheSameSettings) {
  App app = make_app();
  app.settings.baud_rate = 9600;
  app.settings.proxy_port_name = "COM20;COM21";
  app.settings.tx_lock = true;
  app.scope.stream_enabled = true;
  // Needed beside stream_enabled, because a restart turns off the stream of a hidden window and
  // the two records would then differ.
  app.scope.show_window = true;
  app.keyer.chosen_device = "Haut-parleurs";
  save_settings(app);
  const SettingsMap stored = load_settings(db());
  // A full save writes the whole record, against the 22 size rows of a first start. Adding or
  // removing a stored setting changes this number.
  EXPECT_EQ(stored.size(), 212u);
  App again = make_app();
  // Compares complete records, so settings not changed above are covered too, including those
  // gathered from the scope and keyer.
  EXPECT_EQ(settings_record_from_app(again), settings_record_from_app(app));
}

}  // namespace
}  // namespace corvane::testing
