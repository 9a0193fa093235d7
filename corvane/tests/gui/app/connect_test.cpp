/*
 * Checks how App opens, closes and reopens a radio link. connect() turns the settings into session
 * parameters, which the fixture's links record, so a test can inspect them and use the worker's
 * channel ends itself. disconnect() is then checked for what it sends, which flags it clears and
 * which channel ends it drops. The last test needs no link: it derives the LED word for the knob
 * from two App flags.
 */
#include <gtest/gtest.h>

#include "app_test_support.h"

namespace corvane::testing {
namespace {

class Connect : public AppFixture {};

TEST_F(Connect, LocalAndServerStartTheSerialSessionWithTheSettings) {
  struct Case {
    std::uint8_t mode;
    std::uint8_t radio;
    std::string proxies;
    std::uint8_t want_address;
    std::optional<std::string> want_proxies;
    bool want_network;
  };
  // The radio index picks the address: 0 gives 0x94, 4 gives 0x98. A proxy list of blanks becomes
  // nullopt just like an empty one, while " COM20;COM21 " loses its outer spaces and keeps its
  // separator.
  for (const Case& c : {Case{kConnectionLocal, 0, "", 0x94, std::nullopt, false},
                        Case{kConnectionLocal, 1, "  \t ", 0xA4, std::nullopt, false},
                        Case{kConnectionServer, 2, " COM20;COM21 ", 0xA2, "COM20;COM21", true},
                        Case{kConnectionServer, 4, "COM9", 0x98, "COM9", true}}) {
    // The recorder is shared by the cases while each App is new, so earlier sessions must go
    // before the count of one below can hold.
    links->serial.clear();
    App app = make_app();
    app.settings.connection_mode = c.mode;
    app.settings.selected_radio = c.radio;
    app.settings.proxy_port_name = c.proxies;
    app.settings.port_name = "/dev/ttyUSB3";
    app.settings.baud_rate = 19200;
    app.settings.network_server_port = 50321;
    app.settings.show_config_window = true;
    ASSERT_TRUE(app.connect().ok());

    ASSERT_EQ(links->serial.size(), 1u);
    EXPECT_TRUE(links->client.empty());
    const SerialSessionParams& p = links->serial.back();
    EXPECT_EQ(p.port_name, "/dev/ttyUSB3");
    EXPECT_EQ(p.baud_rate, 19200u);
    EXPECT_EQ(p.radio_address, c.want_address);
    EXPECT_EQ(p.model, c.radio);
    EXPECT_EQ(p.proxy_port_names, c.want_proxies);
    EXPECT_EQ(p.server_mode, c.mode == kConnectionServer);
    EXPECT_EQ(p.server_port, 50321);
    // The session must hold the App's own flag, because disconnect() raises that flag to stop the
    // worker.
    EXPECT_EQ(p.stop, app.stop_flag);
    EXPECT_FALSE(stop_requested(p.stop));
    // A started session counts as a link at once, but not yet as a synced radio. Server mode also
    // marks the network active here, without waiting for an event.
    EXPECT_TRUE(app.link_up);
    EXPECT_FALSE(app.radio_synced);
    EXPECT_EQ(app.network_active, c.want_network);
    EXPECT_FALSE(app.settings.show_config_window) << "settings cannot change while linked";
    EXPECT_TRUE(app.command_sender && app.event_receiver);
    // The worker holds the other ends of the GUI's channels. The operator's
    // orders have their own: the operator is not one of the session's clients.
    ASSERT_TRUE(app.command_sender->send(cmd::SetTuner{true}));
    EXPECT_EQ(drain(links->serial.back().station_receiver),
              std::vector<RadioCommand>{cmd::SetTuner{true}});
    EXPECT_TRUE(drain(links->serial.back().command_receiver).empty());
    ASSERT_TRUE(links->serial.back().event_sender.send(ev::Split{true}));
    EXPECT_TRUE(app.event_receiver->try_recv().has_value());
  }
}

TEST_F(Connect, ClientModeStartsTheTcpClientWithTheAddressAsTyped) {
  App app = make_app();
  app.settings.connection_mode = kConnectionClient;
  app.settings.network_client_ip = " 192.0.2.7 ";
  app.settings.network_server_port = 50999;
  ASSERT_TRUE(app.connect().ok());
  ASSERT_EQ(links->client.size(), 1u);
  EXPECT_TRUE(links->serial.empty());
  const NetworkClientParams& p = links->client.back();
  // The spaces survive, unlike those around the proxy list, which connect() trims.
  EXPECT_EQ(p.server_address, " 192.0.2.7 ");
  EXPECT_EQ(p.server_port, 50999);
  EXPECT_EQ(p.radio_address, 0x94);
  EXPECT_TRUE(app.link_up);
  EXPECT_FALSE(app.network_active) << "set by the first radio event";
}

TEST_F(Connect, DisconnectSendsPttOffThenEndOfSessionAndClearsTheLink) {
  struct Case {
    bool transmitting;
    std::vector<RadioCommand> want;
  };
  // When the App is not transmitting, no PTT off is expected, just EndSession.
  for (const Case& c :
       {Case{true, {cmd::SetPtt{false}, cmd::EndSession{}}}, Case{false, {cmd::EndSession{}}}}) {
    links->serial.clear();
    App app = make_app();
    auto [led_sender, led_receiver] = make_channel<Rc28LedWord>();
    app.rc28_led_sender = led_sender;
    app.rc28_connected = true;
    ASSERT_TRUE(app.connect().ok());
    // Set by hand, so that the checks after disconnect() can see it go from true to false.
    app.radio_synced = true;
    app.ptt_on = c.transmitting;
    // Copied before the call: the flag that the old worker holds must be found raised afterwards,
    // whatever the App does with its own member.
    const StopFlag link_flag = app.stop_flag;
    const Instant before = clock->now();

    app.disconnect();

    EXPECT_EQ(describe_all(drain(links->serial.back().station_receiver)), describe_all(c.want));
    EXPECT_FALSE(app.ptt_on);
    EXPECT_TRUE(stop_requested(link_flag));
    // No sleep on the GUI thread: disconnect waits for the worker's end instead.
    EXPECT_EQ(clock->now(), before);
    EXPECT_FALSE(app.link_up || app.radio_synced || app.network_active);
    EXPECT_FALSE(app.command_sender || app.event_receiver);
    RecvResult<Rc28LedWord> led = led_receiver.try_recv();
    ASSERT_TRUE(led.has_value());
    // ptt_on has to be cleared before this word is built. In the transmitting case a word built
    // earlier would be 0x01000001.
    EXPECT_EQ(*led.value, 0x01000000u) << "knob connected, not transmitting";
    // The worker sees the GUI's ends closed.
    EXPECT_FALSE(links->serial.back().event_sender.send(ev::Split{true}));
  }
}

TEST_F(Connect, DisconnectWithoutLinkSendsNothing) {
  App app = make_app();
  // There is no command sender yet, so disconnect() has to cope with an App that has no channels.
  app.disconnect();
  EXPECT_FALSE(app.link_up || app.radio_synced || app.network_active);
  EXPECT_EQ(links->started(), 0u);
}

// A run that died keyed may have left the radio transmitting: the first radio
// link of the next run releases it once, whatever its mode; later links of the
// run do not (a Client-mode link touches no radio of its own).
TEST_F(Connect, TheFirstRadioLinkOfARunReleasesTheTransmitterOnce) {
  App app = make_app();
  // The Client link comes first to show that it does not use up the release. Two of the three
  // links are serial: serial[0] is the Server link and carries the release, serial[1] is the Local
  // one and does not.
  app.settings.connection_mode = kConnectionClient;
  ASSERT_TRUE(app.connect().ok());
  app.disconnect();
  app.settings.connection_mode = kConnectionServer;
  ASSERT_TRUE(app.connect().ok());
  app.disconnect();
  app.settings.connection_mode = kConnectionLocal;
  ASSERT_TRUE(app.connect().ok());
  app.disconnect();
  ASSERT_EQ(links->serial.size(), 2u);
  EXPECT_TRUE(links->serial[0].release_at_start);
  EXPECT_FALSE(links->serial[1].release_at_start);
}

TEST_F(Connect, EachLinkGetsItsOwnChannelsAndStopFlag) {
  App app = make_app();
  ASSERT_TRUE(app.connect().ok());
  const StopFlag first_flag = app.stop_flag;
  app.disconnect();
  app.settings.connection_mode = kConnectionClient;
  ASSERT_TRUE(app.connect().ok());
  EXPECT_TRUE(stop_requested(first_flag)) << "the old worker keeps seeing its stop";
  EXPECT_FALSE(stop_requested(app.stop_flag));
  // Lowering and reusing one flag would let an old worker that had not looked at it yet run on, so
  // a new link needs a new flag.
  EXPECT_NE(app.stop_flag, first_flag);
  ASSERT_EQ(links->client.size(), 1u);
  // Sent after the second connect(), so it must reach the client session and not the queue of the
  // first link, which has not been drained yet.
  ASSERT_TRUE(app.command_sender->send(cmd::SetSplit{true}));
  EXPECT_EQ(drain(links->serial.back().station_receiver),
            std::vector<RadioCommand>{cmd::EndSession{}})
      << "the first link got only its end of session";
  EXPECT_EQ(drain(links->client.back().command_receiver).size(), 1u);

  // A new link over one that is still up stops the old worker too.
  const StopFlag client_flag = app.stop_flag;
  ASSERT_TRUE(app.connect().ok());
  EXPECT_TRUE(stop_requested(client_flag));
  EXPECT_FALSE(stop_requested(app.stop_flag));
}

TEST_F(Connect, AudioBridgesStopWithTheLinkRxFirst) {
  // Writes its pause and its destruction to a log shared by both bridges, which makes the order
  // between them visible.
  struct FakeBridge : AudioBridge {
    explicit FakeBridge(std::vector<std::string>* log, std::string name)
        : log(log), name(std::move(name)) {}
    void pause() override { log->push_back("pause " + name); }
    ~FakeBridge() override { log->push_back("release " + name); }
    std::vector<std::string>* log;
    std::string name;
  };
  // Declared before app and so destroyed after it: a bridge that the App still owns at the end
  // writes here through a raw pointer from its destructor.
  std::vector<std::string> log;
  App app = make_app();
  ASSERT_TRUE(app.connect().ok());
  app.rx_bridge = std::make_unique<FakeBridge>(&log, "rx");
  app.tx_bridge = std::make_unique<FakeBridge>(&log, "tx");
  // Drops anything printed so far, so that the exact comparison below sees the lines of
  // disconnect() alone.
  console->clear();
  app.disconnect();
  // The RX bridge is paused and released before the TX bridge is touched. Pausing both first would
  // fail this comparison.
  EXPECT_EQ(log, (std::vector<std::string>{"pause rx", "release rx", "pause tx", "release tx"}));
  EXPECT_EQ(console->lines(Stream::Out),
            (std::vector<std::string>{"Pont audio d'écoute RX désactivé",
                                      "Pont audio d'émission TX désactivé"}));
  EXPECT_FALSE(app.rx_bridge || app.tx_bridge);
}

TEST(Rc28Leds, WordFromKnobAndTransmitState) {
  struct Case {
    bool knob, ptt;
    Rc28LedWord want;
  };
  TempDir dir;
  AppServices s;
  s.working_dir = dir.path();
  s.console = std::make_shared<MemoryConsole>();
  App app = App::create(s);
  EXPECT_EQ(app.rc28_led_word(), 0u);
  app.send_rc28_leds();  // no channel yet: nothing happens
  auto [sender, receiver] = make_channel<Rc28LedWord>();
  app.rc28_led_sender = sender;
  // The two flags set separate bits: knob 0x01000000 and transmit 0x00000001 together give
  // 0x01000001.
  for (const Case& c : {Case{false, false, 0x00000000}, Case{true, false, 0x01000000},
                        Case{false, true, 0x00000001}, Case{true, true, 0x01000001}}) {
    app.rc28_connected = c.knob;
    app.ptt_on = c.ptt;
    app.send_rc28_leds();
    // Taking the word out here keeps the next case from reading an old one.
    RecvResult<Rc28LedWord> r = receiver.try_recv();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r.value, c.want);
  }
}

}  // namespace
}  // namespace corvane::testing
