// The serial session's wait between passes, against a scripted port and a fake
// clock: an idle session wakes only when something is due, and what arrives
// while it waits (a command, a client, bytes) is taken at that instant.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

enum class Idle { SilentRadio, AnsweringRadio, AnsweringRadioScopeOn, PortMissing, ServerNoClient };

void set_up(Harness& h, Idle idle) {
  if (idle == Idle::AnsweringRadio || idle == Idle::AnsweringRadioScopeOn) {
    h.port->responder = ack_everything;
  }
  if (idle == Idle::AnsweringRadioScopeOn) h.send(cmd::SetScopeEnabled{true});
  if (idle == Idle::PortMissing) h.port->openable = false;
}

// From 3 s on (the first probe at 2 s has found an answering radio) for 10 s:
// the passes and the port's waits per second. Today's schedule bounds them: a
// silent radio gets a probe every 2 s; an answering one a poll every 40 ms (80
// with the scope on) and its reply; a missing port a retry every 2 s; and no
// wait lasts more than half a second.
TEST(SerialSessionWait, AnIdleSessionWaitsInFewLongWaits) {
  struct Case {
    const char* name;
    Idle idle;
    bool server;
    double max_passes_per_s;
    double max_port_waits_per_s;
  };
  const Case cases[] = {
      {"silent radio", Idle::SilentRadio, false, 2.6, 2.6},
      {"radio answering its polls", Idle::AnsweringRadio, false, 70, 70},
      {"radio answering its polls, scope on", Idle::AnsweringRadioScopeOn, false, 36, 36},
      {"port that cannot be opened", Idle::PortMissing, false, 2.6, 0},
      {"server without a client", Idle::ServerNoClient, true, 2.1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.server);
    set_up(h, c.idle);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.run_until(seconds(3)));
    const std::size_t reads = h.port->reads.size();
    const std::size_t writes = h.port->writes.size();
    std::size_t passes = 0;
    while (h.clock->now() < h.t0 + seconds(13)) {
      ASSERT_TRUE(h.session->run_pass());
      // Far past the bound below: passes that no longer wait.
      ASSERT_LT(++passes, std::size_t{10'000});
    }
    const double seconds_run = std::chrono::duration<double>(h.clock->now() - h.t0).count() - 3.0;
    const double passes_per_s = static_cast<double>(passes) / seconds_run;
    const double waits_per_s = static_cast<double>(h.port->reads.size() - reads) / seconds_run;
    std::printf("[ figures  ] %s: %.1f passes/s, %.1f port waits/s, %.1f writes/s\n", c.name,
                passes_per_s, waits_per_s,
                static_cast<double>(h.port->writes.size() - writes) / seconds_run);
    EXPECT_LE(passes_per_s, c.max_passes_per_s);
    EXPECT_LE(waits_per_s, c.max_port_waits_per_s);
    if (c.idle == Idle::AnsweringRadio || c.idle == Idle::AnsweringRadioScopeOn) {
      EXPECT_EQ(h.console->count_containing("Watchdog"), 0u);  // still answering
    }
  }
}

enum class Arrives { Command, ClientComes, ClientLeaves };

struct Arrival {
  const char* name;
  Idle idle;
  bool server;
  Arrives arrives;
  long at_ms;
};

void take_during_a_wait(const Arrival& c) {
  Harness h(c.server);
  set_up(h, c.idle);
  ASSERT_TRUE(h.start());
  if (c.server && c.arrives != Arrives::ClientComes) h.set_client(true);
  h.at(milliseconds(c.at_ms), [&h, &c] {
    if (c.arrives == Arrives::Command) h.send(cmd::SetSplit{true});
    if (c.arrives == Arrives::ClientComes) h.set_client(true);
    if (c.arrives == Arrives::ClientLeaves) h.set_client(false);
  });
  ASSERT_TRUE(h.run_until(seconds(5)));
  EXPECT_TRUE(h.port->happenings.empty()) << "the session never waited at that instant";
  std::optional<Instant> taken;
  switch (c.arrives) {
    case Arrives::Command:
      if (const auto written = h.port->times_of(to_radio({0x0F, 0x01})); written.size() == 1) {
        taken = written[0];
      }
      break;
    case Arrives::ClientComes:
      if (!h.port->open_attempts.empty()) taken = h.port->open_attempts.front();
      break;
    case Arrives::ClientLeaves:
      if (!h.port->is_open && h.port->closes.size() == 1) taken = h.port->closes[0];
      break;
  }
  ASSERT_TRUE(taken.has_value()) << "not taken at all";
  EXPECT_EQ(h.ms(*taken), c.at_ms);
}

// What arrives while the session waits ends the wait: the command is written,
// the port opened or closed, at that very instant, not at the wait's end.
TEST(SerialSessionWait, WhatArrivesDuringAWaitIsTakenAtOnce) {
  const Arrival cases[] = {
      // The probe went out at 2 s; the next is due at 4 s.
      {"a command to a silent radio", Idle::SilentRadio, false, Arrives::Command, 2302},
      // Between two meter polls (at 3 000 and 3 040 ms).
      {"a command between two polls", Idle::AnsweringRadio, false, Arrives::Command, 3014},
      {"a client at a server that waits for one", Idle::ServerNoClient, true, Arrives::ClientComes,
       1237},
      {"the client leaving a server", Idle::AnsweringRadio, true, Arrives::ClientLeaves, 3014},
  };
  for (const Arrival& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_FATAL_FAILURE(take_during_a_wait(c));
  }
}

// A port whose wait ends only when the session's signal is raised (or after a
// minute): a session that is not woken stays in it, whatever its time-out.
struct BlockingLine {
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;  // waits under way with a time-out of 100 ms or more
  int woken = 0;    // waits the signal ended
  std::vector<Bytes> writes;

  template <class Pred>
  bool wait_until(Pred pred) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), pred);
  }
};

class BlockingPort final : public SerialPort {
 public:
  explicit BlockingPort(std::shared_ptr<BlockingLine> line) : line_(std::move(line)) {}
  Result<std::size_t> read(std::span<std::uint8_t>, int timeout_ms) override {
    std::this_thread::sleep_for(milliseconds(timeout_ms));
    return std::size_t{0};
  }
  Result<std::size_t> read_or_wake(std::span<std::uint8_t>, int timeout_ms,
                                   const WakeSignal& wake) override {
    const bool long_wait = timeout_ms >= 100;
    note([&] { line_->waiting += long_wait ? 1 : 0; });
    // Bytes never come: only the signal ends the wait.
    const bool woken = wake.wait_for(seconds(60));
    note([&] {
      line_->waiting -= long_wait ? 1 : 0;
      line_->woken += woken ? 1 : 0;
    });
    return std::size_t{0};
  }
  Status write_all(std::span<const std::uint8_t> bytes) override {
    note([&] { line_->writes.emplace_back(bytes.begin(), bytes.end()); });
    return ok_status();
  }
  Status drain() override { return ok_status(); }
  const std::string& name() const override { return name_; }

 private:
  template <class F>
  void note(F f) {
    {
      std::lock_guard lock(line_->mu);
      f();
    }
    line_->cv.notify_all();
  }
  std::shared_ptr<BlockingLine> line_;
  std::string name_ = "COM3";
};

class BlockingOpener final : public SerialPortOpener {
 public:
  explicit BlockingOpener(std::shared_ptr<BlockingLine> line) : line_(std::move(line)) {}
  Result<SerialPortPtr> open(const std::string&, std::uint32_t) override {
    return SerialPortPtr(std::make_unique<BlockingPort>(line_));
  }

 private:
  std::shared_ptr<BlockingLine> line_;
};

// The session on its own thread, as the program starts it, with the system's
// wake signal: a command sent or a stop asked for while it waits (a silent radio,
// nothing due for long) is acted on at once, not when the wait would end.
TEST(SerialSessionWait, ASessionThreadWaitingForLongTakesACommandOrAStopAtOnce) {
  enum class Then { Command, Stop };
  for (const Then then : {Then::Command, Then::Stop}) {
    SCOPED_TRACE(then == Then::Command ? "command" : "stop");
    auto line = std::make_shared<BlockingLine>();
    auto [commands, command_rx] = make_channel<RadioCommand>();
    auto [events, events_rx] = make_channel<RadioEvent>();
    SerialSessionParams p;
    p.command_receiver = std::move(command_rx);
    p.command_sender = commands;
    p.event_sender = events;
    p.port_name = "COM3";
    p.stop = make_stop_flag();
    p.radio_address = kAddr;
    p.tune_thread = false;
    p.services.console = std::make_shared<MemoryConsole>();
    p.services.opener = std::make_shared<BlockingOpener>(line);
    auto started = start_serial_session(std::move(p));
    ASSERT_TRUE(started.ok()) << started.error();
    WorkerThread worker = std::move(started.value());

    ASSERT_TRUE(line->wait_until([&] { return line->waiting > 0; }))
        << "the idle session never waited for long";
    if (then == Then::Command) {
      ASSERT_TRUE(commands.send(cmd::SetSplit{true}));
      EXPECT_TRUE(line->wait_until([&] {
        return std::count(line->writes.begin(), line->writes.end(), to_radio({0x0F, 0x01})) == 1;
      })) << "the command waited for the wait's end";
    } else {
      worker.request_stop();
      EXPECT_TRUE(worker.join_for(kWorkerStopBound)) << "the stop waited for the wait's end";
    }
    std::lock_guard lock(line->mu);
    EXPECT_GE(line->woken, 1);
  }
}

}  // namespace
}  // namespace corvane::session_test
