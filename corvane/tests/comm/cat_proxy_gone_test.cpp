// A CAT program on a socat pty pair, the session's bridge on the pair's other
// end and a fake radio on the session's port: a key the program gave is
// released when the program is gone, however it went, and what another master
// tells the radio is what the program reads back at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/serial_session.h"
#include "fixtures/civ_bytes.h"
#include "fixtures/fake_radio.h"
#include "fixtures/temp_dir.h"

extern char** environ;

namespace corvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::Bytes;
using testing::FakeRadio;

constexpr auto kStartBound = std::chrono::seconds(10);
// Generous: the silence rule alone needs two seconds, a loaded machine more.
constexpr auto kReleaseBound = std::chrono::seconds(15);
constexpr auto kPollEvery = milliseconds(200);
// The program has polled for a while before it keys: it has a rhythm.
constexpr int kKeyAfterPolls = 10;

const Bytes kPoll = testing::civ_frame_bytes(0x94, 0xE0, {0x03});
const Bytes kKey = testing::civ_frame_bytes(0x94, 0xE0, {0x1C, 0x00, 0x01});

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds bound) {
  const auto deadline = steady_clock::now() + bound;
  while (!pred()) {
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

void write_all(int fd, const Bytes& b) {
  std::size_t done = 0;
  const auto deadline = steady_clock::now() + std::chrono::seconds(2);
  while (done < b.size() && steady_clock::now() < deadline) {
    const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

// Reads what is waiting (the bridge's answers), without waiting.
Bytes drain(int fd) {
  Bytes got;
  std::uint8_t buf[512];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return got;
    got.insert(got.end(), buf, buf + n);
  }
}

// Asks on the program's line and returns the answer's body (the bytes between
// E0 94 and FD), empty when none came within 2 s.
Bytes ask_line(int fd, const Bytes& request) {
  (void)drain(fd);
  write_all(fd, testing::civ_frame_bytes(0x94, 0xE0, request));
  Bytes got;
  const auto deadline = steady_clock::now() + std::chrono::seconds(2);
  while (steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      const Bytes part = drain(fd);
      got.insert(got.end(), part.begin(), part.end());
    }
    if (!got.empty() && got.back() == 0xFD) break;
  }
  if (got.size() < 5) return {};
  return Bytes(got.begin() + 4, got.end() - 1);
}

// `socat pty,raw,echo=0,link=A pty,raw,echo=0,link=B`, ended with the test.
class SocatPair {
 public:
  explicit SocatPair(const testing::TempDir& dir) : a_(dir.file("A")), b_(dir.file("B")) {
    const std::string left = "pty,raw,echo=0,link=" + a_;
    const std::string right = "pty,raw,echo=0,link=" + b_;
    std::vector<char*> argv{const_cast<char*>("socat"), const_cast<char*>(left.c_str()),
                            const_cast<char*>(right.c_str()), nullptr};
    if (::posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~SocatPair() { kill(); }
  bool ready() const {
    return pid_ > 0 &&
           wait_for([&] { return std::filesystem::exists(a_) && std::filesystem::exists(b_); },
                    kStartBound);
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }

 private:
  std::string a_;
  std::string b_;
  pid_t pid_ = -1;
};

int open_line(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

// A CAT program in this process: polls the frequency every 200 ms and reads the
// answers, keys once after ten polls, and stops polling when told to.
class PollingProgram {
 public:
  explicit PollingProgram(int fd) : fd_(fd) {
    thread_ = std::thread([this] {
      for (int i = 0; !stop_.load(); ++i) {
        if (!quiet_.load()) {
          write_all(fd_, kPoll);
          if (i == kKeyAfterPolls) write_all(fd_, kKey);
        }
        (void)drain(fd_);
        std::this_thread::sleep_for(kPollEvery);
      }
    });
  }
  ~PollingProgram() { stop(); }
  void go_quiet() { quiet_.store(true); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> quiet_{false};
  std::thread thread_;
};

// The same program as a process of its own, to be killed.
pid_t start_polling_process(const std::string& line) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only calls that are safe after a fork from here on.
  const int fd = ::open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ::_exit(1);
  std::uint8_t sink[512];
  for (int i = 0;; ++i) {
    (void)::write(fd, kPoll.data(), kPoll.size());
    if (i == kKeyAfterPolls) (void)::write(fd, kKey.data(), kKey.size());
    while (::read(fd, sink, sizeof sink) > 0) {
    }
    timespec pause{0, 200'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

// A Local-mode session on the fake radio with its bridge on the pair's end A.
struct Station {
  std::unique_ptr<FakeRadio> radio;
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  Sender<RadioCommand> commands;
  Receiver<RadioEvent> gui;
  StopFlag stop = make_stop_flag();
  WorkerThread session;

  // Server mode: the station's TCP server stands in as a flag the test sets.
  bool server_mode = false;
  std::shared_ptr<std::atomic<bool>> client_connected;

  void set_client(bool on) {
    client_connected->store(on);
    commands.notify_receiver();
  }

  bool start(const std::string& bridge_port) {
    auto started = FakeRadio::start();
    if (!started.ok()) return false;
    radio = std::move(started.value());
    auto [cmd_tx, cmd_rx] = make_channel<RadioCommand>();
    auto [gui_tx, gui_rx] = make_channel<RadioEvent>();
    commands = cmd_tx;
    gui = std::move(gui_rx);
    SerialSessionParams p;
    p.command_receiver = std::move(cmd_rx);
    p.command_sender = cmd_tx;
    p.event_sender = std::move(gui_tx);
    p.port_name = radio->port_path();
    p.proxy_port_names = bridge_port;
    p.stop = stop;
    p.baud_rate = 19200;
    p.radio_address = 0x94;
    p.tune_thread = false;
    p.services.console = console;
    p.server_mode = server_mode;
    p.start_server = [this](std::uint16_t, Sender<RadioCommand>,
                            std::shared_ptr<std::atomic<bool>> connected, StopFlag server_stop,
                            const LinkServices&) -> std::optional<StartedServer> {
      client_connected = std::move(connected);
      auto [events, unused] = make_channel<RadioEvent>();
      auto waiting = WorkerThread::start(server_stop, [server_stop] {
        while (!stop_requested(server_stop)) std::this_thread::sleep_for(milliseconds(2));
      });
      if (!waiting.ok()) return std::nullopt;
      return StartedServer{std::move(events), std::move(waiting.value())};
    };
    auto thread = start_serial_session(std::move(p));
    if (!thread.ok()) return false;
    session = std::move(thread.value());
    return true;
  }
  // Keeps the GUI's channel empty, as the frame does.
  void drain_gui() {
    while (gui.try_recv().has_value()) {
    }
  }
  ~Station() {
    stop->store(true);
    session = WorkerThread();
  }
};

TEST(CatProxyGone, AKeyFromAProgramThatIsGoneIsReleased) {
  enum class Gone { Killed, EndClosed, Silent, PairKilled, KeepsPolling };
  struct Case {
    const char* name;
    Gone gone;
  };
  const std::vector<Case> cases = {
      {"the program killed", Gone::Killed},
      {"its end of the pair closed", Gone::EndClosed},
      {"silent with its end open", Gone::Silent},
      {"its socat pair killed", Gone::PairKilled},
      {"still polling: kept keyed", Gone::KeepsPolling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SocatPair pair(dir);
    ASSERT_TRUE(pair.ready()) << "socat is needed";
    Station station;
    ASSERT_TRUE(station.start(pair.a()));

    int fd = -1;
    pid_t child = -1;
    std::optional<PollingProgram> program;
    if (c.gone == Gone::Killed) {
      child = start_polling_process(pair.b());
      ASSERT_GT(child, 0);
    } else {
      fd = open_line(pair.b());
      ASSERT_GE(fd, 0);
      program.emplace(fd);
    }
    const bool keyed = wait_for(
        [&] {
          station.drain_gui();
          return station.radio->transmitting();
        },
        kStartBound);
    EXPECT_TRUE(keyed) << "the program's key never reached the radio";

    const auto gone_at = steady_clock::now();
    switch (c.gone) {
      case Gone::Killed:
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        break;
      case Gone::EndClosed:
        program->stop();
        ::close(fd);
        fd = -1;
        break;
      case Gone::Silent:
        program->go_quiet();
        break;
      case Gone::PairKilled:
        pair.kill();
        break;
      case Gone::KeepsPolling:
        break;
    }
    if (c.gone == Gone::KeepsPolling) {
      // Well past the silence floor, and several of its polls.
      const auto until = steady_clock::now() + std::chrono::seconds(4);
      while (steady_clock::now() < until) {
        station.drain_gui();
        std::this_thread::sleep_for(milliseconds(20));
      }
      EXPECT_TRUE(station.radio->transmitting()) << "a program that keeps talking was released";
    } else {
      const bool released = wait_for(
          [&] {
            station.drain_gui();
            return !station.radio->transmitting();
          },
          kReleaseBound);
      EXPECT_TRUE(released) << "still keyed";
      const auto took =
          std::chrono::duration_cast<milliseconds>(steady_clock::now() - gone_at).count();
      std::printf("%s: released %lld ms after\n", c.name, static_cast<long long>(took));
      if (c.gone == Gone::Silent) {
        EXPECT_EQ(station.console->count_containing("le programme se tait depuis"), 1u);
      }
    }
    if (program) program->stop();
    if (fd >= 0) ::close(fd);
  }
}

// Another master (the station's operator, a remote client) keys the radio and
// then changes its frequency and mode while the program polls: the program
// reads them at once, though nothing but the meters is polled while keyed.
TEST(CatProxyGone, WhatAnotherMasterTellsTheRadioIsReadBackAtOnce) {
  testing::TempDir dir;
  SocatPair pair(dir);
  ASSERT_TRUE(pair.ready()) << "socat is needed";
  Station station;
  ASSERT_TRUE(station.start(pair.a()));
  const int fd = open_line(pair.b());
  ASSERT_GE(fd, 0);

  auto ask = [&](const Bytes& request) { return ask_line(fd, request); };

  ASSERT_TRUE(wait_for(
      [&] {
        station.drain_gui();
        return station.radio->frames().size() > 2;
      },
      kStartBound));
  ASSERT_TRUE(station.commands.send(cmd::SetPtt{true}));
  ASSERT_TRUE(wait_for(
      [&] {
        station.drain_gui();
        return station.radio->transmitting();
      },
      kStartBound));
  ASSERT_TRUE(station.commands.send(cmd::SetFrequency{7'074'000}));
  ASSERT_TRUE(station.commands.send(cmd::SetMode{RadioMode::Cw, 2}));
  Bytes frequency_answer{0x03};
  const Bytes digits = testing::frequency_bcd(7'074'000);
  frequency_answer.insert(frequency_answer.end(), digits.begin(), digits.end());
  const Bytes mode_answer{0x04, 0x03, 0x02};
  const auto asked_at = steady_clock::now();
  bool both = false;
  while (!both && steady_clock::now() < asked_at + std::chrono::seconds(2)) {
    station.drain_gui();
    both = ask({0x03}) == frequency_answer && ask({0x04}) == mode_answer;
  }
  EXPECT_TRUE(both) << "the program still reads the old frequency or mode";
  // The transmit state it reads is the other master's key.
  EXPECT_EQ(ask({0x1C, 0x00}), (Bytes{0x1C, 0x00, 0x01}));
  EXPECT_TRUE(station.radio->transmitting());
  ASSERT_TRUE(station.commands.send(cmd::SetPtt{false}));
  ::close(fd);
}

// A Server-mode station with no client keeps the radio's port closed: a key
// from the program is refused there and then, and is not carried out when a
// client comes a moment later. Once a client is served and the radio answers,
// the program's key is carried out and acknowledged.
TEST(CatProxyServer, AKeyThatNobodyCarriesOutIsRefused) {
  testing::TempDir dir;
  SocatPair pair(dir);
  ASSERT_TRUE(pair.ready()) << "socat is needed";
  Station station;
  station.server_mode = true;
  ASSERT_TRUE(station.start(pair.a()));
  const int fd = open_line(pair.b());
  ASSERT_GE(fd, 0);
  // The session has told that no radio is on line (the GUI hears it first, the
  // bridge next); the refusal below is what counts.
  (void)wait_for(
      [&] {
        auto e = station.gui.try_recv();
        return e.has_value() && std::holds_alternative<ev::Status>(*e.value);
      },
      std::chrono::seconds(2));
  const Bytes refused{0xFA};
  const Bytes done{0xFB};
  EXPECT_EQ(ask_line(fd, {0x1C, 0x00, 0x01}), refused) << "a key with no client was acknowledged";
  station.set_client(true);
  const auto watch_until = steady_clock::now() + std::chrono::milliseconds(1500);
  while (steady_clock::now() < watch_until) {
    station.drain_gui();
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_FALSE(station.radio->transmitting()) << "a refused key was carried out later";
  EXPECT_EQ(station.radio->count_frames(
                testing::is_frame(testing::civ_frame_bytes(0x94, 0xE0, {0x1C, 0x00, 0x01}))),
            0u);

  // Served and answering: the key is the radio's.
  ASSERT_TRUE(wait_for(
      [&] {
        station.drain_gui();
        return ask_line(fd, {0x1C, 0x00, 0x01}) == done;
      },
      kStartBound));
  EXPECT_TRUE(wait_for(
      [&] {
        station.drain_gui();
        return station.radio->transmitting();
      },
      kStartBound));
  EXPECT_EQ(ask_line(fd, {0x1C, 0x00, 0x00}), done);
  EXPECT_TRUE(wait_for(
      [&] {
        station.drain_gui();
        return !station.radio->transmitting();
      },
      kStartBound));
  ::close(fd);
}

}  // namespace
}  // namespace corvane
