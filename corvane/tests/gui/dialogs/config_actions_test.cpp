// Decisions of the communication settings window: TCP port text, model and
// rate, the renderer pair written alone, the lock while the link is up, and
// the bridges a device change restarts.
#include "gui/dialogs/config_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config_test_support.h"
#include "database/database.h"
#include "database/settings_table.h"

namespace corvane::testing {
namespace {

// The optional keeps port 0, which is accepted, apart from refused text. Values past the range
// must be refused and not cut down: 65536 would become 0 in 16 bits, and the twenty nines do not
// even fit in 64 bits.
TEST(TcpPortText, DigitsWithOneOptionalPlusFromZeroTo65535) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"5000", 5000}, {"+5000", 5000},
      {"0", 0},       {"65535", 65535},
      {"65536", {}},  {"", {}},
      {"+", {}},      {"-1", {}},
      {"++1", {}},    {"50 00", {}},
      {" 5000", {}},  {"5000a", {}},
      {"0x10", {}},   {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tcp_port(c.text), c.port) << c.text;
}

using ConfigActionsTest = DialogFixture;

TEST_F(ConfigActionsTest, PortFieldStoresAndSavesOnlyValidText) {
  a().settings.network_server_port = 50005;
  // saved() tells whether a save happened since it was last asked and clears that mark. Called
  // alone like this, it drops what the preparation caused, so the checks that follow see only
  // their own saves.
  saved();
  for (std::string_view bad : {"", "+", "-5", "70000", "12a"}) {
    EXPECT_FALSE(commit_tcp_port_text(a(), bad)) << bad;
    EXPECT_EQ(a().settings.network_server_port, 50005) << bad;
    EXPECT_FALSE(saved()) << bad;
  }
  EXPECT_TRUE(commit_tcp_port_text(a(), "+5000"));
  EXPECT_EQ(a().settings.network_server_port, 5000);
  EXPECT_TRUE(saved());
  // The number is stored, not the typed text, so the plus sign is gone.
  EXPECT_EQ(load_settings(a().database_path().string()).at("network_server_port"), "5000");
}

// Model 3 brings 19200 and the other listed models 115200. The order of the table matters:
// neighbours always differ, since choosing the current model again returns false and leaves the
// rate alone.
TEST_F(ConfigActionsTest, ModelSetsItsRateAndSavesOnlyOnAChange) {
  struct Case {
    std::uint8_t model;
    std::uint32_t rate;
  } cases[] = {{3, 19200}, {0, 115200}, {4, 115200}, {1, 115200}, {3, 19200}, {2, 115200}};
  saved();
  for (const Case& c : cases) {
    // Put back before each choice, because several models share 115200 and a rate left over from
    // the pass before would hide a model that sets none.
    a().settings.baud_rate = 4800;  // chosen by hand before
    EXPECT_TRUE(choose_radio_model(a(), c.model));
    // The cast makes a failure print the model as a number; a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(a().settings.baud_rate, c.rate) << int(c.model);
    EXPECT_TRUE(saved());
  }
  // The same model again changes nothing, not even a rate set by hand.
  a().settings.baud_rate = 4800;
  EXPECT_FALSE(choose_radio_model(a(), a().settings.selected_radio));
  EXPECT_EQ(a().settings.baud_rate, 4800u);
  EXPECT_FALSE(saved());
}

TEST_F(ConfigActionsTest, EachChooserSavesOnlyWhenTheValueChanges) {
  saved();
  // Each chooser gets the value already in place. One check after all six is enough, as a save by
  // any of them would leave its mark.
  EXPECT_FALSE(choose_connection_mode(a(), a().settings.connection_mode));
  EXPECT_FALSE(choose_baud_rate(a(), a().settings.baud_rate));
  EXPECT_FALSE(choose_performance_profile(a(), a().settings.performance_profile));
  EXPECT_FALSE(choose_language(a(), a().language_config.active_language));
  EXPECT_FALSE(choose_serial_port(a(), a().settings.port_name));
  EXPECT_FALSE(choose_virtual_port(a(), a().settings.proxy_port_name));
  EXPECT_FALSE(saved());

  EXPECT_TRUE(choose_connection_mode(a(), kConnectionServer));
  EXPECT_TRUE(saved());
  EXPECT_TRUE(choose_baud_rate(a(), 9600));
  EXPECT_TRUE(saved());
  EXPECT_TRUE(choose_performance_profile(a(), 1));
  EXPECT_TRUE(saved());
  EXPECT_TRUE(choose_language(a(), "de"));
  // The language is kept in language_config, outside the settings the other choosers change, but
  // choosing it triggers a save just the same.
  EXPECT_EQ(a().language_config.active_language, "de");
  EXPECT_TRUE(saved());
  EXPECT_TRUE(choose_serial_port(a(), "COM7"));
  EXPECT_TRUE(saved());
  EXPECT_TRUE(choose_virtual_port(a(), "COM10"));
  EXPECT_EQ(a().settings.proxy_port_name, "COM10");
  EXPECT_TRUE(saved());
  // The first entry of the virtual ports disables them.
  EXPECT_TRUE(choose_virtual_port(a(), ""));
  EXPECT_EQ(a().settings.proxy_port_name, "");
  EXPECT_TRUE(saved());
  const SettingsMap stored = load_settings(a().database_path().string());
  // The database holds the mode as a word, although it is a small number in memory, so the stored
  // word has to stay readable by later loads.
  EXPECT_EQ(stored.at("connection_mode"), "Server");
  EXPECT_EQ(stored.at("baud_rate"), "9600");
}

// Unknown and empty codes fall back to French, so a new language shows as "Français" until it gets
// a name here.
TEST(LanguageName, KnownCodesAndFrenchForAnyOther) {
  EXPECT_EQ(language_name("en"), "English");
  EXPECT_EQ(language_name("de"), "Deutsch");
  EXPECT_EQ(language_name("it"), "Italiano");
  EXPECT_EQ(language_name("ru"), "Русский");
  EXPECT_EQ(language_name("fr"), "Français");
  EXPECT_EQ(language_name("es"), "Français");
  EXPECT_EQ(language_name(""), "Français");
}

// Text counts as blank when it holds nothing but spaces or tabs. Any other text is shown as it is,
// even "Par défaut" next to a differently worded replacement.
TEST(ClosedText, BlankTextShowsTheReplacement) {
  EXPECT_EQ(closed_text("", "Désactivé"), "Désactivé");
  EXPECT_EQ(closed_text("  \t", "Désactivé"), "Désactivé");
  EXPECT_EQ(closed_text("COM5", "Désactivé"), "COM5");
  EXPECT_EQ(closed_text("Par défaut", "Défaut système"), "Par défaut");
}

// The two answers are independent. radio_rows_editable looks at the mode alone and stays true in
// local mode with the link up, so a radio row is open for editing only when both functions agree.
TEST_F(ConfigActionsTest, EditableOnlyWhileTheLinkIsDownRadioRowsNotInClientMode) {
  struct Case {
    bool link_up;
    std::uint8_t mode;
    bool editable;
    bool radio_rows;
  } cases[] = {
      {false, kConnectionLocal, true, true},   {false, kConnectionServer, true, true},
      {false, kConnectionClient, true, false}, {true, kConnectionLocal, false, true},
      {true, kConnectionClient, false, false},
  };
  for (const Case& c : cases) {
    a().link_up = c.link_up;
    a().settings.connection_mode = c.mode;
    EXPECT_EQ(comm_settings_editable(a()), c.editable);
    EXPECT_EQ(radio_rows_editable(a()), c.radio_rows);
  }
}

TEST_F(ConfigActionsTest, RendererIsWrittenAloneAndOnlyWhenItDiffers) {
  const std::string db = a().database_path().string();
  // No key yet: shown as OpenGL; choosing OpenGL writes nothing.
  ASSERT_EQ(load_settings(db).count("graphics_renderer"), 0u);
  EXPECT_EQ(stored_renderer(a()), "OpenGl");
  EXPECT_FALSE(renderer_is_gpu(stored_renderer(a())));
  // The whole table is kept for comparison, so a write to any other key shows up too.
  const SettingsMap before = load_settings(db);
  saved();
  EXPECT_FALSE(choose_renderer(a(), stored_renderer(a()), kRendererOpenGl));
  EXPECT_EQ(load_settings(db), before);

  // The GPU entry writes the one pair, and no full save runs with it.
  a().settings.af_gain = 7;  // not written unless a full save ran
  EXPECT_TRUE(choose_renderer(a(), stored_renderer(a()), kRendererGpu));
  SettingsMap after = load_settings(db);
  EXPECT_EQ(after.at("graphics_renderer"), "Gpu");
  after.erase("graphics_renderer");
  // With the renderer key taken out, the table must equal the first snapshot. The changed af_gain
  // would break this if the other settings had been written along.
  EXPECT_EQ(after, before);
  EXPECT_FALSE(saved());
  EXPECT_TRUE(renderer_is_gpu(stored_renderer(a())));

  // A full save keeps the pair as it is.
  save_settings(a());
  // The renderer is not among the values a full save writes from memory, so saving must neither
  // remove the key nor reset it.
  EXPECT_EQ(load_settings(db).at("graphics_renderer"), "Gpu");

  // Any other stored value shows as OpenGL; choosing OpenGL then writes it.
  ASSERT_TRUE(save_settings_batch({{"graphics_renderer", "Direct3D"}}, db).ok());
  EXPECT_FALSE(renderer_is_gpu(stored_renderer(a())));
  // The choice is compared with the stored text, not with what the window shows. "Direct3D" is
  // shown as OpenGL, yet differs from "OpenGl" and is therefore replaced. A missing key already
  // reads as "OpenGl", which is why the first choice in this test wrote nothing.
  EXPECT_TRUE(choose_renderer(a(), stored_renderer(a()), kRendererOpenGl));
  EXPECT_EQ(load_settings(db).at("graphics_renderer"), "OpenGl");
}

TEST_F(ConfigActionsTest, RendererRowSeesAChangeMadeByAnotherProgram) {
  const std::string db = a().database_path().string();
  ASSERT_TRUE(save_settings_batch({{"graphics_renderer", "Gpu"}}, db).ok());
  // Reading once before the outside write matters: it gives this process a value it could go on
  // showing, which is what the loop below has to rule out.
  ASSERT_EQ(stored_renderer(a()), "Gpu");
  // Another program writes the table: nothing in this process counts it.
  {
    // The second connection lives in its own block, so it is closed before the waiting starts.
    auto other = open_database(db);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(
        other->exec("UPDATE settings SET value = 'OpenGl' WHERE key = 'graphics_renderer'").ok());
  }
  // Seen at once when the files show the write, within seconds at worst.
  std::string shown;
  // Up to 800 tries with 10 ms between them allow at least eight seconds. The loop ends with the
  // first correct reading, so a quick notice costs no wait.
  for (int i = 0; i < 800 && shown != "OpenGl"; ++i) {
    shown = stored_renderer(a());
    if (shown != "OpenGl") std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(shown, "OpenGl");
}

TEST_F(ConfigActionsTest, SerialPortRefreshReplacesTheListAndKeepsItOnFailure) {
  // A port that is in neither list, such as a radio that is unplugged for now. Refreshing replaces
  // the choices but must not drop the operator's selection.
  a().settings.port_name = "COM99";
  ports_result = std::vector<std::string>{"COM1", "COM2"};
  refresh_serial_ports(a());
  EXPECT_THAT(a().serial_ports, ::testing::ElementsAre("COM1", "COM2"));
  EXPECT_EQ(a().settings.port_name, "COM99");
  // A failed listing is not an empty one: the ports found earlier stay available.
  ports_result = make_error("énumération impossible");
  refresh_serial_ports(a());
  EXPECT_THAT(a().serial_ports, ::testing::ElementsAre("COM1", "COM2"));
}

// A bridge that records when it is paused and when it is released.
struct BridgeLog {
  // The counts run on through the whole test, so a test with several cases compares them with the
  // values noted just before its action.
  int opened = 0;
  int released = 0;
  std::vector<std::string> destinations;
};

// Release is counted in the destructor, so it covers every way of letting go of a bridge: a reset,
// a replacement or the end of the app. Pausing leaves the log untouched.
class CountedBridge final : public AudioBridge {
 public:
  explicit CountedBridge(std::shared_ptr<BridgeLog> log) : log_(std::move(log)) {}
  ~CountedBridge() override { ++log_->released; }
  void pause() override {}

 private:
  std::shared_ptr<BridgeLog> log_;
};

class DeviceChangeTest : public DialogFixture {
 protected:
  void SetUp() override {
    // The opener takes its own share of the log, and each bridge receives one too. It has to be in
    // place before the base SetUp runs, so that whatever is prepared there already uses it.
    opener = [log = log](BridgeKind, const std::string&,
                         const std::string& destination) -> Result<AudioBridgePtr> {
      ++log->opened;
      log->destinations.push_back(destination);
      return AudioBridgePtr(std::make_unique<CountedBridge>(log));
    };
    DialogFixture::SetUp();
  }
  // Derived members are destroyed before the base fixture. A bridge still held there can write to
  // the log at that point only because it shares ownership of it.
  std::shared_ptr<BridgeLog> log = std::make_shared<BridgeLog>();
};

// An RX row restarts its bridge when monitoring is on and an RX bridge exists; a TX row needs
// push-to-talk and a TX bridge. The last case has monitoring and an RX bridge, but its row belongs
// to TX, so nothing restarts.
TEST_F(DeviceChangeTest, ARunningBridgeRestartsOnlyWhenItsConditionHolds) {
  struct Case {
    DeviceRow row;
    bool monitor;
    bool ptt;
    bool rx_running;
    bool tx_running;
    int reopened;
  } cases[] = {
      {DeviceRow::RxOutput, true, false, true, false, 1},
      {DeviceRow::RxInput, true, false, true, false, 1},
      {DeviceRow::RxOutput, false, false, true, false, 0},  // monitoring off
      {DeviceRow::RxOutput, true, false, false, false, 0},  // no RX bridge
      {DeviceRow::TxOutput, false, true, false, true, 1},
      {DeviceRow::TxSource, false, true, false, true, 1},
      {DeviceRow::TxOutput, false, false, false, true, 0},  // not transmitting
      {DeviceRow::TxSource, true, true, true, false, 0},    // no TX bridge
  };
  for (const Case& c : cases) {
    // Bridges from the case before are dropped ahead of the counts taken below, so their release
    // is not mistaken for a restart.
    a().rx_bridge.reset();
    a().tx_bridge.reset();
    a().settings.rx_audio_monitor = c.monitor;
    a().ptt_on = c.ptt;
    if (c.rx_running) {
      ASSERT_TRUE(a().start_rx_bridge().ok());
    }
    if (c.tx_running) {
      ASSERT_TRUE(a().start_tx_bridge().ok());
    }
    // Taken after the bridge was started. In the first case opened stands at 1 here and at 2 after
    // the change, a difference of 1.
    const int opened = log->opened;
    const int released = log->released;
    saved();
    device_setting(a(), c.row) = "Haut-parleurs (USB Audio CODEC)";
    after_device_change(a(), c.row);
    // The new device is saved in every case, also when no bridge restarts; it is then used the
    // next time one is opened.
    EXPECT_TRUE(saved());
    EXPECT_EQ(log->opened - opened, c.reopened) << static_cast<int>(c.row);
    // Each reopening goes with one release, so the old bridge does not stay alive beside the new
    // one.
    EXPECT_EQ(log->released - released, c.reopened) << static_cast<int>(c.row);
  }
}

TEST_F(DeviceChangeTest, MonitoringSwitchSavesThenStartsOrStopsTheRxBridge) {
  saved();
  set_rx_monitoring(a(), true);
  EXPECT_TRUE(saved());
  EXPECT_TRUE(a().settings.rx_audio_monitor);
  EXPECT_NE(a().rx_bridge, nullptr);
  EXPECT_EQ(log->opened, 1);
  set_rx_monitoring(a(), false);
  EXPECT_TRUE(saved());
  // A null pointer is the sign that monitoring is off. The bridge is destroyed and not just
  // paused, which the release count confirms.
  EXPECT_EQ(a().rx_bridge, nullptr);
  EXPECT_EQ(log->released, 1);
}

TEST_F(ConfigActionsTest, DeviceListsAreAskedForOnceAfterAnOpeningWhileBothAreEmpty) {
  int calls = 0;
  // The hook only counts and fills no list, so the lists stay empty as on a machine without audio
  // devices.
  const CommSettingsHooks hooks{[&](App&) { ++calls; }};
  // No device at all: the lists stay empty, and are not asked again frame
  // after frame.
  ask_devices_after_opening(a(), hooks);
  ask_devices_after_opening(a(), hooks);
  EXPECT_EQ(calls, 1);
  // Opening the window allows one more request. The very first one needed no such call, as a fresh
  // app starts out ready to ask.
  config_window_opened(a());
  ask_devices_after_opening(a(), hooks);
  ask_devices_after_opening(a(), hooks);
  EXPECT_EQ(calls, 2);
  // Lists already filled: an opening asks nothing.
  a().output_device_names = {"Haut-parleurs"};
  config_window_opened(a());
  ask_devices_after_opening(a(), hooks);
  // Only the output names were filled. One list with content is enough to skip the request, since
  // the rule wants both empty.
  EXPECT_EQ(calls, 2);
  // The operator opens a list: asked whatever the lists hold.
  device_list_opened(a(), hooks);
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace corvane::testing
