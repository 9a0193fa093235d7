/*
 * Feeds radio events into an App through the link's channel and checks what pump_radio_events()
 * makes of them. An event may change settings, meters or the scope, ask for redraws, update the
 * knob's LEDs or end the link. Reports of settings are ignored for 500 ms after a local action,
 * while status events are judged by their kind and the connection mode. Time comes from the
 * fixture's clock, so a test advances it and then calls the tick that depends on it.
 * tick_reconnect() restores a lost link as long as attempts remain.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_test_support.h"
#include "comm_network/tcp_client.h"
#include "database/database.h"
#include "database/sqlite_db.h"

namespace corvane::testing {
namespace {

class EventPump : public AppFixture {
 protected:
  void SetUp() override {
    app_.emplace(make_app());
    // A second is longer than the 500 ms gate, so anything stamped while the App was made cannot
    // hold back the reports of a test.
    clock->advance(std::chrono::seconds(1));
    connect_and_sync(app());
  }
  App& app() { return *app_; }
  // Sends one event as the worker would and handles it at once. The ASSERT returns from this
  // helper and not from the calling test, which goes on after a failed send.
  void pump(RadioEvent e) {
    ASSERT_TRUE(links->events().send(std::move(e)));
    app().pump_radio_events();
  }
  // Optional, so that a test can replace the App with emplace() when it needs a fresh one or has
  // to set the mode before connecting.
  std::optional<App> app_;
};

struct GateCase {
  const char* what;
  // A factory and not a stored event, because pump() consumes its argument and each case is pumped
  // twice.
  std::function<RadioEvent()> event;
  // Reads the App to tell whether the event took effect. It must be false for a fresh App, or the
  // check at 499 ms would fail for a gated event.
  std::function<bool(const App&)> applied;
  // False for meters and sweeps: they carry no setting the operator could have just changed, and
  // are expected to show even inside the 500 ms.
  bool gated;
};

TEST_F(EventPump, ReportsInside500MsOfALocalActionAreDropped) {
  const std::vector<GateCase> cases = {
      {"frequency", [] { return ev::Frequency{7'123'000}; },
       [](const App& a) {
         return a.settings.frequency == 7'123'000 && a.settings.frequency_a == 7'123'000;
       },
       true},
      {"mode",
       [] {
         return ev::Mode{RadioMode::Cw, 3, true};
       },
       [](const App& a) {
         return a.settings.mode == RadioMode::Cw && a.settings.filter == 3 &&
                a.settings.is_data_mode;
       },
       true},
      {"active vfo", [] { return ev::ActiveVfo{1}; },
       [](const App& a) { return a.settings.active_vfo == 1; }, true},
      {"split", [] { return ev::Split{true}; },
       [](const App& a) { return a.settings.split_active; }, true},
      {"transmit", [] { return ev::Transmit{true}; }, [](const App& a) { return a.ptt_on; }, true},
      {"af gain", [] { return ev::AfGain{3}; },
       [](const App& a) { return a.settings.af_gain == 3; }, true},
      {"usb tx level", [] { return ev::UsbTxLevel{9}; },
       [](const App& a) { return a.settings.usb_tx_level == 9; }, true},
      {"preamp", [] { return ev::Preamp{2}; }, [](const App& a) { return a.settings.preamp == 2; },
       true},
      {"tuner", [] { return ev::Tuner{true}; }, [](const App& a) { return a.settings.tuner; },
       true},
      {"scope span", [] { return ev::ScopeSpan{5'000}; },
       [](const App& a) { return a.scope.span == 5'000; }, true},
      {"meter",
       [] {
         return ev::Meter{0x02, 120};
       },
       [](const App& a) { return a.s_meter == 120; }, false},
      {"sweep", [] { return ev::ScopeWaveform{std::vector<std::uint8_t>(475, 90)}; },
       [](const App& a) { return !a.scope.history.empty(); }, false},
  };
  for (const GateCase& c : cases) {
    // A new App for each case, since a value applied or a stamp left by an earlier row would spoil
    // the check at 499 ms.
    app_.emplace(make_app());
    connect_and_sync(app());
    clock->advance(std::chrono::milliseconds(100));
    app().stamp_local_action();
    clock->advance(std::chrono::milliseconds(499));
    pump(c.event());
    EXPECT_EQ(c.applied(app()), !c.gated) << c.what << " at 499 ms";
    // The gate is open at exactly 500 ms: a report at 499 ms has no effect, and the same report
    // one millisecond later is applied.
    clock->advance(std::chrono::milliseconds(1));
    pump(c.event());
    EXPECT_TRUE(c.applied(app())) << c.what << " at 500 ms";
  }
}

TEST_F(EventPump, WhatTheRadioReportsIsNeverSentBack) {
  // Its knob turned, then its VFO switched on its front panel.
  for (const RadioEvent& e : {RadioEvent{ev::Frequency{7'123'000}}, RadioEvent{ev::ActiveVfo{1}}}) {
    pump(e);
    clock->advance(std::chrono::milliseconds(100));
    app().tick_frequency_throttle();
    EXPECT_TRUE(drain(links->commands()).empty()) << describe(e);
  }
  // The program's own change goes out.
  app().set_frequency(7'200'000);
  clock->advance(std::chrono::milliseconds(100));
  // One command is expected in all, which also shows that the two earlier reports left nothing
  // waiting in the throttle.
  app().tick_frequency_throttle();
  EXPECT_EQ(describe_all(drain(links->commands())),
            describe_all({RadioCommand{cmd::SetFrequency{7'200'000}}}));
}

// The radio names each meter by its sub-command: 02 S, 11 power, 12 SWR, 13 ALC,
// 14 compression. A report fills its own meter and leaves every other one alone.
TEST_F(EventPump, EachMeterReportFillsItsOwnMeter) {
  struct Case {
    const char* what;
    std::uint8_t id;
    // A pointer to member lets the loops below read and write whichever meter a row names.
    std::uint8_t App::*meter;
  };
  const Case cases[] = {
      {"S", 0x02, &App::s_meter},       {"PO", 0x11, &App::po_meter},
      {"SWR", 0x12, &App::swr_meter},   {"ALC", 0x13, &App::alc_meter},
      {"COMP", 0x14, &App::comp_meter},
  };
  for (const Case& c : cases) {
    // The filler 7 differs from both 0 and 200, so a meter wrongly reset and a meter wrongly
    // filled both show up.
    for (const Case& other : cases) app().*other.meter = 7;
    pump(ev::Meter{c.id, 200});
    for (const Case& other : cases) {
      EXPECT_EQ(app().*other.meter, other.id == c.id ? 200 : 7)
          << c.what << " report, " << other.what << " meter";
    }
  }
}

TEST_F(EventPump, AClockReadingBeforeTheLastActionCountsAsNoTime) {
  // The elapsed time comes to minus 5 s. Taken as zero it lies inside the 500 ms gate, so the
  // split report is dropped.
  app().last_local_action = clock->now() + std::chrono::seconds(5);
  pump(ev::Split{true});
  EXPECT_FALSE(app().settings.split_active);
}

TEST_F(EventPump, OnlyChangesAskForRedraws) {
  struct Case {
    const char* what;
    RadioEvent event;
    std::string_view window;  // empty: no redraw at all
  };
  // These three flags decide the rows below: a meter report asks for nothing while the mid window
  // is hidden, but levels and sweeps redraw because their windows are shown.
  app().settings.show_mid_window = false;
  app().scope.show_window = true;
  app().settings.show_gains_window = true;
  // The rows share one App and depend on their order: "same frequency" and "same mode" repeat the
  // value that the row before them has just stored.
  const std::vector<Case> cases = {
      {"new frequency", ev::Frequency{7'000'000}, window_key(WindowId::Vfo)},
      {"same frequency", ev::Frequency{7'000'000}, ""},
      {"new mode", ev::Mode{RadioMode::Am, 1, false}, window_key(WindowId::Vfo)},
      {"same mode", ev::Mode{RadioMode::Am, 1, false}, ""},
      {"meter with the mid window hidden", ev::Meter{0x02, 50}, ""},
      {"unknown meter", ev::Meter{0x01, 50}, ""},
      {"transmit", ev::Transmit{true}, window_key(WindowId::Reception)},
      {"level with the gains window shown", ev::RfGain{10}, window_key(WindowId::Gains)},
      {"sweep with the scope shown", ev::ScopeWaveform{{1, 2, 3}}, window_key(WindowId::Scope)},
      {"empty sweep with the scope shown", ev::ScopeWaveform{{}}, window_key(WindowId::Scope)},
      {"new span", ev::ScopeSpan{20'000}, window_key(WindowId::Scope)},
  };
  for (const Case& c : cases) {
    windows->entries.clear();
    pump(c.event);
    if (c.window.empty()) {
      EXPECT_TRUE(windows->entries.empty()) << c.what;
    } else {
      EXPECT_EQ(windows->redraws_of(c.window), 1u) << c.what;
      // A change redraws the root window as well as its own, once each.
      EXPECT_EQ(windows->redraws_of(kRootWindowId), 1u) << c.what;
    }
  }
  // The value was stored although the hidden window meant that no redraw was asked for.
  EXPECT_EQ(app().s_meter, 50);
}

TEST_F(EventPump, FrequencyReportsRefreshTheListsOnlyWhenTheyMoveTheVfo) {
  // The App finds its stations in memories.db in its working folder. The row inserted here lies on
  // the frequency reported next and is valid from 0000 to 2400, so it matches at any hour.
  Result<Db> db = open_database((dir.path() / "memories.db").string());
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->exec("INSERT INTO eibi (frequency, station, time, language, target) VALUES "
                       "(7200000, 'Radio Un', '0000-2400', 'F', 'EU')")
                  .ok());
  pump(ev::Frequency{7'200'000});
  ASSERT_EQ(app().stations_near_vfo.size(), 1u);
  EXPECT_EQ(app().frequency_text, "7.200000");

  // An empty list and a "?" act as markers: whatever the next report rebuilds will replace them.
  app().stations_near_vfo.clear();
  app().frequency_text = "?";
  pump(ev::Frequency{7'200'000});
  EXPECT_EQ(app().frequency_text, "7.200000") << "rebuilt also when unchanged";
  EXPECT_TRUE(app().stations_near_vfo.empty()) << "no refresh for an unchanged frequency";

  // Switching to VFO 1 copies its stored 7,200,500 Hz into the current frequency, and the text
  // follows as 7.200500.
  app().settings.frequency_b = 7'200'500;
  pump(ev::ActiveVfo{1});
  EXPECT_EQ(app().settings.frequency, 7'200'500u);
  EXPECT_EQ(app().frequency_text, "7.200500");
  EXPECT_TRUE(app().stations_near_vfo.empty()) << "a VFO switch does not refresh the lists";

  pump(ev::Frequency{145'000'000});
  EXPECT_EQ(app().settings.frequency, 145'000'000u) << "reports are stored without clamping";
  // VFO 1 is still active, so the report is written to frequency_b as well as to the current
  // frequency.
  EXPECT_EQ(app().settings.frequency_b, 145'000'000u);
}

TEST_F(EventPump, TransmitReportsReachTheKnobLeds) {
  auto [sender, receiver] = make_channel<Rc28LedWord>();
  app().rc28_led_sender = sender;
  pump(ev::Transmit{true});
  RecvResult<Rc28LedWord> r = receiver.try_recv();
  ASSERT_TRUE(r.has_value());
  // The knob is not marked connected here, so the transmit bit stands alone.
  EXPECT_EQ(*r.value, 0x00000001u);
}

TEST_F(EventPump, LocalStatusEndsTheLinkWithTheLastText) {
  windows->entries.clear();
  // Both events wait in the channel before a single pump, which has to handle the second one
  // although the first already ends the link.
  ASSERT_TRUE(links->events().send(status_serial_lost("premier")));
  ASSERT_TRUE(links->events().send(status_serial_lost("second")));
  app().pump_radio_events();
  EXPECT_FALSE(app().link_up || app().radio_synced);
  EXPECT_FALSE(app().event_receiver);
  EXPECT_EQ(app().status_line, "Liaison série perdue : second");
  EXPECT_EQ(windows->redraws_of(kRootWindowId), 1u) << "the new status line is drawn";
  EXPECT_EQ(drain(links->commands()), std::vector<RadioCommand>{cmd::EndSession{}})
      << "one disconnect";
  EXPECT_FALSE(app().reconnect_deadline);
}

TEST_F(EventPump, ServerLostEndsTheLinkInEveryMode) {
  app_.emplace(make_app());
  // The mode has to be set before connecting, since connect() picks the kind of session from it.
  app().settings.connection_mode = kConnectionClient;
  connect_and_sync(app());
  pump(status_server_lost());
  EXPECT_FALSE(app().link_up);
  EXPECT_EQ(app().status_line, kStatusServerLost);
}

// What a status does follows its kind; its text is only shown.
TEST_F(EventPump, StatusKindNotItsWordingDecides) {
  app_.emplace(make_app());
  app().settings.connection_mode = kConnectionClient;
  connect_and_sync(app());
  // The text reads like a lost server but its kind is Info, so the link must survive. The next
  // event is the reverse: a neutral text with the kind ServerLost, which ends the link.
  pump(ev::Status{"Liaison serveur perdue (texte d'information)", ev::StatusKind::Info});
  EXPECT_TRUE(app().link_up);
  EXPECT_EQ(app().status_line, kReadyStatus) << "an information text is not shown";
  pump(ev::Status{"texte quelconque", ev::StatusKind::ServerLost});
  EXPECT_FALSE(app().link_up);
  EXPECT_EQ(app().status_line, "texte quelconque");
}

TEST_F(EventPump, ClientShowsAnUnknownServerAddressAndKeepsTheLink) {
  app_.emplace(make_app());
  app().settings.connection_mode = kConnectionClient;
  connect_and_sync(app());
  const ev::Status status = status_server_address_unknown("radio.invalid");
  const std::string text = status.text;
  pump(status);
  EXPECT_TRUE(app().link_up);
  // The link stays up, but the radio no longer counts as synced.
  EXPECT_FALSE(app().radio_synced);
  EXPECT_EQ(app().status_line, text);

  // Any other status of the shared modes stays hidden.
  app().status_line = "avant";
  // The same status ends a link in the default mode, as the tests below show. In Client mode it
  // neither ends the link nor replaces the status line.
  pump(ev::Status{std::string(kStatusRadioOff)});
  EXPECT_TRUE(app().link_up);
  EXPECT_EQ(app().status_line, "avant");
}

TEST_F(EventPump, LostLinkWithoutAttemptsStaysDown) {
  pump(ev::Status{std::string(kStatusRadioOff)});
  // Far beyond the 1500 ms reconnect delay, so a retry that had been planned would have run by
  // this tick.
  clock->advance(std::chrono::seconds(10));
  app().tick_reconnect();
  EXPECT_EQ(links->started(), 1u);
  EXPECT_FALSE(app().link_up);
  EXPECT_EQ(app().status_line, kStatusRadioOff);
}

TEST_F(EventPump, PowerOnAttemptsReconnectTwiceThenShowTheText) {
  app_.emplace(make_app());
  // SetUp has already recorded a link. Clearing it lets the sizes below count from this App's
  // first connect().
  links->serial.clear();
  app().reconnect_attempts = kPowerOnReconnectAttempts;
  ASSERT_TRUE(app().connect().ok());

  for (int attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(links->events().send(ev::Status{std::string(kStatusRadioOff)}));
    app().pump_radio_events();
    ASSERT_FALSE(app().link_up) << attempt;
    EXPECT_EQ(app().status_line, kReconnectStatus);
    // Each loss uses up one attempt, leaving 1 and then 0. The reconnect must not refill the
    // count, or a dead radio would be retried without end.
    EXPECT_EQ(app().reconnect_attempts, 2u - attempt);
    ASSERT_TRUE(app().reconnect_deadline);
    EXPECT_EQ(*app().reconnect_deadline, clock->now() + std::chrono::milliseconds(1500));

    windows->entries.clear();
    clock->advance(std::chrono::milliseconds(1499));
    app().tick_reconnect();
    EXPECT_EQ(links->serial.size(), static_cast<std::size_t>(attempt)) << "not yet";
    // While waiting, the tick asks for a root redraw in 100 ms, so that frames keep coming and the
    // deadline is noticed without any input.
    EXPECT_EQ(windows->entries, (std::vector<RecordedWindows::Entry>{
                                    {"redraw", "root", 0, 0, std::chrono::milliseconds(100)}}));
    clock->advance(std::chrono::milliseconds(1));
    app().tick_reconnect();
    EXPECT_EQ(links->serial.size(), static_cast<std::size_t>(attempt) + 1);
    EXPECT_TRUE(app().link_up);
    EXPECT_FALSE(app().reconnect_deadline);
    app().tick_reconnect();
    EXPECT_EQ(links->serial.size(), static_cast<std::size_t>(attempt) + 1) << "once only";
  }
  // No attempts are left, so this third loss is final: its own text replaces the reconnect notice
  // and no deadline is set.
  ASSERT_TRUE(links->events().send(status_serial_lost("EIO")));
  app().pump_radio_events();
  EXPECT_FALSE(app().link_up);
  EXPECT_FALSE(app().reconnect_deadline);
  EXPECT_EQ(app().status_line, "Liaison série perdue : EIO");
  EXPECT_EQ(links->serial.size(), 3u) << "three links in all";
}

TEST_F(EventPump, AnswerClearsTheAttemptsSoALaterLossIsFinal) {
  app_.emplace(make_app());
  app().reconnect_attempts = kPowerOnReconnectAttempts;
  ASSERT_TRUE(app().connect().ok());
  // Any sign of life will do as an answer; here it is a meter report.
  pump(ev::Meter{0x02, 1});
  EXPECT_EQ(app().reconnect_attempts, 0u);
  pump(ev::Status{std::string(kStatusRadioOff)});
  EXPECT_FALSE(app().reconnect_deadline);
  EXPECT_EQ(app().status_line, kStatusRadioOff);
}

}  // namespace
}  // namespace corvane::testing
