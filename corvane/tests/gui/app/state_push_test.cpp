/*
 * These tests check how the app brings a radio into line with its saved settings. connect() opens
 * the link, and the first radio report that pump_radio_events() takes in makes the app queue one
 * batch of commands on links->state() and set radio_synced. The tests play the radio's side: they
 * send events into links->events(), then drain the channels to see what the app sent. The order is
 * connect, send, pump, drain, and a drain empties its channel, so each later check sees only what
 * came after it. Time moves only when a test advances the fixture's clock.
 */
#include <gtest/gtest.h>

#include "app_test_support.h"

namespace corvane::testing {
namespace {

class StatePush : public AppFixture {};

// ptt_on is set before connect(), so the push has to decide whether that transmit request still
// counts. It counts only while the keyer runs: with the keyer stopped, ptt_on falls back to false
// and the batch ends with SetPtt{false}; with it running, both stay true.
TEST_F(StatePush, TransmitSetOfflineDoesNotKeyTheRadioAtSync) {
  struct Case {
    bool keyer_running;
    bool want_ptt;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    App app = make_app();
    app.ptt_on = true;  // TX pressed while no radio answered, or the keyer's transmit phase
    app.keyer.running = c.keyer_running;
    ASSERT_TRUE(app.connect().ok());
    ASSERT_TRUE(links->events().send(ev::Frequency{7'000'000}));
    app.pump_radio_events();
    // SetPtt is the last command of the push, so looking at the back of the batch is enough.
    const std::vector<RadioCommand> sent = drain(links->state());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(describe(sent.back()), describe(RadioCommand{cmd::SetPtt{c.want_ptt}}))
        << "keyer running " << c.keyer_running;
    EXPECT_EQ(app.ptt_on, c.want_ptt);
    app.disconnect();
    // links belongs to the fixture and outlives each App, so leftovers are emptied before the next
    // case.
    drain(links->commands());
  }
}

TEST_F(StatePush, FirstReportPushesTheWholeStateBeforeItIsApplied) {
  App app = make_app();
  // Nearly every numeric setting below has a value of its own (levels 11 to 21, different
  // frequencies, modes and filters), so a command built from the wrong field shows up in the
  // comparison.
  app.settings.frequency_a = 7'100'000;
  app.settings.mode_a = RadioMode::Lsb;
  app.settings.filter_a = 2;
  app.settings.is_data_mode_a = false;
  app.settings.frequency_b = 3'650'000;
  app.settings.mode_b = RadioMode::Cw;
  app.settings.filter_b = 3;
  app.settings.is_data_mode_b = true;
  app.settings.active_vfo = 1;
  app.settings.split_active = true;
  app.settings.af_gain = 11;
  app.settings.rf_gain = 12;
  app.settings.squelch = 13;
  app.settings.mic_gain = 14;
  app.settings.rf_power = 15;
  app.settings.comp_level = 16;
  app.settings.monitor_level = 17;
  app.settings.preamp = 1;
  app.settings.attenuator = true;
  app.settings.agc = 3;
  app.settings.tuner = true;
  app.settings.noise_blanker = true;
  app.settings.noise_reduction = false;
  app.settings.noise_blanker_level = 18;
  app.settings.noise_reduction_level = 19;
  app.scope.stream_enabled = true;
  app.scope.span = 100'000;
  app.settings.usb_rx_level = 20;
  app.settings.usb_tx_level = 21;
  // A non-zero count lets the test see that the sync resets it to 0.
  app.reconnect_attempts = 2;
  ASSERT_TRUE(app.connect().ok());
  // No control touched for long: the report that syncs tells the radio's state
  // before the push, and is dropped all the same.
  clock->advance(std::chrono::seconds(5));
  // 3.7 MHz differs from the saved 3.65 MHz of the active VFO, so applying this report by mistake
  // would change frequency_b.
  ASSERT_TRUE(links->events().send(ev::Frequency{3'700'000}));
  app.pump_radio_events();

  // The order is part of the contract. Frequency, mode and data mode name no VFO, so each group
  // must follow the SelectVfo it is meant for; the third SelectVfo then returns to the active one,
  // here 1.
  const std::vector<RadioCommand> want = {
      cmd::SelectVfo{0},
      cmd::SetFrequency{7'100'000},
      cmd::SetMode{RadioMode::Lsb, 2},
      cmd::SetDataMode{false},
      cmd::SelectVfo{1},
      cmd::SetFrequency{3'650'000},
      cmd::SetMode{RadioMode::Cw, 3},
      cmd::SetDataMode{true},
      cmd::SelectVfo{1},
      cmd::SetSplit{true},
      cmd::SetAfGain{11},
      cmd::SetRfGain{12},
      cmd::SetSquelch{13},
      cmd::SetMicGain{14},
      cmd::SetRfPower{15},
      cmd::SetCompLevel{16},
      cmd::SetMonitorLevel{17},
      cmd::SetPreamp{1},
      cmd::SetAttenuator{true},
      cmd::SetAgc{3},
      cmd::SetTuner{true},
      cmd::SetNoiseBlanker{true},
      cmd::SetNoiseReduction{false},
      cmd::SetNoiseBlankerLevel{18},
      cmd::SetNoiseReductionLevel{19},
      cmd::SetScopeEnabled{true},
      cmd::SetScopeSpan{100'000},
      cmd::SetUsbRxLevel{20},
      cmd::SetUsbTxLevel{21},
      cmd::SetPtt{false},
  };
  EXPECT_EQ(describe_all(drain(links->state())), describe_all(want));
  EXPECT_TRUE(drain(links->commands()).empty()) << "the push is not an order";
  EXPECT_TRUE(app.radio_synced);
  EXPECT_EQ(app.reconnect_attempts, 0u);
  EXPECT_FALSE(app.network_active) << "Local mode";
  EXPECT_EQ(app.settings.frequency_b, 3'650'000u) << "the saved VFO is what stays";
  EXPECT_EQ(windows->redraws_of(kRootWindowId), 1u);

  // Reports that cross the push on the line are dropped too.
  clock->advance(std::chrono::milliseconds(499));
  // The sync opens a window of 500 ms. This report comes 499 ms after it and is dropped; the one
  // sent 1 ms later is applied.
  ASSERT_TRUE(links->events().send(ev::Frequency{3'710'000}));
  app.pump_radio_events();
  EXPECT_EQ(app.settings.frequency_b, 3'650'000u);

  // Synced: later reports push nothing.
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(links->events().send(ev::Frequency{3'700'000}));
  app.pump_radio_events();
  EXPECT_TRUE(drain(links->commands()).empty());
  EXPECT_TRUE(drain(links->state()).empty());
  // The report lands in the working frequency, which showed nothing of the two dropped reports
  // before.
  EXPECT_EQ(app.settings.frequency, 3'700'000u);
}

// The push reaches a local session whole, waking it once, so that the session
// takes it in one piece; and the operator's own orders go to the session on a
// channel of their own, never among the clients' (whose asks the push must not
// undo).
TEST_F(StatePush, ThePushIsOneBatchAndTheOperatorIsNotAClient) {
  for (const std::uint8_t mode : {kConnectionLocal, kConnectionServer}) {
    SCOPED_TRACE(static_cast<int>(mode));
    App app = make_app();
    app.settings.connection_mode = mode;
    ASSERT_TRUE(app.connect().ok());
    std::size_t wakes = 0;
    // Installed after connect() and before the first report, so it counts the wakes of the push
    // alone. One wake for 30 commands means they were queued together.
    links->state().set_send_hook([&wakes] { ++wakes; });
    ASSERT_TRUE(links->events().send(ev::Frequency{7'000'000}));
    app.pump_radio_events();
    EXPECT_EQ(wakes, 1u) << "the push woke the session more than once";
    // 30 is the length of the full list spelled out in
    // FirstReportPushesTheWholeStateBeforeItIsApplied; a command added to the push changes this
    // number here and in the tests below.
    EXPECT_EQ(drain(links->state()).size(), 30u);
    app.send_command(cmd::SetFrequency{7'074'000});
    EXPECT_EQ(describe_all(drain(links->commands())), describe_all({cmd::SetFrequency{7'074'000}}));
    EXPECT_TRUE(drain(links->client_commands()).empty())
        << "the operator's order went among the clients'";
    app.disconnect();
  }
}

// A Status speaks about the link and is no report from the radio, so it must not count as the
// first answer: the link stays up in server mode and radio_synced stays false.
TEST_F(StatePush, StatusFirstNeitherSyncsNorPushes) {
  App app = make_app();
  app.settings.connection_mode = kConnectionServer;
  ASSERT_TRUE(app.connect().ok());
  ASSERT_TRUE(links->events().send(ev::Status{std::string(kStatusRadioOff)}));
  app.pump_radio_events();
  EXPECT_TRUE(drain(links->commands()).empty());
  EXPECT_FALSE(app.radio_synced);
  EXPECT_TRUE(app.link_up);
}

// After a radio-off status the link stays up but the sync is lost, so the next report triggers a
// complete new push. The two modes differ in between: a server keeps network_active, a client
// drops it until the resync.
TEST_F(StatePush, SharedModesResyncAfterANonEndingStatus) {
  struct Case {
    std::uint8_t mode;
    bool network_after_status;
  };
  for (const Case& c : {Case{kConnectionServer, true}, Case{kConnectionClient, false}}) {
    links->serial.clear();
    links->client.clear();
    App app = make_app();
    app.settings.connection_mode = c.mode;
    clock->advance(std::chrono::seconds(1));
    connect_and_sync(app);
    EXPECT_TRUE(app.network_active);

    ASSERT_TRUE(links->events().send(ev::Status{std::string(kStatusRadioOff)}));
    app.pump_radio_events();
    EXPECT_TRUE(app.link_up);
    EXPECT_FALSE(app.radio_synced);
    EXPECT_EQ(app.network_active, c.network_after_status);
    EXPECT_EQ(app.status_line, kReadyStatus) << "the text is not shown";
    EXPECT_EQ(windows->redraws_of(kRootWindowId), 1u);

    // The report need not be a frequency; a Split syncs just as well.
    ASSERT_TRUE(links->events().send(ev::Split{false}));
    app.pump_radio_events();
    EXPECT_TRUE(app.radio_synced);
    EXPECT_TRUE(app.network_active);
    EXPECT_EQ(drain(links->state()).size(), 30u) << "the whole state again";
  }
}

// Unlike the radio-off status, a serial loss is written to status_line with its reason. The next
// report both resyncs and puts kReadyStatus back.
TEST_F(StatePush, ALostRadioIsShownInSharedModesUntilItAnswersAgain) {
  for (const std::uint8_t mode : {kConnectionServer, kConnectionClient}) {
    links->serial.clear();
    links->client.clear();
    App app = make_app();
    app.settings.connection_mode = mode;
    clock->advance(std::chrono::seconds(1));
    connect_and_sync(app);

    ASSERT_TRUE(links->events().send(status_serial_lost("Input/output error")));
    app.pump_radio_events();
    EXPECT_TRUE(app.link_up) << "the shared link stays up and waits for the radio";
    EXPECT_FALSE(app.radio_synced);
    EXPECT_EQ(app.status_line, "Liaison série perdue : Input/output error");

    ASSERT_TRUE(links->events().send(ev::Frequency{7'000'000}));
    app.pump_radio_events();
    EXPECT_TRUE(app.radio_synced);
    EXPECT_EQ(app.status_line, kReadyStatus);
    EXPECT_EQ(drain(links->state()).size(), 30u);
    app.disconnect();
  }
}

TEST_F(StatePush, TheSyncClearsTheSerialLossOnlyWhileItIsStillShown) {
  App app = make_app();
  app.settings.connection_mode = kConnectionServer;
  clock->advance(std::chrono::seconds(1));
  connect_and_sync(app);
  ASSERT_TRUE(links->events().send(status_serial_lost("EIO")));
  app.pump_radio_events();
  ASSERT_EQ(app.status_line, "Liaison série perdue : EIO");
  // Another message replaced it meanwhile (one that starts with the same words
  // among them): the sync leaves it.
  app.status_line = "Liaison série perdue : texte d'une autre source";
  // The sync may clear only the exact loss message it finds still shown. The text now in
  // status_line shares its opening words with the EIO message, so a test on the prefix alone would
  // wrongly wipe it.
  ASSERT_TRUE(links->events().send(ev::Frequency{7'000'000}));
  app.pump_radio_events();
  EXPECT_TRUE(app.radio_synced);
  EXPECT_EQ(app.status_line, "Liaison série perdue : texte d'une autre source");
  app.disconnect();
}

}  // namespace
}  // namespace corvane::testing
