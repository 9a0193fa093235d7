// A real CAT program, Hamlib's rigctl (as an IC-7000-class rig at address 94),
// driving the bridge through a pair of pseudo-terminals joined by a relay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "cat_proxy_test_support.h"
#include "comm/cat_proxy.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;
using testing::Pty;
using testing::PtyRelay;
using testing::read_exactly;

// Runs rigctl as a separate process and checks the bridge from three sides: the text rigctl
// prints, the bytes it sends, and the commands that come out of the channel. Bridge and rigctl
// each open the slave of their own pty, and a relay carries bytes between the two masters. A first
// run reads, tunes and keys; events are then sent to the bridge and a second run reads again.
// Direct questions to the bridge belong between the relays' lifetimes, because both would read
// from the same master.
constexpr auto kWait = std::chrono::seconds(3);
// Bounds a whole rigctl run with its many exchanges, where kWait bounds a single answer.
constexpr auto kRigctlLimit = std::chrono::seconds(30);

// Blank lines are dropped, so indexes and counts below refer to printed values only.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool mentions_error(const std::string& text) {
  std::string lower = text;
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("error") != std::string::npos || lower.find("failed") != std::string::npos;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// Options come first, then the commands, with each argument as a word of its own: "F", "7100000".
std::vector<std::string> rigctl_args(const std::string& port, std::vector<std::string> cmds) {
  std::vector<std::string> args = {"rigctl", "-m",    "3060", "-C", "civaddr=0x94",
                                   "-s",     "19200", "-r",   port};
  args.insert(args.end(), cmds.begin(), cmds.end());
  return args;
}

// Asks the bridge directly (no relay running) until its 03 reply carries `hz`.
bool bridge_reports(Pty& line, std::uint64_t hz) {
  const Bytes want = [&] {
    Bytes b{0xFE, 0xFE, 0xE0, 0x94, 0x03};
    for (int k = 0; k < 5; ++k) {
      // Picks the k-th digit pair from the right. For 7100000 the pairs are 00, 00, 10, 07, 00,
      // and the pair 10 is packed as 0x10, tens in the high half.
      std::uint64_t pair = hz;
      for (int i = 0; i < k; ++i) pair /= 100;
      pair %= 100;
      b.push_back(static_cast<std::uint8_t>((pair / 10) << 4 | (pair % 10)));
    }
    b.push_back(0xFD);
    return b;
  }();
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!line.write(Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD})) return false;
    // A reply with another frequency leads to a new request until the deadline; only a failed
    // write gives up early.
    if (read_exactly(line, want.size(), kWait) == want) return true;
  }
  return false;
}

TEST(CatProxyRigctl, ReadsSetsAndKeysThroughTheBridge) {
  auto bridge_line = Pty::open();
  auto program_line = Pty::open();
  ASSERT_TRUE(bridge_line.ok() && program_line.ok());
  auto [ctx, crx] = make_channel<RadioCommand>();
  auto [etx, erx] = make_channel<RadioEvent>();
  StopFlag stop = make_stop_flag();
  LinkServices services;
  services.console = std::make_shared<MemoryConsole>();
  Result<WorkerThread> bridge = open_proxy_port(bridge_line->slave_path(), 19200, 0x94, 0, ctx,
                                                std::move(erx), stop, services);
  ASSERT_TRUE(bridge.ok()) << bridge.error();
  // A failed ASSERT returns from the test at once, so the stop sits in a destructor. Being
  // declared after `etx` and `bridge`, it runs before either is destroyed and its reference stays
  // valid.
  struct StopBridge {
    StopFlag stop;
    Sender<RadioEvent>& events;
    ~StopBridge() {
      stop->store(true);
      const auto deadline = std::chrono::steady_clock::now() + kWait;
      while (!events.is_closed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
      }
      EXPECT_TRUE(events.is_closed());
    }
  } stop_bridge{stop, etx};

  // Read frequency and mode, tune, key and unkey.
  testing::ProgramRun run;
  Bytes sent_by_rigctl;
  {
    PtyRelay relay(bridge_line->master_fd(), program_line->master_fd());
    run = testing::run_program(rigctl_args(program_line->slave_path(),
                                           {"f", "m", "F", "7100000", "f", "T", "1", "T", "0"}),
                               kRigctlLimit);
    // Stopped before the record is read, so no relaying is still adding to it.
    relay.stop();
    sent_by_rigctl = relay.from_b();
  }
  ASSERT_TRUE(run.started) << "rigctl (libhamlib-utils) is needed";
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_FALSE(mentions_error(run.output)) << run.output;
  auto lines = lines_of(run.output);
  // "f" prints one line, "m" prints two (mode and passband), and "F" and "T" print nothing on
  // success: 1 + 2 + 1 = 4.
  ASSERT_EQ(lines.size(), 4u) << run.output;
  EXPECT_EQ(lines[0], "14074000");
  EXPECT_EQ(lines[1], "USB");
  EXPECT_TRUE(!lines[2].empty() && std::all_of(lines[2].begin(), lines[2].end(), ::isdigit))
      << "passband: " << lines[2];
  // The frequency just set is read back at once, before any radio report.
  EXPECT_EQ(lines[3], "7100000");

  EXPECT_TRUE(
      contains(sent_by_rigctl, {0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x00, 0x10, 0x07, 0x00, 0xFD}));
  // What reached the command channel: the tuning, then transmit and receive.
  // Whatever rigctl probes while opening may only be frequency settings.
  std::vector<RadioCommand> got;
  for (;;) {
    auto c = crx.try_recv();
    if (!c.has_value()) break;
    got.push_back(*c.value);
  }
  // Must stay fatal: with fewer than three commands, n - 3 would wrap around and index far outside
  // the vector.
  ASSERT_GE(got.size(), 3u);
  const std::size_t n = got.size();
  EXPECT_TRUE(got[n - 3] == RadioCommand{cmd::SetFrequency{7'100'000}}) << describe(got[n - 3]);
  EXPECT_TRUE(got[n - 2] == RadioCommand{cmd::SetPtt{true}}) << describe(got[n - 2]);
  EXPECT_TRUE(got[n - 1] == RadioCommand{cmd::SetPtt{false}}) << describe(got[n - 1]);
  // Written as i + 3 < n to avoid an unsigned subtraction; it covers what precedes the last three
  // commands, possibly nothing.
  for (std::size_t i = 0; i + 3 < n; ++i) {
    EXPECT_TRUE(std::holds_alternative<cmd::SetFrequency>(got[i])) << describe(got[i]);
  }

  // The radio reports the new frequency and mode: rigctl reads them back.
  etx.send(ev::Frequency{7'100'000});
  etx.send(ev::Mode{RadioMode::Lsb, 2, false});
  // Uses the bridge's master directly, which is possible here because the first relay is gone and
  // the second not yet built.
  ASSERT_TRUE(bridge_reports(*bridge_line, 7'100'000));
  {
    PtyRelay relay(bridge_line->master_fd(), program_line->master_fd());
    run = testing::run_program(rigctl_args(program_line->slave_path(), {"f", "m"}), kRigctlLimit);
  }
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_FALSE(mentions_error(run.output)) << run.output;
  lines = lines_of(run.output);
  // One line for "f" and two for "m".
  ASSERT_EQ(lines.size(), 3u) << run.output;
  EXPECT_EQ(lines[0], "7100000");
  EXPECT_EQ(lines[1], "LSB");
}

}  // namespace
}  // namespace corvane
