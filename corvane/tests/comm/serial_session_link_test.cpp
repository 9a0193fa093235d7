// The serial session's link behaviour against a scripted port: read errors, the
// Server-mode gate, the transmitter release, the bounded queue, ending and the
// event fan-out.
#include <gtest/gtest.h>
#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <thread>

#include "platform/thread_tuning.h"
#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

const Bytes kPttOff = to_radio({0x1C, 0x00, 0x00});

// Runs until the first probe has been acknowledged: the radio is active.
void make_radio_active(Harness& h) {
  h.port->responder = ack_everything;
  ASSERT_TRUE(h.run_until(milliseconds(2100)));
  ASSERT_EQ(h.console->count_containing("Radio détectée ACTIVE"), 1u);
}

TEST(SerialSessionReadError, LostLinkOrQuietReopenByState) {
  enum class Setup { LocalActive, LocalBooting, ServerSilent, ServerActive };
  struct Case {
    const char* name;
    Setup setup;
    bool ends;
    bool reports_loss;
  };
  // A Server-mode station serves a remote operator: its session outlives a pulled
  // cable, tells both ends the radio is lost and opens the port again.
  const std::vector<Case> cases = {
      {"local, radio active", Setup::LocalActive, true, true},
      {"local, power-on pending", Setup::LocalBooting, false, false},
      {"server, radio silent", Setup::ServerSilent, false, false},
      {"server, radio active", Setup::ServerActive, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool server = c.setup == Setup::ServerSilent || c.setup == Setup::ServerActive;
    Harness h(server);
    ASSERT_TRUE(h.start());
    if (server) h.client_connected->store(true);
    if (c.setup == Setup::LocalActive || c.setup == Setup::ServerActive) make_radio_active(h);
    if (c.setup == Setup::LocalBooting) {
      h.send(cmd::SetPowerSwitch{true});
      ASSERT_TRUE(h.run_until(milliseconds(1000)));
    }
    if (c.setup == Setup::ServerSilent) {
      ASSERT_TRUE(h.run_until(milliseconds(100)));
    }
    ASSERT_TRUE(h.port->is_open);
    h.gui();

    h.port->read_error = "Input/output error";  // the USB cable is pulled
    const bool running = h.session->run_pass();
    EXPECT_EQ(running, !c.ends);
    EXPECT_FALSE(h.port->is_open);
    EXPECT_EQ(
        h.console->count_containing("Reset d'I/O détecté : fermeture temporaire du port série."),
        1u);
    const auto got = statuses(h.gui());
    if (c.reports_loss) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], "Liaison série perdue : Input/output error");
      if (server) {
        EXPECT_EQ(statuses(h.take_events(h.server_events)), got);
      }
    } else {
      EXPECT_TRUE(got.empty());
    }
    if (c.ends) {
      EXPECT_TRUE(h.session->ended());
      EXPECT_FALSE(h.session->run_pass());
    } else {
      // The port comes back on the reopen schedule, not at every pass, and the
      // commands reach it again.
      const std::size_t attempts = h.port->open_attempts.size();
      const Instant failed_at = h.clock->now();
      ASSERT_TRUE(h.run_until(h.clock->now() - h.t0 + milliseconds(1900)));
      if (server) {
        EXPECT_EQ(h.port->open_attempts.size(), attempts);
      }
      ASSERT_TRUE(h.run_until(h.clock->now() - h.t0 + milliseconds(3100)));
      EXPECT_TRUE(h.port->is_open);
      EXPECT_LE(h.port->open_attempts.back() - failed_at, milliseconds(2100));
      const std::size_t writes = h.port->writes.size();
      h.send(cmd::SetAfGain{9});
      ASSERT_TRUE(h.run_until(h.clock->now() - h.t0 + milliseconds(100)));
      EXPECT_EQ(h.port->count(to_radio({0x14, 0x01, 0x00, 0x09})), 1u);
      EXPECT_GT(h.port->writes.size(), writes);
    }
  }
}

TEST(SerialSessionServer, NoClientKeepsThePortClosedAndConsumesCommands) {
  Harness h(/*server_mode=*/true);
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.client_connected != nullptr);
  h.send(cmd::SetAfGain{5});
  h.send(cmd::SetPowerSwitch{false});
  ASSERT_TRUE(h.run_until(seconds(5)));
  EXPECT_TRUE(h.port->open_attempts.empty());
  EXPECT_TRUE(h.port->writes.empty());
  // The power-off status still reaches the GUI and the server.
  EXPECT_EQ(statuses(h.gui()),
            std::vector<std::string>{"Radio hors tension (veille série active)"});
  EXPECT_EQ(statuses(h.take_events(h.server_events)).size(), 1u);

  h.client_connected->store(true);
  ASSERT_TRUE(h.run_until(seconds(6)));
  EXPECT_TRUE(h.port->is_open);
  EXPECT_EQ(h.console->count_containing("🟢 Port série physique COM3 ouvert asynchroniquement."),
            1u);
  // What was consumed while nobody was connected never reaches the radio.
  EXPECT_EQ(h.port->count(to_radio({0x14, 0x01, 0x00, 0x05})), 0u);

  h.client_connected->store(false);
  ASSERT_TRUE(h.session->run_pass());
  EXPECT_FALSE(h.port->is_open);
  EXPECT_EQ(h.console->count_containing(
                "🔴 Client déconnecté : fermeture du port série physique COM3 pour libérer l'OS."),
            1u);
  const std::size_t attempts = h.port->open_attempts.size();
  ASSERT_TRUE(h.run_until(seconds(12)));
  EXPECT_EQ(h.port->open_attempts.size(), attempts);
}

TEST(SerialSessionServer, ClientLeavingWhileTransmittingUnkeysBeforeClosing) {
  for (const bool transmitting : {true, false}) {
    SCOPED_TRACE(transmitting ? "transmitting" : "receiving");
    Harness h(/*server_mode=*/true);
    ASSERT_TRUE(h.start());
    h.client_connected->store(true);
    make_radio_active(h);
    h.send(cmd::SetPtt{transmitting});
    ASSERT_TRUE(h.run_until(milliseconds(2200)));
    h.port->responder = nullptr;
    const std::size_t before = h.port->writes.size();
    const std::size_t drains = h.port->drains.size();

    h.client_connected->store(false);
    ASSERT_TRUE(h.session->run_pass());
    EXPECT_FALSE(h.port->is_open);
    const std::vector<PortScript::Write> tail(h.port->writes.begin() + before,
                                              h.port->writes.end());
    if (transmitting) {
      ASSERT_EQ(tail.size(), 1u);
      EXPECT_EQ(tail[0].bytes, kPttOff);
      EXPECT_EQ(h.port->drains.size(), drains + 1);
    } else {
      EXPECT_TRUE(tail.empty());
    }
  }
}

// The server queues a release when its client leaves. The radio's answer to a
// PTT poll sent just before the PTT on may have made the state look idle: the
// queued release is still written before the port closes.
TEST(SerialSessionServer, ReleaseQueuedByALeavingClientIsWrittenThoughAStaleReplySaidIdle) {
  Harness h(/*server_mode=*/true);
  ASSERT_TRUE(h.start());
  h.client_connected->store(true);
  make_radio_active(h);
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.run_until(milliseconds(2200)));
  h.port->responder = nullptr;
  h.port->inbound.push_back(from_radio({0x1C, 0x00, 0x00}));
  ASSERT_TRUE(h.run_until(milliseconds(2300)));
  const std::size_t before = h.port->writes.size();

  h.send(cmd::SetPtt{false});
  h.client_connected->store(false);
  ASSERT_TRUE(h.session->run_pass());
  EXPECT_FALSE(h.port->is_open);
  const std::vector<PortScript::Write> tail(h.port->writes.begin() + before, h.port->writes.end());
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].bytes, kPttOff);
}

TEST(SerialSessionQueue, PttReleaseGoesAheadOfAnyBurst) {
  Harness h;
  ASSERT_TRUE(h.start());
  make_radio_active(h);
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.run_until(milliseconds(2200)));
  ASSERT_EQ(h.port->count(to_radio({0x1C, 0x00, 0x01})), 1u);

  // A burst that coalescing cannot shrink (settings that alternate, each behind a
  // VFO change), a PTT on lost inside it, then the release and one more command.
  for (int i = 0; i < 300; ++i) {
    h.send(cmd::SetMode{i % 2 ? RadioMode::Usb : RadioMode::Cw, 1});
    h.send(cmd::SelectVfo{static_cast<std::uint8_t>(i % 2)});
    if (i == 150) h.send(cmd::SetPtt{true});
  }
  h.send(cmd::SetPtt{false});
  h.send(cmd::SetPtt{true});
  const std::size_t before = h.port->writes.size();
  ASSERT_TRUE(h.run_until(milliseconds(2300)));

  // The first command written is the release; the PTT on of the burst never goes
  // out, and neither does the one sent after the release: it would reach the
  // radio 12 s after it was asked, behind the burst. Whoever keyed is told.
  std::vector<Bytes> commands;
  for (std::size_t i = before; i < h.port->writes.size(); ++i) {
    const Bytes& b = h.port->writes[i].bytes;
    // Settings, not polls: 06 mode filter, 07 vfo, 1C 00 state.
    const bool setting =
        b.size() > 4 && ((b[4] == 0x06 && b.size() == 8) || (b[4] == 0x07 && b.size() == 7) ||
                         (b[4] == 0x1C && b.size() == 8));
    if (setting) commands.push_back(b);
  }
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), kPttOff);
  h.gui();
  ASSERT_TRUE(h.run_until(seconds(20)));
  EXPECT_EQ(h.port->count(to_radio({0x1C, 0x00, 0x01})), 1u);
  EXPECT_EQ(h.port->times_of(kPttOff).size(), 1u);
  const auto events = h.gui();
  EXPECT_EQ(std::count(events.begin(), events.end(), RadioEvent{ev::Transmit{false}}), 1);
}

TEST(SerialSessionServer, AStopRightAfterAReleaseStillUnkeysTheRadio) {
  Harness h;
  ASSERT_TRUE(h.start());
  make_radio_active(h);
  h.port->responder = nullptr;
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.session->run_pass());
  ASSERT_EQ(h.port->count(to_radio({0x1C, 0x00, 0x01})), 1u);
  // A transmit-state reply asked for before the PTT on arrives after it.
  h.port->inbound.push_back(from_radio({0x1C, 0x00, 0x00}));
  ASSERT_TRUE(h.session->run_pass());

  // The operator disconnects: release, end, stop, all before the next pace.
  h.send(cmd::SetPtt{false});
  h.send(cmd::EndSession{});
  h.stop->store(true);
  EXPECT_FALSE(h.session->run_pass());
  EXPECT_EQ(h.port->count(kPttOff), 1u);
}

TEST(SerialSessionQueue, FloodingPeerCannotHoldBackPttOff) {
  Harness h;
  for (int i = 0; i < 5000; ++i) h.send(cmd::SetSplit{i % 2 == 0});
  h.send(cmd::SetPtt{false});
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(seconds(7)));
  const auto times = h.port->times_of(kPttOff);
  ASSERT_EQ(times.size(), 1u);
  // At most the bound's worth of commands, 20 ms each, go before it.
  EXPECT_LE(h.ms(times[0]), static_cast<long>(kCommandQueueLimit) * 22);
  EXPECT_LE(h.port->writes.size(), kCommandQueueLimit + 5);
}

TEST(SerialSessionEnd, StopFlagOrEndSessionEndsWithinOnePass) {
  enum class How { StopBeforeStart, StopFlag, EndSession };
  for (const How how : {How::StopBeforeStart, How::StopFlag, How::EndSession}) {
    SCOPED_TRACE(static_cast<int>(how));
    Harness h;
    if (how == How::StopBeforeStart) {
      h.stop->store(true);
      EXPECT_FALSE(h.start());
      EXPECT_TRUE(h.port->open_attempts.empty());
      continue;
    }
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.run_until(milliseconds(100)));
    ASSERT_TRUE(h.port->is_open);
    if (how == How::StopFlag) {
      h.stop->store(true);
    } else {
      h.send(cmd::EndSession{});
      h.send(cmd::SetAfGain{1});  // behind the end: never sent
    }
    EXPECT_FALSE(h.session->run_pass());
    EXPECT_FALSE(h.port->is_open);
    EXPECT_TRUE(h.session->ended());
    EXPECT_EQ(h.port->count(to_radio({0x14, 0x01, 0x00, 0x01})), 0u);
    // The GUI sees its channel close.
    EXPECT_TRUE(h.gui_events.try_recv().disconnected());
  }
}

// The operator's last orders (disconnect, power off, quit) are queued and the
// stop set at once, before the next command's turn: the session writes them, in
// order, as the last bytes before its port closes.
TEST(SerialSessionEnd, WhatWasAskedLastIsWrittenEvenWhenTheStopComesFirst) {
  const Bytes power_off = to_radio({0x18, 0x00});
  struct Case {
    const char* what;
    bool keyed;
    std::vector<RadioCommand> asked;
    std::vector<Bytes> last_writes;
  };
  const std::vector<Case> cases = {
      {"release", true, {cmd::SetPtt{false}, cmd::EndSession{}}, {kPttOff}},
      {"power off", false, {cmd::SetPowerSwitch{false}, cmd::EndSession{}}, {power_off}},
      {"release and power off",
       true,
       {cmd::SetPtt{false}, cmd::SetPowerSwitch{false}, cmd::EndSession{}},
       {kPttOff, power_off}},
      {"power off taken back", false, {cmd::SetPowerSwitch{false}, cmd::SetPowerSwitch{true}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    ASSERT_TRUE(h.start());
    make_radio_active(h);
    h.port->responder = nullptr;
    // A command just written: the next one's turn is 20 ms away. The last orders
    // and the stop come 1 ms later, while the session waits.
    h.send(c.keyed ? RadioCommand{cmd::SetPtt{true}} : RadioCommand{cmd::SetAfGain{9}});
    std::size_t before = 0;
    h.at(h.clock->now() - h.t0 + milliseconds(1), [&] {
      before = h.port->writes.size();
      for (const RadioCommand& command : c.asked) h.send(command);
      h.stop->store(true);
    });
    EXPECT_FALSE(h.session->run_pass());
    ASSERT_GT(before, 0u);
    EXPECT_FALSE(h.port->is_open);
    std::vector<Bytes> written;
    for (std::size_t i = before; i < h.port->writes.size(); ++i) {
      written.push_back(h.port->writes[i].bytes);
    }
    ASSERT_GE(written.size(), c.last_writes.size());
    EXPECT_EQ(std::vector<Bytes>(written.end() - static_cast<std::ptrdiff_t>(c.last_writes.size()),
                                 written.end()),
              c.last_writes);
    EXPECT_EQ(std::count(written.begin(), written.end(), power_off),
              std::count(c.last_writes.begin(), c.last_writes.end(), power_off));
  }
}

// The session owns the threads it starts: ending, for whatever reason, stops
// them and joins them before it returns.
TEST(SerialSessionEnd, TheSessionStopsAndJoinsItsServerThread) {
  Harness h(/*server_mode=*/true);
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(milliseconds(50)));
  EXPECT_FALSE(h.server_thread_ended->load());
  h.send(cmd::EndSession{});
  EXPECT_FALSE(h.session->run_pass());
  EXPECT_TRUE(h.server_thread_ended->load());
  EXPECT_FALSE(stop_requested(h.stop)) << "ended by its own command, not by the GUI's flag";
}

TEST(SerialSessionEnd, EndingWhileTransmittingUnkeysTheRadio) {
  Harness h;
  ASSERT_TRUE(h.start());
  make_radio_active(h);
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.run_until(milliseconds(2200)));
  h.send(cmd::EndSession{});
  EXPECT_FALSE(h.session->run_pass());
  ASSERT_FALSE(h.port->writes.empty());
  EXPECT_EQ(h.port->writes.back().bytes, kPttOff);
  EXPECT_FALSE(h.port->is_open);
}

TEST(SerialSessionFanout, GuiFirstWithRedrawOnlyWhenItsSendSucceeded) {
  Harness h(/*server_mode=*/true);
  h.port->responder = [](const Bytes& written) -> Bytes {
    if (written == to_radio({0x03})) return from_radio({0x03, 0x00, 0x40, 0x07, 0x14, 0x00});
    return from_radio({0xFB});
  };
  ASSERT_TRUE(h.start());
  h.client_connected->store(true);
  ASSERT_TRUE(h.run_until(milliseconds(2010)));  // the probe is answered
  const auto gui = h.gui();
  const auto server = h.take_events(h.server_events);
  ASSERT_EQ(gui.size(), 1u);
  EXPECT_TRUE(gui[0] == RadioEvent{ev::Frequency{14'074'000}});
  ASSERT_EQ(server.size(), 1u);
  EXPECT_TRUE(server[0] == gui[0]);
  EXPECT_EQ(h.waker->count.load(), 1u);

  h.gui_events.close();  // the GUI is gone: no redraw, the server still hears
  h.port->inbound.push_back(from_radio({0x00, 0x00, 0x00, 0x10, 0x07, 0x00}));
  ASSERT_TRUE(h.session->run_pass());
  const auto later = h.take_events(h.server_events);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_TRUE(later[0] == RadioEvent{ev::Frequency{7'100'000}});
  EXPECT_EQ(h.waker->count.load(), 1u);
}

TEST(SerialSessionState, ModeAndDataModeKeptWhileThePortIsClosed) {
  Harness h;
  h.port->openable = false;
  h.send(cmd::SetMode{RadioMode::Usb, 3});
  h.send(cmd::SetDataMode{true});
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(milliseconds(100)));
  h.port->openable = true;
  ASSERT_TRUE(h.run_until(milliseconds(2100)));
  ASSERT_TRUE(h.port->is_open);
  // Kept while closed: both reach the radio once the port is open.
  EXPECT_EQ(h.port->count(to_radio({0x06, 0x01, 0x03})), 1u);
  EXPECT_EQ(h.port->count(to_radio({0x1A, 0x06, 0x01, 0x03})), 1u);

  // An 8-byte mode report carries no data flag: the last data-mode command gives it.
  h.port->inbound.push_back(from_radio({0x04, 0x01, 0x02}));
  ASSERT_TRUE(h.session->run_pass());
  const auto events = h.gui();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE((events[0] == RadioEvent{ev::Mode{RadioMode::Usb, 2, true}})) << describe(events[0]);

  // The data-mode frame carries the filter of the mode command taken while closed.
  h.send(cmd::SetDataMode{true});
  ASSERT_TRUE(h.run_for(milliseconds(100)));
  EXPECT_EQ(h.port->count(to_radio({0x1A, 0x06, 0x01, 0x03})), 2u);
}

// Each step of the thread's tuning says how it went, and only what was done is
// said: where no processor is forced (Linux), the session's thread may still run
// on every processor it could before, and no affinity line is written.
TEST(SerialSessionStart, ThreadTuningReportsEachStepAndGoesOn) {
  Harness h;
  h.params.tune_thread = true;
  bool started = false;
  bool ran = false;
#ifdef __linux__
  cpu_set_t before;
  cpu_set_t after;
  CPU_ZERO(&before);
  CPU_ZERO(&after);
#endif
  // Pinning applies to the calling thread: keep it off the test's own thread.
  std::thread worker([&] {
#ifdef __linux__
    (void)pthread_getaffinity_np(pthread_self(), sizeof before, &before);
#endif
    started = h.start();
    ran = h.run_until(milliseconds(100));
#ifdef __linux__
    (void)pthread_getaffinity_np(pthread_self(), sizeof after, &after);
#endif
  });
  worker.join();
  ASSERT_TRUE(started);
  EXPECT_TRUE(ran);
  const auto out = h.console->lines(Stream::Out);
  const auto err = h.console->lines(Stream::Err);
  auto has = [](const std::vector<std::string>& lines, std::string_view prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(prefix); });
  };
  // Either line of each pair, on its own stream, exactly once; the affinity
  // pair only where the processor is forced.
  EXPECT_EQ(has(out, "Windows Affinity: Thread lie au coeur de processeur 2 avec succes.") +
                has(err, "Windows Affinity: Echec de la liaison au coeur 2. Erreur: "),
            fixed_cpu_pinning_wanted() ? 1 : 0);
#ifdef __linux__
  EXPECT_FALSE(fixed_cpu_pinning_wanted());
  EXPECT_TRUE(CPU_EQUAL(&before, &after)) << "the session's thread was tied to fewer processors";
#endif
  EXPECT_EQ(has(out, "Windows Priority: Priorite du thread elevee en HIGHEST.") +
                has(err, "Windows Priority: Echec de l'elevation HIGHEST. Erreur: "),
            1);
  EXPECT_TRUE(h.port->is_open);
}

}  // namespace
}  // namespace corvane::session_test
