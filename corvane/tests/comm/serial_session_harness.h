// A serial session driven pass by pass on the test thread, against a scripted
// port and a fake clock, so every timing rule can be checked to the millisecond.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comm/serial_session.h"
#include "fixtures/civ_bytes.h"
#include "platform/wake_signal.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/redraw_waker.h"

namespace corvane::session_test {

using Bytes = std::vector<std::uint8_t>;

// What the scripted port saw and will do; shared by the test, the opener and the
// port the session holds.
struct PortScript {
  struct Write {
    Instant at;
    Bytes bytes;
  };
  std::shared_ptr<FakeClock> clock;
  std::vector<Write> writes;
  std::vector<Instant> drains;
  std::vector<Instant> open_attempts;
  std::vector<Instant> closes;
  struct Read {
    Instant at;  // when the read began
    int timeout_ms;
    std::size_t got;
    bool woken = false;  // ended by the wake signal
  };
  // A wait on the wake signal alone (the port closed).
  struct Rest {
    Instant at;
    Duration timeout;
    bool woken = false;
  };
  // What the test does at a given instant while the session waits (a command
  // sent, a client arriving), in time order.
  struct Happening {
    Instant at;
    std::function<void()> act;
  };
  struct Arrival {
    Instant at;
    Bytes bytes;
  };
  std::vector<Read> reads;
  std::vector<Rest> rests;
  std::deque<Happening> happenings;
  std::deque<Bytes> inbound;  // returned by the next reads, one chunk each
  // Bytes that reach the port at a given instant, in time order: a read waiting
  // then returns them at that instant; a later read finds them waiting.
  std::deque<Arrival> arrivals;
  std::optional<std::string> read_error;  // the next read fails with this text
  int failing_writes = 0;                 // so many next writes fail (-1: every one)
  std::size_t failed_writes = 0;          // writes refused so far
  bool openable = true;
  bool is_open = false;
  // Called for each write; what it returns arrives on the next read (a radio).
  std::function<Bytes(const Bytes&)> responder;

  // Writes whose bytes equal `frame`.
  std::vector<Instant> times_of(const Bytes& frame) const {
    std::vector<Instant> out;
    for (const auto& w : writes) {
      if (w.bytes == frame) out.push_back(w.at);
    }
    return out;
  }
  std::size_t count(const Bytes& frame) const { return times_of(frame).size(); }

  enum class WaitEnd { Deadline, Bytes, Woken };
  // Waits on the fake clock until `deadline`, bytes to read (when `for_bytes`)
  // or the signal raised, carrying out the arrivals and happenings on the way.
  WaitEnd wait_until(Instant deadline, bool for_bytes, const WakeSignal* wake) {
    for (;;) {
      if (for_bytes && !inbound.empty()) return WaitEnd::Bytes;
      if (wake && wake->raised()) return WaitEnd::Woken;
      const Instant now = clock->now();
      const bool arrival = for_bytes && !arrivals.empty() && arrivals.front().at <= deadline;
      const bool happening = !happenings.empty() && happenings.front().at <= deadline;
      if (arrival && (!happening || arrivals.front().at <= happenings.front().at)) {
        clock->set(std::max(now, arrivals.front().at));
        inbound.push_back(std::move(arrivals.front().bytes));
        arrivals.pop_front();
      } else if (happening) {
        clock->set(std::max(now, happenings.front().at));
        auto act = std::move(happenings.front().act);
        happenings.pop_front();
        act();
      } else {
        clock->set(std::max(now, deadline));
        return WaitEnd::Deadline;
      }
    }
  }
};

// The session's wake signal on the fake clock: a wait on it lasts its whole
// time-out unless a happening raises it.
class FakeWake final : public WakeSignal {
 public:
  explicit FakeWake(std::shared_ptr<PortScript> s) : s_(std::move(s)) {}
  void raise() override { raised_.store(true); }
  bool take() override { return raised_.exchange(false); }
  bool raised() const override { return raised_.load(); }
  bool wait_for(Duration timeout) const override {
    s_->rests.push_back({s_->clock->now(), timeout, false});
    const auto end = s_->wait_until(s_->clock->now() + timeout, false, this);
    s_->rests.back().woken = end == PortScript::WaitEnd::Woken;
    return raised();
  }
  WaitHandle wait_handle() const override { return kNoWaitHandle; }

 private:
  std::shared_ptr<PortScript> s_;
  std::atomic<bool> raised_{false};
};

class ScriptedPort final : public SerialPort {
 public:
  explicit ScriptedPort(std::shared_ptr<PortScript> s) : s_(std::move(s)) { s_->is_open = true; }
  ~ScriptedPort() override {
    s_->is_open = false;
    s_->closes.push_back(s_->clock->now());
  }

  // Waits as a real port does: on the fake clock, until the next arrival or for the
  // whole time-out when nothing comes.
  Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return wait_and_read(buffer, timeout_ms, nullptr);
  }
  Result<std::size_t> read_or_wake(std::span<std::uint8_t> buffer, int timeout_ms,
                                   const WakeSignal& wake) override {
    return wait_and_read(buffer, timeout_ms, &wake);
  }
  Result<std::size_t> wait_and_read(std::span<std::uint8_t> buffer, int timeout_ms,
                                    const WakeSignal* wake) {
    const Instant began = s_->clock->now();
    s_->reads.push_back({began, timeout_ms, 0});
    if (s_->read_error) {
      std::string e = *s_->read_error;
      s_->read_error.reset();
      return make_error(e);
    }
    const auto end = s_->wait_until(began + milliseconds(timeout_ms), true, wake);
    if (end != PortScript::WaitEnd::Bytes) {
      s_->reads.back().woken = end == PortScript::WaitEnd::Woken;
      return std::size_t{0};
    }
    Bytes& chunk = s_->inbound.front();
    std::size_t n = std::min(chunk.size(), buffer.size());
    std::copy_n(chunk.begin(), n, buffer.begin());
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (chunk.empty()) s_->inbound.pop_front();
    s_->reads.back().got = n;
    return n;
  }
  Status write_all(std::span<const std::uint8_t> bytes) override {
    if (s_->failing_writes != 0) {
      if (s_->failing_writes > 0) --s_->failing_writes;
      ++s_->failed_writes;
      return make_error("Input/output error");
    }
    Bytes b(bytes.begin(), bytes.end());
    s_->writes.push_back({s_->clock->now(), b});
    if (s_->responder) {
      Bytes reply = s_->responder(b);
      if (!reply.empty()) s_->inbound.push_back(std::move(reply));
    }
    return ok_status();
  }
  Status drain() override {
    s_->drains.push_back(s_->clock->now());
    return ok_status();
  }
  const std::string& name() const override { return name_; }

 private:
  std::shared_ptr<PortScript> s_;
  std::string name_ = "COM3";
};

class ScriptedOpener final : public SerialPortOpener {
 public:
  explicit ScriptedOpener(std::shared_ptr<PortScript> s) : s_(std::move(s)) {}
  Result<SerialPortPtr> open(const std::string&, std::uint32_t) override {
    s_->open_attempts.push_back(s_->clock->now());
    if (!s_->openable) return make_error("No such file or directory");
    return SerialPortPtr(std::make_unique<ScriptedPort>(s_));
  }

 private:
  std::shared_ptr<PortScript> s_;
};

inline constexpr std::uint8_t kAddr = 0x94;

// FE FE 94 E0 body FD: a frame the session writes.
inline Bytes to_radio(Bytes body) { return testing::civ_frame_bytes(kAddr, 0xE0, body); }
// FE FE E0 94 body FD: a frame the radio sends.
inline Bytes from_radio(Bytes body) { return testing::civ_frame_bytes(0xE0, kAddr, body); }

// 05 + the frequency in five BCD bytes, least significant pair first.
inline Bytes freq(std::uint64_t hz) {
  Bytes body{0x05};
  for (int k = 0; k < 5; ++k) {
    const auto pair = static_cast<std::uint8_t>(hz % 100);
    body.push_back(static_cast<std::uint8_t>((pair / 10) << 4 | pair % 10));
    hz /= 100;
  }
  return to_radio(body);
}

// A radio that acknowledges every frame it is sent.
inline Bytes ack_everything(const Bytes&) { return from_radio({0xFB}); }

struct Harness {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  std::shared_ptr<CountingWaker> waker = std::make_shared<CountingWaker>();
  std::shared_ptr<PortScript> port = std::make_shared<PortScript>();
  std::shared_ptr<FakeWake> wake = std::make_shared<FakeWake>(port);
  Sender<RadioCommand> commands;  // the clients' (the server's, the bridges')
  Sender<RadioCommand> station;   // the station operator's own orders (its GUI)
  Sender<RadioCommand> state;     // the GUI's state push
  Receiver<RadioEvent> gui_events;
  Receiver<RadioEvent> server_events;
  std::shared_ptr<std::atomic<bool>> client_connected;
  // The hook's server thread only waits for its stop; this says it has ended.
  std::shared_ptr<std::atomic<bool>> server_thread_ended =
      std::make_shared<std::atomic<bool>>(false);
  StopFlag stop = make_stop_flag();
  SerialSessionParams params;
  std::unique_ptr<SerialSession> session;
  Instant t0;

  explicit Harness(bool server_mode = false) {
    port->clock = clock;
    auto [cs, cr] = make_channel<RadioCommand>();
    auto [es, er] = make_channel<RadioEvent>();
    auto [ss, sr] = make_channel<RadioCommand>();
    state = std::move(ss);
    params.state_receiver = std::move(sr);
    auto [os, orr] = make_channel<RadioCommand>();
    station = std::move(os);
    params.station_receiver = std::move(orr);
    commands = cs;
    gui_events = std::move(er);
    params.command_receiver = std::move(cr);
    params.command_sender = cs;
    params.event_sender = es;
    params.port_name = "COM3";
    params.stop = stop;
    params.server_mode = server_mode;
    params.server_port = 5000;
    params.baud_rate = 115200;
    params.radio_address = kAddr;
    params.tune_thread = false;
    params.wake = wake;
    params.services.console = console;
    params.services.clock = clock;
    params.services.waker = waker;
    params.services.opener = std::make_shared<ScriptedOpener>(port);
    params.start_server = [this](std::uint16_t, Sender<RadioCommand>,
                                 std::shared_ptr<std::atomic<bool>> connected, StopFlag server_stop,
                                 const LinkServices&) -> std::optional<StartedServer> {
      client_connected = std::move(connected);
      auto [s, r] = make_channel<RadioEvent>();
      server_events = std::move(r);
      auto thread = WorkerThread::start(server_stop, [server_stop, ended = server_thread_ended] {
        while (!stop_requested(server_stop)) std::this_thread::sleep_for(milliseconds(1));
        ended->store(true);
      });
      if (!thread.ok()) return std::nullopt;
      return StartedServer{std::move(s), std::move(thread.value())};
    };
  }

  bool start() {
    t0 = clock->now();
    session = std::make_unique<SerialSession>(std::move(params));
    return session->start();
  }

  // Runs passes until `d` after t0 has been reached or the session ends (the
  // last pass's wait may end later). Returns whether the session still runs.
  // A session whose passes no longer wait (a wake signal left raised) would
  // never move the clock: past any real schedule's number of passes, that is
  // a failure, reported at once rather than by the test's time-out.
  bool run_until(Duration d) {
    std::size_t passes = 0;
    while (clock->now() < t0 + d) {
      if (++passes > kMaxPassesPerRun) {
        ADD_FAILURE() << "passes that do not wait: the clock stays at " << ms(clock->now());
        return false;
      }
      if (!session->run_pass()) return false;
    }
    return true;
  }
  static constexpr std::size_t kMaxPassesPerRun = 50'000;

  // Runs passes for `d` from now.
  bool run_for(Duration d) { return run_until(clock->now() - t0 + d); }

  void send(RadioCommand c) { ASSERT_TRUE(commands.send(std::move(c))); }

  // As the TCP server does: the flag, then a nudge through the command channel.
  void set_client(bool on) {
    client_connected->store(on);
    commands.notify_receiver();
  }

  // `act` is done at `at` after t0, while the session waits.
  void at(Duration after_start, std::function<void()> act) {
    port->happenings.push_back({t0 + after_start, std::move(act)});
  }

  std::vector<RadioEvent> take_events(Receiver<RadioEvent>& r) {
    std::vector<RadioEvent> out;
    while (true) {
      auto got = r.try_recv();
      if (!got.has_value()) break;
      out.push_back(std::move(*got.value));
    }
    return out;
  }
  std::vector<RadioEvent> gui() { return take_events(gui_events); }

  // Milliseconds since t0.
  long ms(Instant t) const {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(t - t0).count());
  }
  long now_ms() const { return ms(clock->now()); }
};

inline std::vector<std::string> statuses(const std::vector<RadioEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (const auto* s = std::get_if<ev::Status>(&e)) out.push_back(s->text);
  }
  return out;
}

}  // namespace corvane::session_test
