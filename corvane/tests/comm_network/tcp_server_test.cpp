#include "comm_network/tcp_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm_network/tcp_message.h"
#include "loopback.h"
#include "server_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::eventually;
using testing::framed;
using testing::ServerHarness;

Bytes command_message(const RadioCommand& c) { return framed(tcp::encode_command(c)); }

std::optional<RadioCommand> next_command(Receiver<RadioCommand>& commands,
                                         std::chrono::milliseconds timeout = 5000ms) {
  auto r = commands.recv_timeout(timeout);
  if (!r.has_value()) return std::nullopt;
  return std::move(*r.value);
}

std::optional<RadioEvent> next_event(int fd) {
  auto payload = testing::read_payload(fd, 5000ms);
  if (!payload) return std::nullopt;
  return tcp::decode_event(*payload);
}

TEST(TcpServer, ForwardsCommandsInOrderAndWritesEveryQueuedEvent) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  auto client = testing::connect_loopback(server.port());
  ASSERT_TRUE(client.is_open());
  ASSERT_TRUE(eventually([&] { return server.connected->load(); }));

  // Three messages in one segment: each is its own command, in order.
  Bytes burst;
  const std::vector<RadioCommand> sent = {cmd::SetFrequency{7'074'000},
                                          cmd::SetMode{RadioMode::Lsb, 2}, cmd::SetPtt{true}};
  for (const auto& c : sent) {
    auto m = command_message(c);
    burst.insert(burst.end(), m.begin(), m.end());
  }
  ASSERT_TRUE(testing::send_bytes(client.fd(), burst));
  for (const auto& c : sent) {
    auto got = next_command(server.commands);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == c) << describe(*got);
  }

  std::vector<RadioEvent> events;
  for (std::uint8_t i = 0; i < 20; ++i) events.push_back(ev::Meter{0x02, i});
  events.push_back(ev::ScopeWaveform{std::vector<std::uint8_t>(475, 0x42)});
  events.push_back(ev::Status{"Radio hors tension (veille série active)"});
  for (const auto& e : events) ASSERT_TRUE(server.events.send(e));
  for (const auto& e : events) {
    auto got = next_event(client.fd());
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == e) << describe(*got);
  }

  EXPECT_EQ(server.console->count_containing("👤 Client réseau connecté : 127.0.0.1:"), 1u);
  auto out = server.console->lines(Stream::Out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "🟢 Serveur TCP démarré et à l'écoute sur 0.0.0.0:0");
}

TEST(TcpServer, ABadMessageClosesOnlyThatClient) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  const std::uint32_t too_long = tcp::kMaxPayload + 1;
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"variant 29", framed({0x1D, 0, 0, 0})},
      {"boolean 2", framed({0x03, 0, 0, 0, 0x02})},
      {"mode index 5", framed({0x01, 0, 0, 0, 0x05, 0, 0, 0, 0x01})},
      {"length 0", Bytes{0, 0, 0, 0}},
      {"length past the limit",
       Bytes{static_cast<std::uint8_t>(too_long), static_cast<std::uint8_t>(too_long >> 8),
             static_cast<std::uint8_t>(too_long >> 16), static_cast<std::uint8_t>(too_long >> 24)}},
      // The end of a remote session is the end of that client's turn, not of the
      // local serial session: it is not passed on.
      {"end of session", command_message(cmd::EndSession{})},
  };
  std::size_t dropped = 0;
  for (const auto& [what, message] : bad) {
    SCOPED_TRACE(what);
    auto client = testing::connect_loopback(server.port());
    ASSERT_TRUE(client.is_open());
    ASSERT_TRUE(eventually([&] { return server.connected->load(); }));
    ASSERT_TRUE(testing::send_bytes(client.fd(), message));
    EXPECT_TRUE(testing::closed_by_peer(client.fd(), 5000ms));
    EXPECT_TRUE(eventually([&] { return !server.connected->load(); }));
    ++dropped;
    EXPECT_TRUE(eventually([&] {
      return server.console->count_containing("👤 Client réseau déconnecté : 127.0.0.1:") == dropped;
    }));
    // Whoever leaves, and however, leaves the transmitter released.
    auto release = next_command(server.commands);
    ASSERT_TRUE(release.has_value());
    EXPECT_TRUE(*release == RadioCommand{cmd::SetPtt{false}}) << describe(*release);
  }

  // The server listens again and the next client is served; nothing of the bad
  // ones was forwarded.
  auto good = testing::connect_loopback(server.port());
  ASSERT_TRUE(testing::send_bytes(good.fd(), command_message(cmd::SetAfGain{99})));
  auto got = next_command(server.commands);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(*got == RadioCommand{cmd::SetAfGain{99}}) << describe(*got);
  EXPECT_TRUE(server.connected->load());
}

// A client's last orders and a message the server cannot read arrive together:
// what was read before the failure is passed on, in order, before the release of
// the client's transmitter.
TEST(TcpServer, OrdersReadBeforeAFailedReadArePassedOnBeforeTheRelease) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  auto client = testing::connect_loopback(server.port());
  ASSERT_TRUE(client.is_open());
  ASSERT_TRUE(eventually([&] { return server.connected->load(); }));
  const std::uint32_t too_long = tcp::kMaxPayload + 1;
  Bytes all = command_message(cmd::SetFrequency{7'074'000});
  const Bytes mode = command_message(cmd::SetMode{RadioMode::Cw, 1});
  all.insert(all.end(), mode.begin(), mode.end());
  for (int i = 0; i < 4; ++i) all.push_back(static_cast<std::uint8_t>(too_long >> (8 * i)));
  // One write: the server finds the two orders and the bad header in one pass.
  ASSERT_TRUE(testing::send_bytes(client.fd(), all));
  EXPECT_TRUE(testing::closed_by_peer(client.fd(), 5000ms));
  // Up to the release, which comes last.
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    auto c = next_command(server.commands);
    if (!c) break;
    got.push_back(describe(*c));
    if (*c == RadioCommand{cmd::SetPtt{false}}) break;
  }
  EXPECT_EQ(got, (std::vector<std::string>{describe(cmd::SetFrequency{7'074'000}),
                                           describe(cmd::SetMode{RadioMode::Cw, 1}),
                                           describe(cmd::SetPtt{false})}));
}

TEST(TcpServer, ASecondClientWaitsUntilTheFirstLeavesAndFindsTheTransmitterReleased) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  auto first = testing::connect_loopback(server.port());
  ASSERT_TRUE(testing::send_bytes(first.fd(), command_message(cmd::SetPtt{true})));
  ASSERT_TRUE(next_command(server.commands).has_value());

  auto second = testing::connect_loopback(server.port());
  ASSERT_TRUE(second.is_open());  // neither refused nor greeted
  ASSERT_TRUE(testing::send_bytes(second.fd(), command_message(cmd::SetRfGain{2})));
  EXPECT_FALSE(next_command(server.commands, 300ms).has_value());
  EXPECT_EQ(server.console->count_containing("👤 Client réseau connecté"), 1u);

  // The first leaves keyed. Its release is queued before anything of the second,
  // whatever the serial session is busy with meanwhile: the session never has to
  // notice the gap between the two clients.
  first.close();
  const std::vector<RadioCommand> expected = {cmd::SetPtt{false}, cmd::SetRfGain{2}};
  for (const auto& c : expected) {
    auto got = next_command(server.commands);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == c) << describe(*got);
  }
  EXPECT_TRUE(server.connected->load());
  EXPECT_EQ(server.console->count_containing("👤 Client réseau connecté"), 2u);
}

// A key that waited in the listening queue for the previous client's turn to end
// carries the instant it reached this machine, not the instant it was read: the
// session then gives it up rather than key the radio seconds late.
TEST(TcpServer, AWaitingClientsKeyCarriesItsArrivalNotItsRead) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  auto first = testing::connect_loopback(server.port());
  ASSERT_TRUE(testing::send_bytes(first.fd(), command_message(cmd::SetRfGain{1})));
  ASSERT_TRUE(next_command(server.commands).has_value());

  auto second = testing::connect_loopback(server.port());
  const Instant sent_at = system_clock()->now();
  ASSERT_TRUE(testing::send_bytes(second.fd(), command_message(cmd::SetPtt{true})));
  EXPECT_FALSE(next_command(server.commands, 600ms).has_value());
  first.close();
  std::optional<RadioCommand> key;
  for (int i = 0; i < 3 && !key; ++i) {
    auto got = next_command(server.commands);
    ASSERT_TRUE(got.has_value());
    if (*got == RadioCommand{cmd::SetPtt{true}}) key = got;
  }
  ASSERT_TRUE(key.has_value());
  const Instant read_by = system_clock()->now();
  const auto& asked_at = std::get<cmd::SetPtt>(*key).asked_at;
  ASSERT_TRUE(asked_at.has_value());
  EXPECT_LT(*asked_at - sent_at, 300ms) << "stamped when the server read it";
  EXPECT_GE(read_by - *asked_at, 550ms);
}

// The serial session waits on its command channel beside the radio's port: the
// server tells it through that channel each time the client flag changes, so
// the port opens for a client and closes behind it at once.
TEST(TcpServer, TheSessionHearsOfEachClientComingAndGoing) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  struct Heard {
    std::mutex mu;
    std::vector<bool> connected;  // the flag at each call of the hook
  };
  auto heard = std::make_shared<Heard>();
  server.commands.set_send_hook([heard, flag = server.connected] {
    std::lock_guard lock(heard->mu);
    heard->connected.push_back(flag->load());
  });
  auto saw = [&](std::vector<bool> want) {
    return eventually([&] {
      std::lock_guard lock(heard->mu);
      return heard->connected == want;
    });
  };
  auto client = testing::connect_loopback(server.port());
  ASSERT_TRUE(client.is_open());
  EXPECT_TRUE(saw({true})) << "nothing said of the client's arrival";
  client.close();
  // The release, queued while the flag still stands, then the flag's fall.
  EXPECT_TRUE(saw({true, true, false})) << "nothing said of the client's leaving";
  EXPECT_EQ(server.commands.size(), 1u);  // the release; the rest carried no value
}

// Each wake-up of the session costs it a system call and a pass: a burst read in
// one pass is handed over with one wake-up, in its order.
TEST(TcpServer, ABurstWakesTheSessionOncePerPassNotOncePerCommand) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  auto wakes = std::make_shared<std::atomic<int>>(0);
  server.commands.set_send_hook([wakes] { ++*wakes; });
  auto client = testing::connect_loopback(server.port());
  ASSERT_TRUE(client.is_open());
  ASSERT_TRUE(eventually([&] { return server.connected->load(); }));
  const int before = wakes->load();  // the client's arrival

  constexpr int kCommands = 5000;
  Bytes burst;
  for (int i = 0; i < kCommands; ++i) {
    const auto m = command_message(cmd::SetFrequency{7'000'000u + static_cast<std::uint64_t>(i)});
    burst.insert(burst.end(), m.begin(), m.end());
  }
  ASSERT_TRUE(testing::send_bytes(client.fd(), burst));
  for (int i = 0; i < kCommands; ++i) {
    auto got = next_command(server.commands);
    ASSERT_TRUE(got.has_value()) << "command " << i;
    ASSERT_TRUE(*got == RadioCommand{cmd::SetFrequency{7'000'000u + static_cast<std::uint64_t>(i)}})
        << describe(*got);
  }
  // The wake-up follows the values it tells of. The burst arrives in a few reads
  // at most (one per segment the system hands over); one wake-up per command
  // would be 5 000.
  EXPECT_TRUE(eventually([&] { return wakes->load() > before; }));
  const int burst_wakes = wakes->load() - before;
  std::printf("[ figure ] %d commands woke the session %d times\n", kCommands, burst_wakes);
  EXPECT_LE(burst_wakes, 100);
}

TEST(TcpServer, EventsFromBeforeAClientNeverReachIt) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  ASSERT_TRUE(server.events.send(ev::Frequency{1'000'000}));  // nobody connected
  auto client = testing::connect_loopback(server.port());
  // A forwarded command shows that the client is being served.
  ASSERT_TRUE(testing::send_bytes(client.fd(), command_message(cmd::SetTuner{true})));
  ASSERT_TRUE(next_command(server.commands).has_value());
  ASSERT_TRUE(server.events.send(ev::Frequency{2'000'000}));
  auto got = next_event(client.fd());
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(*got == RadioEvent{ev::Frequency{2'000'000}}) << describe(*got);
}

TEST(TcpServer, AClientThatStopsReadingIsDropped) {
  // The send time-out, 2 s in the program, shortened: the rule is the same.
  ServerHarness server(0, system_clock(), 50ms);
  ASSERT_NE(server.port(), 0);
  auto client = testing::connect_loopback(server.port(), 4096);
  ASSERT_TRUE(eventually([&] { return server.connected->load(); }));
  // Far more than the socket buffers hold: the server's send blocks until its
  // send time-out.
  const ev::ScopeWaveform sweep{std::vector<std::uint8_t>(60'000, 0x11)};
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(server.events.send(sweep));
  EXPECT_TRUE(eventually(
      [&] {
        return server.console->count_containing("👤 Erreur d'écriture client : déconnexion.") == 1;
      },
      20s));
  EXPECT_TRUE(eventually([&] { return !server.connected->load(); }));
}

TEST(TcpServer, StopEndsAnIdleServer) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  server.stop->store(true);
  ASSERT_TRUE(server.wait_finished(5s));
  auto out = server.console->lines(Stream::Out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "🔴 Serveur TCP arrêté.");
}

TEST(TcpServer, StopEndsAServerWaitingForTheRestOfAMessage) {
  ServerHarness server;
  ASSERT_NE(server.port(), 0);
  auto client = testing::connect_loopback(server.port());
  ASSERT_TRUE(eventually([&] { return server.connected->load(); }));
  ASSERT_TRUE(testing::send_bytes(client.fd(), Bytes{12, 0, 0, 0, 0, 0}));  // and then nothing
  std::this_thread::sleep_for(50ms);
  server.stop->store(true);
  ASSERT_TRUE(server.wait_finished(5s));
  EXPECT_FALSE(server.connected->load());
  EXPECT_TRUE(testing::closed_by_peer(client.fd(), 5000ms));
  EXPECT_EQ(server.console->count_containing("🔴 Serveur TCP arrêté."), 1u);
  EXPECT_EQ(server.console->count_containing("déconnecté"), 0u);
}

// A port held for good: the server says it tries again, and gives up with the
// system's reason once its retries are over (shortened here from 4 s).
TEST(TcpServer, APortInUseIsRetriedThenReportedAndNothingElseHappens) {
  auto taken = testing::bind_loopback();
  ASSERT_EQ(::listen(taken.socket.fd(), 1), 0);
  ServerHarness server(taken.port, system_clock(), 2s, 300ms);
  ASSERT_TRUE(server.wait_finished(5s));
  auto err = server.console->lines(Stream::Err);
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0].rfind(
                fmt::format("⏳ Serveur TCP : écoute impossible sur 0.0.0.0:{} (", taken.port), 0),
            0u)
      << err[0];
  EXPECT_NE(err[0].find("nouvel essai pendant 1 s..."), std::string::npos) << err[0];
  EXPECT_EQ(
      err[1].rfind(
          fmt::format("⚠️ Impossible de démarrer le serveur TCP sur 0.0.0.0:{}: ", taken.port),
          0),
      0u)
      << err[1];
  EXPECT_TRUE(server.console->lines(Stream::Out).empty());
  EXPECT_FALSE(server.connected->load());
}

// A port still held for a moment (the server of the link just stopped) is
// listened on as soon as it is free, and clients are served.
TEST(TcpServer, APortFreedWhileRetryingIsListenedOn) {
  auto taken = testing::bind_loopback();
  ASSERT_EQ(::listen(taken.socket.fd(), 1), 0);
  ServerHarness server(taken.port);
  ASSERT_TRUE(eventually([&] { return server.console->count_containing("⏳ Serveur TCP") == 1; }));
  EXPECT_EQ(server.console->count_containing("démarré"), 0u);
  taken.socket.close();
  ASSERT_EQ(server.port(), taken.port);
  EXPECT_EQ(server.console->count_containing("Impossible de démarrer"), 0u);
  auto client = testing::connect_loopback(taken.port);
  ASSERT_TRUE(client.is_open());
  EXPECT_TRUE(eventually([&] { return server.connected->load(); }));
}

TEST(TcpServer, StartsFromTheSessionHookAndHandsBackItsEventSender) {
  auto [command_tx, command_rx] = make_channel<RadioCommand>();
  auto connected = std::make_shared<std::atomic<bool>>(false);
  auto stop = make_stop_flag();
  auto taken = testing::bind_loopback();  // a port known in advance, freed for the server
  const std::uint16_t port = taken.port;
  taken.socket.close();
  LinkServices services;
  auto console = std::make_shared<MemoryConsole>();
  services.console = console;
  auto server = start_tcp_server(port, command_tx, connected, stop, services);
  ASSERT_TRUE(server.has_value());
  Sender<RadioEvent>* events = &server->events;
  ASSERT_TRUE(eventually([&] { return console->count_containing("démarré") == 1; }));

  auto client = testing::connect_loopback(port);
  ASSERT_TRUE(client.is_open());
  ASSERT_TRUE(eventually([&] { return connected->load(); }));
  ASSERT_TRUE(testing::send_bytes(client.fd(), command_message(cmd::SetSquelch{7})));
  auto got = command_rx.recv_timeout(5s);
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(events->send(ev::Split{true}));
  auto event = next_event(client.fd());
  ASSERT_TRUE(event.has_value());
  EXPECT_TRUE(*event == RadioEvent{ev::Split{true}});

  // Its owner stops it and joins it.
  EXPECT_TRUE(server->thread.running());
  server->thread.stop_and_join();
  EXPECT_FALSE(server->thread.running());
  EXPECT_EQ(console->count_containing("🔴 Serveur TCP arrêté."), 1u);
  EXPECT_TRUE(testing::closed_by_peer(client.fd(), 5000ms));
}

}  // namespace
}  // namespace corvane
