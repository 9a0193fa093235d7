// The bridge on a real serial line: a pseudo-terminal whose slave side the bridge
// opens by name, the test playing the CAT program on the master side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "cat_proxy_test_support.h"
#include "comm/cat_proxy.h"
#include "fixtures/civ_bytes.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;
using testing::Pty;
using testing::read_exactly;

// Plays the CAT program against a running bridge thread: a test writes CI-V requests on the pty
// master, reads the reply bytes back, and checks the far ends of two channels. The test keeps the
// command receiver, to see what the bridge forwards, and the event sender, to feed the bridge's
// cache. That sender doubles as the sign of life, since it reads as closed once the bridge has
// dropped its receiver. The fixture tests share one setup, while the last two open ports
// themselves to cover a failed open and a list of several names.
constexpr auto kWait = std::chrono::seconds(3);

// By default the frame goes from the controller (E0) to the radio (94), so a body of 03 becomes FE
// FE 94 E0 03 FD. Tests override the addresses to build frames the bridge must ignore.
Bytes request(Bytes body, std::uint8_t to = 0x94, std::uint8_t from = 0xE0) {
  return testing::civ_frame_bytes(to, from, body);
}

// The addresses are swapped, as in a radio's reply. Framing adds five bytes to the body, which
// gives the lengths read below: 6 for FB or FA, 8 for a mode, 11 for a frequency.
Bytes answer(Bytes body) { return testing::civ_frame_bytes(0xE0, 0x94, body); }

// Waits until the sender's receiver is gone: the bridge thread has ended.
bool wait_closed(const Sender<RadioEvent>& events, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The flag is tested before the deadline, so a channel that is already closed gives true even
  // with a zero timeout.
  while (!events.is_closed()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// One bridge on a fresh pty, stopped with the test.
class BridgeOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Pty::open();
    ASSERT_TRUE(opened.ok()) << opened.error();
    pty.emplace(std::move(opened.value()));
    // ctx is a local and dies when SetUp returns, which leaves the bridge with the only command
    // sender. Tests that expect a disconnect on `commands` depend on this.
    auto [ctx, crx] = make_channel<RadioCommand>();
    auto [etx, erx] = make_channel<RadioEvent>();
    commands = std::move(crx);
    events = std::move(etx);
    services.console = console;
    auto started =
        open_proxy_port(pty->slave_path(), 19200, 0x94, 0, ctx, std::move(erx), stop, services);
    ASSERT_TRUE(started.ok()) << started.error();
    bridge = std::move(started.value());
  }
  void TearDown() override {
    // Setting the flag again does no harm in tests whose bridge has already ended.
    stop->store(true);
    EXPECT_TRUE(wait_closed(events, kWait)) << "the bridge did not end";
  }

  // Writes a request and reads the reply of the expected length.
  Bytes exchange(const Bytes& req, std::size_t reply_size) {
    // EXPECT is needed here because ASSERT macros only compile in functions that return void.
    EXPECT_TRUE(pty->write(req));
    return read_exactly(*pty, reply_size, kWait);
  }

  // Members are destroyed in reverse order, so the line outlives the `bridge` handle declared
  // last.
  std::optional<Pty> pty;
  StopFlag stop = make_stop_flag();
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  LinkServices services;
  Receiver<RadioCommand> commands;
  Sender<RadioEvent> events;
  WorkerThread bridge;
};

TEST_F(BridgeOnPty, RepliesByteExactAndForwardsWhatItCarriesOut) {
  struct Case {
    const char* name;
    Bytes req;
    Bytes reply;
    // Empty when nothing may reach the command channel.
    std::optional<RadioCommand> command;
  };
  // The rows share one bridge and their order matters: the read-back row depends on the set before
  // it. The first two rows show the starting cache, 14.074 MHz and mode 01 with filter 01.
  // Frequencies are BCD with the lowest digit pair first, so 00 00 10 14 00 is 14100000, and 00 00
  // 00 44 01 is 144000000, which is refused with FA.
  const std::vector<Case> cases = {
      {"read frequency", request({0x03}), answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}), {}},
      {"read mode", request({0x04}), answer({0x04, 0x01, 0x01}), {}},
      {"set frequency", request({0x05, 0x00, 0x00, 0x10, 0x14, 0x00}), answer({0xFB}),
       cmd::SetFrequency{14'100'000}},
      {"the frequency just set is read back",
       request({0x03}),
       answer({0x03, 0x00, 0x00, 0x10, 0x14, 0x00}),
       {}},
      {"out of range", request({0x05, 0x00, 0x00, 0x00, 0x44, 0x01}), answer({0xFA}), {}},
      {"transmit", request({0x1C, 0x00, 0x01}), answer({0xFB}), cmd::SetPtt{true}},
      {"receive", request({0x1C, 0x00, 0x00}), answer({0xFB}), cmd::SetPtt{false}},
      {"tuner", request({0x1C, 0x01, 0x01}), answer({0xFA}), {}},
      {"split", request({0x0F, 0x01}), answer({0xFA}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(c.req, c.reply.size()), c.reply);
    if (c.command) {
      auto got = commands.recv_timeout(kWait);
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(*got.value == *c.command) << describe(*got.value);
    }
  }
  // Catches a command forwarded by a row that expects none; one sent earlier would already have
  // upset the comparison of a later row.
  EXPECT_EQ(commands.size(), 0u);
}

TEST_F(BridgeOnPty, ForeignFramesGetNoReply) {
  // Each foreign frame is followed by a mode request: the only bytes that come
  // back are the mode reply.
  const Bytes foreign[] = {
      request({0x03}, 0x98),                         // another radio
      request({0x03}, 0x94, 0x00),                   // not from a controller
      answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}),  // a radio's reply
      Bytes{0x12, 0x34, 0xFE, 0x56},                 // line noise
  };
  for (const auto& f : foreign) {
    Bytes both = f;
    const Bytes r = request({0x04});
    both.insert(both.end(), r.begin(), r.end());
    const Bytes expected = answer({0x04, 0x01, 0x01});
    // Request and foreign bytes go out in a single write, so the bridge has to find the frame
    // start right behind them, even after noise holding a lone FE. An unwanted reply would show in
    // these eight bytes or in the 30 ms of listening that follow.
    EXPECT_EQ(exchange(both, expected.size()), expected);
    EXPECT_TRUE(pty->read_for(milliseconds(30)).empty());
  }
}

TEST_F(BridgeOnPty, CacheFollowsRadioEvents) {
  events.send(ev::Frequency{7'074'000});
  events.send(ev::Mode{RadioMode::Lsb, 3, true});
  events.send(ev::Transmit{true});
  // The events reach the bridge at its next pass; ask until they show.
  const Bytes freq = answer({0x03, 0x00, 0x40, 0x07, 0x07, 0x00});
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (got != freq && std::chrono::steady_clock::now() < deadline) {
    // Early passes may still return the starting 14.074 MHz, so a mismatch only means asking
    // again.
    got = exchange(request({0x03}), freq.size());
  }
  EXPECT_EQ(got, freq);
  // All three events were queued before the first request, so once the frequency shows, the mode
  // is asked for just once. 00 is LSB and 03 the filter.
  EXPECT_EQ(exchange(request({0x04}), 8), answer({0x04, 0x00, 0x03}));
}

TEST_F(BridgeOnPty, StopFlagEndsTheBridgeAndReleasesThePort) {
  // A completed exchange proves the bridge is up and serving, so the time measured next covers
  // only its ending.
  ASSERT_EQ(exchange(request({0x04}), 8), answer({0x04, 0x01, 0x01}));
  const auto t0 = std::chrono::steady_clock::now();
  stop->store(true);
  ASSERT_TRUE(wait_closed(events, kWait));
  const auto took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::printf("bridge ended %.1f ms after the stop flag\n", took.count() / 1000.0);
  // The command sender went with the thread, and requests go unanswered.
  EXPECT_TRUE(commands.recv_timeout(kWait).disconnected());
  ASSERT_TRUE(pty->write(request({0x03})));
  EXPECT_TRUE(pty->read_for(milliseconds(50)).empty());
}

TEST_F(BridgeOnPty, HangUpOfTheLineEndsTheBridge) {
  ASSERT_EQ(exchange(request({0x04}), 8), answer({0x04, 0x01, 0x01}));
  // The stop flag stays clear, so the closed master is the only thing that can end the thread.
  pty->close_master();
  EXPECT_TRUE(wait_closed(events, kWait));
  EXPECT_TRUE(commands.recv_timeout(kWait).disconnected());
  EXPECT_TRUE(console->entries().empty());  // it ends without a word
}

TEST(CatProxyOpen, FailureNamesThePortAndStartsNothing) {
  auto [ctx, crx] = make_channel<RadioCommand>();
  auto [etx, erx] = make_channel<RadioEvent>();
  LinkServices services;
  auto status = open_proxy_port("/nonexistent/corvane-port", 19200, 0x94, 0, ctx, std::move(erx),
                                make_stop_flag(), services);
  ASSERT_FALSE(status.ok());
  const std::string prefix = "Erreur d'ouverture du port proxy virtuel /nonexistent/corvane-port: ";
  EXPECT_EQ(status.error().rfind(prefix, 0), 0u) << status.error();
  // A longer text than the prefix means that a reason follows the port name.
  EXPECT_GT(status.error().size(), prefix.size());
  // The channel ends it was given are released.
  EXPECT_TRUE(etx.is_closed());
  // The test's own sender would keep the channel connected. With it gone, a disconnect proves that
  // the failed open kept no copy.
  ctx.reset();
  EXPECT_TRUE(crx.try_recv().disconnected());
}

TEST(CatProxyStart, OneChannelPerNameFailuresReportedAndSkipped) {
  auto first = Pty::open();
  auto second = Pty::open();
  ASSERT_TRUE(first.ok() && second.ok());
  auto [ctx, crx] = make_channel<RadioCommand>();
  auto console = std::make_shared<MemoryConsole>();
  LinkServices services;
  services.console = console;
  StopFlag stop = make_stop_flag();
  // Mixes both separators, stray spaces and an empty entry between the two commas; only the three
  // names count.
  const std::string list =
      " " + first->slave_path() + " ; /nonexistent/corvane-port ,," + second->slave_path();
  CatProxies proxies = start_cat_proxies(list, 19200, 0x94, 0, ctx, stop, services);
  EXPECT_EQ(proxies.threads.size(), 2u);
  auto& senders = proxies.senders;
  // A port that fails keeps its place with a closed sender, so an index here matches the position
  // in the list, while `threads` holds only the two bridges that started.
  ASSERT_EQ(senders.size(), 3u);
  EXPECT_FALSE(senders[0].is_closed());
  EXPECT_TRUE(senders[1].is_closed());
  EXPECT_FALSE(senders[2].is_closed());
  const auto errors = console->lines(Stream::Err);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(
      errors[0].rfind("Erreur d'ouverture du port proxy virtuel /nonexistent/corvane-port: ", 0),
      0u);
  EXPECT_TRUE(console->lines(Stream::Out).empty());

  // Each bridge answers from its own cache...
  senders[2].send(ev::Frequency{3'573'000});
  const Bytes moved = answer({0x03, 0x00, 0x30, 0x57, 0x03, 0x00});
  Bytes got_freq;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (got_freq != moved && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(second->write(request({0x03})));
    got_freq = read_exactly(*second, moved.size(), kWait);
  }
  EXPECT_EQ(got_freq, moved);
  ASSERT_TRUE(first->write(request({0x03})));
  EXPECT_EQ(read_exactly(*first, 11, kWait), answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}));

  // ...and both forward into the one command channel.
  const Bytes req = request({0x1C, 0x00, 0x01});
  ASSERT_TRUE(first->write(req));
  EXPECT_EQ(read_exactly(*first, 6, kWait), answer({0xFB}));
  ASSERT_TRUE(second->write(req));
  EXPECT_EQ(read_exactly(*second, 6, kWait), answer({0xFB}));
  // The two commands are equal, so the order in which the bridges queued them does not matter.
  for (int i = 0; i < 2; ++i) {
    auto got = crx.recv_timeout(kWait);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got.value == RadioCommand{cmd::SetPtt{true}});
  }

  // One flag is shared by both bridges and ends them together.
  stop->store(true);
  EXPECT_TRUE(wait_closed(senders[0], kWait));
  EXPECT_TRUE(wait_closed(senders[2], kWait));
}

}  // namespace
}  // namespace corvane
