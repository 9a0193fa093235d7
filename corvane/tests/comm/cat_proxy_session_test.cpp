// End to end: a fake IC-7300 on a pty, the serial session on its port, the
// session's bridge on a second pty, and rigctl on a third one relayed to it.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <thread>

#include "cat_proxy_test_support.h"
#include "comm/cat_proxy.h"
#include "comm/serial_session.h"
#include "fixtures/fake_radio.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;
using testing::FakeRadio;
using testing::Pty;
using testing::PtyRelay;
using testing::read_exactly;

constexpr auto kWait = std::chrono::seconds(5);

// Waits for an event of the GUI's channel that satisfies `pred`.
template <class Pred>
bool wait_event(Receiver<RadioEvent>& gui, Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto e = gui.recv_timeout(milliseconds(50));
    if (e.disconnected()) return false;
    if (e.has_value() && pred(*e.value)) return true;
  }
  return false;
}

// Asks the bridge directly (no relay running) until it answers `req` with `want`.
bool bridge_answers(Pty& line, const Bytes& req, const Bytes& want) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!line.write(req)) return false;
    if (read_exactly(line, want.size(), milliseconds(500)) == want) return true;
  }
  return false;
}

// True once nobody holds the pty's slave side any more (the bridge closed it).
bool wait_hang_up(int master_fd) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master_fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) {
      if (p.revents & POLLHUP) return true;
      std::uint8_t sink[256];
      (void)::read(master_fd, sink, sizeof sink);
    }
  }
  return false;
}

TEST(CatProxySession, RigctlFollowsTheRadioAndTunesItThroughTheSession) {
  FakeRadio::Options options;
  options.mode = RadioMode::Lsb;
  options.filter = 2;
  auto radio = FakeRadio::start(options);
  ASSERT_TRUE(radio.ok()) << radio.error();
  auto bridge_line = Pty::open();
  auto program_line = Pty::open();
  ASSERT_TRUE(bridge_line.ok() && program_line.ok());

  auto [cmd_tx, cmd_rx] = make_channel<RadioCommand>();
  auto [gui_tx, gui_rx] = make_channel<RadioEvent>();
  StopFlag stop = make_stop_flag();
  SerialSessionParams p;
  p.command_receiver = std::move(cmd_rx);
  p.command_sender = cmd_tx;
  p.event_sender = std::move(gui_tx);
  p.port_name = (*radio)->port_path();
  p.proxy_port_names = " ;" + bridge_line->slave_path() + ";";
  p.stop = stop;
  p.baud_rate = 19200;
  p.radio_address = 0x94;
  p.model = 0;
  p.tune_thread = false;
  p.services.console = std::make_shared<MemoryConsole>();
  Result<WorkerThread> session = start_serial_session(std::move(p));
  ASSERT_TRUE(session.ok()) << session.error();

  // Ends the session and its bridge whatever the outcome; both are bounded.
  struct EndAll {
    StopFlag stop;
    Receiver<RadioEvent>& gui;
    Pty& bridge_line;
    ~EndAll() {
      stop->store(true);
      const auto deadline = std::chrono::steady_clock::now() + kWait;
      bool ended = false;
      while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = gui.recv_timeout(milliseconds(20)).disconnected();
      }
      EXPECT_TRUE(ended) << "the session did not end";
      bridge_line.release_slave();
      EXPECT_TRUE(wait_hang_up(bridge_line.master_fd())) << "the bridge did not end";
    }
  } end_all{stop, gui_rx, *bridge_line};

  // The radio moves on its own; its report wakes the session, which then polls
  // the mode too. Both reach the bridge after the GUI.
  ASSERT_TRUE((*radio)->send_frequency_broadcast(7'074'000));
  ASSERT_TRUE(wait_event(gui_rx, [](const RadioEvent& e) {
    const auto* m = std::get_if<ev::Mode>(&e);
    return m != nullptr && m->mode == RadioMode::Lsb && m->filter == 2;
  }));
  Bytes freq_reply{0xFE, 0xFE, 0xE0, 0x94, 0x03};
  const Bytes digits = testing::frequency_bcd(7'074'000);
  freq_reply.insert(freq_reply.end(), digits.begin(), digits.end());
  freq_reply.push_back(0xFD);
  ASSERT_TRUE(bridge_answers(*bridge_line, {0xFE, 0xFE, 0x94, 0xE0, 0x04, 0xFD},
                             {0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x00, 0x02, 0xFD}));
  ASSERT_TRUE(bridge_answers(*bridge_line, {0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}, freq_reply));

  testing::ProgramRun run;
  {
    PtyRelay relay(bridge_line->master_fd(), program_line->master_fd());
    run = testing::run_program({"rigctl", "-m", "3060", "-C", "civaddr=0x94", "-s", "19200", "-r",
                                program_line->slave_path(), "f", "m", "F", "14200000"},
                               std::chrono::seconds(30));
  }
  ASSERT_TRUE(run.started) << "rigctl (libhamlib-utils) is needed";
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.output.rfind("7074000\nLSB\n", 0), 0u) << run.output;

  // rigctl's tuning reaches the radio's line as a 05 frame from the controller.
  const Bytes set{0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x00, 0x20, 0x14, 0x00, 0xFD};
  EXPECT_TRUE((*radio)->wait_for_frame(testing::is_frame(set), kWait).has_value());
  EXPECT_EQ((*radio)->frequency(), 14'200'000u);

  // A frequency the station's own GUI sends is what the bridge answers at once,
  // even from a radio that reports nothing (here: it has fallen silent).
  (*radio)->set_silent(true);
  ASSERT_TRUE(cmd_tx.send(cmd::SetFrequency{3'573'000}));
  const Bytes set_gui{0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x30, 0x57, 0x03, 0x00, 0xFD};
  ASSERT_TRUE((*radio)->wait_for_frame(testing::is_frame(set_gui), kWait).has_value());
  Bytes gui_reply{0xFE, 0xFE, 0xE0, 0x94, 0x03};
  const Bytes gui_digits = testing::frequency_bcd(3'573'000);
  gui_reply.insert(gui_reply.end(), gui_digits.begin(), gui_digits.end());
  gui_reply.push_back(0xFD);
  EXPECT_TRUE(bridge_answers(*bridge_line, {0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}, gui_reply));
}

}  // namespace
}  // namespace corvane
