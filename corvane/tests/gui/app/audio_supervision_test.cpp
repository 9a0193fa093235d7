/*
 * Drives the application's audio bridge supervision one frame at a time and checks which of the RX
 * and TX bridges exist afterwards, in what order they were opened and closed, and what the console
 * said. The tests set link, settings and PTT on the application object, then call
 * supervise_audio_bridges() as a frame would. Supervision swaps the bridge opener for a fake that
 * writes to a shared log, while DeviceLoss runs the real opener over scripted devices. Bridges
 * refer to things the fixtures own, so each fixture drops its bridges first when it is destroyed.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "gui/app/audio/sdl_audio_system.h"
#include "gui/app/keyer_test_support.h"

namespace corvane::testing {
namespace {

// Records its pause and its destruction, so a test sees the moment supervision lets go of it. The
// log is borrowed and must outlive the bridge.
class FakeBridge final : public AudioBridge {
 public:
  FakeBridge(std::vector<std::string>* log, std::string name) : log_(log), name_(name) {}
  ~FakeBridge() override { log_->push_back("release " + name_); }
  void pause() override { log_->push_back("pause " + name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class Supervision : public KeyerFixture {
 protected:
  Supervision() {
    AppServices& s = app().services();
    s.open_audio_bridge = [this](BridgeKind kind, const std::string& source,
                                 const std::string&) -> Result<AudioBridgePtr> {
      const std::string name = kind == BridgeKind::Rx ? "rx" : "tx";
      // A refused open returns before the log line, so `log` holds successful opens only. The text
      // is the same for both kinds, which is why a TX failure below also speaks of RX.
      if (failing.count(name)) return make_error("Format d'entrée RX non géré");
      log.push_back("open " + name + " from " + source);
      return AudioBridgePtr(std::make_unique<FakeBridge>(&log, name));
    };
    app().radio_synced = true;
    app().settings.audio_input_device = "radio";
    app().settings.audio_mic_device = "mic";
  }
  ~Supervision() override {
    // The bridges log into this fixture: release them while it still stands.
    app().rx_bridge.reset();
    app().tx_bridge.reset();
  }
  std::vector<std::string> log;
  // Kinds the opener refuses, "rx" or "tx". It is looked up at every open, so a change takes
  // effect on the next supervision call.
  std::set<std::string> failing;
};

TEST_F(Supervision, BridgesFollowLinkMonitoringDataModeAndPtt) {
  struct Case {
    bool link_up, synced, monitor, data, ptt;
    bool want_rx, want_tx;
  };
  // Both bridges need the link up and the radio synced. RX then needs monitoring on and PTT off;
  // TX needs data mode and PTT on. Keying without data mode, the sixth row, therefore leaves
  // neither.
  const Case cases[] = {
      {true, true, true, false, false, true, false},
      {true, true, false, false, false, false, false},
      {true, false, true, true, true, false, false},
      {false, true, true, true, true, false, false},
      {true, true, true, true, true, false, true},
      {true, true, true, false, true, false, false},
      {true, true, false, true, false, false, false},
      {true, true, true, true, false, true, false},
  };
  // All rows run on one application object, so each starts with the bridges the last one left: the
  // second row must close the RX bridge that the first opened.
  for (const Case& c : cases) {
    app().link_up = c.link_up;
    app().radio_synced = c.synced;
    app().settings.rx_audio_monitor = c.monitor;
    app().settings.is_data_mode = c.data;
    app().ptt_on = c.ptt;
    app().supervise_audio_bridges();
    EXPECT_EQ(static_cast<bool>(app().rx_bridge), c.want_rx);
    EXPECT_EQ(static_cast<bool>(app().tx_bridge), c.want_tx);
  }
}

TEST_F(Supervision, KeyingStopsRxBeforeStartingTxAndUnkeyingStartsRxBeforeStoppingTx) {
  app().settings.rx_audio_monitor = true;
  app().settings.is_data_mode = true;
  // Opens the RX bridge first; its log and console lines are then cleared so that only the switch
  // to transmit is compared.
  app().supervise_audio_bridges();
  console->clear();
  log.clear();
  app().ptt_on = true;
  app().supervise_audio_bridges();
  // RX is fully released before TX opens, so the two never overlap on keying.
  EXPECT_EQ(log, (std::vector<std::string>{"pause rx", "release rx", "open tx from mic"}));
  EXPECT_EQ(
      console->lines(Stream::Out),
      (std::vector<std::string>{"Pont audio d'écoute RX désactivé",
                                "Pont audio d'émission TX activé (Micro PC -> Icom TX USB)"}));
  log.clear();
  console->clear();
  app().ptt_on = false;
  app().supervise_audio_bridges();
  // On unkeying the order is reversed: RX is already open when TX is paused and released.
  EXPECT_EQ(log, (std::vector<std::string>{"open rx from radio", "pause tx", "release tx"}));
  EXPECT_EQ(
      console->lines(Stream::Out),
      (std::vector<std::string>{"Pont audio d'écoute RX activé (Transceiver -> Haut-parleurs PC)",
                                "Pont audio d'émission TX désactivé"}));
  log.clear();
  app().supervise_audio_bridges();
  EXPECT_TRUE(log.empty()) << "nothing changes once the bridges are as wanted";
}

// There is no back-off and no "already reported" state: two frames with a failing opener give two
// identical lines.
TEST_F(Supervision, AFailedStartIsReportedOnEveryFrameUntilItWorks) {
  app().settings.rx_audio_monitor = true;
  failing = {"rx"};
  app().supervise_audio_bridges();
  app().supervise_audio_bridges();
  EXPECT_FALSE(app().rx_bridge);
  const std::string line =
      "Échec de l'activation du retour d'écoute RX : Format d'entrée RX non géré";
  EXPECT_EQ(console->lines(Stream::Err), (std::vector<std::string>{line, line}));
  failing.clear();
  app().supervise_audio_bridges();
  EXPECT_TRUE(app().rx_bridge);
  // Still the two lines from before: the successful start adds no error.
  EXPECT_EQ(console->lines(Stream::Err).size(), 2u);

  app().settings.is_data_mode = true;
  app().ptt_on = true;
  // Assigning replaces the set, so RX may open again and only TX is refused.
  failing = {"tx"};
  console->clear();
  app().supervise_audio_bridges();
  EXPECT_EQ(console->lines(Stream::Err),
            (std::vector<std::string>{
                "Échec de l'activation du pont d'émission TX : Format d'entrée RX non géré"}));
}

TEST_F(Supervision, RefreshListsDevicesAndFillsOnlyEmptySettingsWithDefaultNames) {
  // c2 and c3 share the name X, so the list numbers them "X [1]" and "X [2]"; a name that occurs
  // once gets no number.
  audio->capture = {device("c1", "Mic", std::nullopt, "Webcam"), device("c2", "X"),
                    device("c3", "X")};
  audio->playback = {device("p1", "Speakers", "Front", "Realtek")};
  audio->default_capture = device("c1", "Mic", std::nullopt, "Webcam");
  audio->default_playback = device("p1", "Speakers", "Front", "Realtek");
  // Spaces alone count as empty, so this setting is filled in too.
  app().settings.audio_input_device = "  ";
  app().settings.audio_output_device = "";
  // Not blank, so the refresh must leave it as it is.
  app().settings.audio_monitor_device = "Par défaut";
  app().settings.audio_mic_device = "";
  app().refresh_audio_devices();
  EXPECT_EQ(app().input_device_names, (std::vector<std::string>{"Mic (Webcam)", "X [1]", "X [2]"}));
  EXPECT_EQ(app().output_device_names, (std::vector<std::string>{"Speakers (Front - Realtek)"}));
  // The setting receives the bare device name "Mic", not the longer "Mic (Webcam)" shown in the
  // list.
  EXPECT_EQ(app().settings.audio_input_device, "Mic");
  EXPECT_EQ(app().settings.audio_output_device, "Speakers");
  EXPECT_EQ(app().settings.audio_monitor_device, "Par défaut");
  EXPECT_EQ(app().settings.audio_mic_device, "Mic");

  // With no playback device the old list must be emptied, and with no default the blank setting
  // stays blank.
  audio->playback.clear();
  audio->default_playback.reset();
  app().settings.audio_output_device = "";
  app().refresh_audio_devices();
  EXPECT_TRUE(app().output_device_names.empty());
  EXPECT_EQ(app().settings.audio_output_device, "");
}

// A look at the device lists (the settings window's refresh) is not repeated on
// the next frame: SDL's audio, and with it the driver's watch for new cards (a
// thread that wakes ten times a second with ALSA), is down again as soon as the
// lists are read, without waiting for frames that an idle program may not draw.
// On SDL's silent driver, which every machine has.
TEST_F(Supervision, ARefreshLeavesTheSoundSystemAtRest) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Replaces the fixture's scripted sound layer with the real SDL one for this test.
  app().services().audio = make_sdl_audio_system();
  app().settings.audio_output_device = "";
  app().refresh_audio_devices();
  // Shows that SDL was really queried; otherwise the check that its audio is down would pass
  // without proving anything.
  EXPECT_FALSE(app().output_device_names.empty()) << "the silent driver lists its device";
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio still up after the refresh";
  // A frame's supervision with nothing to run changes nothing.
  app().supervise_audio_bridges();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
}  // namespace corvane::testing

namespace corvane::testing {
namespace {

// The program's own bridge over the scripted sound layer: the radio's sound card is
// unplugged while the RX bridge runs, then plugged back in.
class DeviceLoss : public KeyerFixture {
 protected:
  DeviceLoss() {
    audio->capture = {device("radio-in", "USB Audio CODEC")};
    audio->playback = {device("speakers", "Speakers")};
    AppServices& s = app().services();
    // The real bridge code with the scripted layer beneath it, so a stream lost there travels the
    // same path as a real one.
    s.open_audio_bridge = [this](BridgeKind kind, const std::string& source,
                                 const std::string& destination) {
      return open_audio_bridge(*audio, kind, source, destination, console);
    };
    app().link_up = true;
    app().radio_synced = true;
    app().settings.rx_audio_monitor = true;
    app().settings.audio_input_device = "USB Audio CODEC";
    app().settings.audio_monitor_device = "Speakers";
  }
  // The bridge holds streams of the scripted layer and is released before the rest of the fixture
  // goes.
  ~DeviceLoss() override { app().rx_bridge.reset(); }
};

TEST_F(DeviceLoss, ARemovedDeviceIsReportedAndTheBridgeComesBackWithIt) {
  app().supervise_audio_bridges();
  ASSERT_TRUE(app().rx_bridge);
  console->clear();

  // Unplugged: the capture stream stops by itself.
  audio->streams.at("radio-in")->lose("périphérique déconnecté");
  // A copy, since the next line empties the list; the same card is plugged back in later.
  const AudioDevice card = audio->capture.front();
  audio->capture.clear();
  // One call does both halves: it drops the bridge whose stream was lost, then tries to open a new
  // one and fails because the card is no longer listed. Hence two error lines, the loss first.
  app().supervise_audio_bridges();
  EXPECT_FALSE(app().rx_bridge);
  EXPECT_EQ(console->lines(Stream::Err),
            (std::vector<std::string>{
                "Erreur flux capture RX : périphérique déconnecté",
                "Échec de l'activation du retour d'écoute RX : Périphérique de réception audio "
                "RX introuvable"}));
  EXPECT_EQ(console->lines(Stream::Out),
            (std::vector<std::string>{"Pont audio d'écoute RX désactivé"}));

  // Still away: every frame tries again and says why it cannot.
  console->clear();
  app().supervise_audio_bridges();
  EXPECT_FALSE(app().rx_bridge);
  // One line this time: there is no running stream left to report a loss, only the failed open.
  EXPECT_EQ(console->lines(Stream::Err).size(), 1u);

  // Back: the next frame starts the bridge again, on the new stream.
  console->clear();
  audio->capture = {card};
  app().supervise_audio_bridges();
  ASSERT_TRUE(app().rx_bridge);
  EXPECT_TRUE(console->lines(Stream::Err).empty());
  EXPECT_EQ(console->lines(Stream::Out),
            (std::vector<std::string>{
                "Pont audio d'écoute RX activé (Transceiver -> Haut-parleurs PC)"}));
  // The same id now leads to a stream that is not lost, so the bridge is not running on the dead
  // one.
  EXPECT_FALSE(audio->streams.at("radio-in")->lost());
  // A further frame must keep the new bridge; the earlier loss must not be counted against it.
  app().supervise_audio_bridges();
  EXPECT_TRUE(app().rx_bridge);
}

}  // namespace
}  // namespace corvane::testing
