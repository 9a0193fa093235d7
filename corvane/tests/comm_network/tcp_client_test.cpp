#include "comm_network/tcp_client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "comm_network/tcp_message.h"
#include "loopback.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::eventually;
using testing::framed;

// The station side of a Client-mode link: the GUI's channel ends, two bridge
// channels handed out by an injected bridge starter, and the client thread.
class ClientHarness {
 public:
  ClientHarness(std::string address, std::uint16_t port,
                std::optional<std::string> proxy_ports = std::nullopt,
                std::shared_ptr<Clock> clock = system_clock(),
                std::chrono::milliseconds send_timeout = 2s, int send_buffer = 0) {
    auto [command_tx, command_rx] = make_channel<RadioCommand>();
    auto [event_tx, event_rx] = make_channel<RadioEvent>();
    commands = command_tx;
    gui = std::move(event_rx);
    for (auto& bridge : bridges) {
      auto [tx, rx] = make_channel<RadioEvent>();
      bridge_senders_.push_back(std::move(tx));
      bridge = std::move(rx);
    }

    NetworkClientParams p;
    p.command_sender = std::move(command_tx);
    p.command_receiver = std::move(command_rx);
    p.event_sender = std::move(event_tx);
    p.server_address = std::move(address);
    p.server_port = port;
    p.proxy_port_names = std::move(proxy_ports);
    p.send_timeout = send_timeout;
    p.send_buffer = send_buffer;
    p.stop = stop;
    p.services.console = console;
    p.services.waker = waker;
    p.services.clock = std::move(clock);
    p.start_bridges = [senders = bridge_senders_, list = bridge_list_](
                          std::string_view port_list, std::uint32_t, std::uint8_t, std::uint8_t,
                          const Sender<RadioCommand>&, const StopFlag&, const LinkServices&) {
      const std::lock_guard lock(list->mu);
      list->ports = std::string(port_list);
      return CatProxies{senders, {}};
    };
    bridge_senders_.clear();  // the client holds the only senders
    auto finished = finished_;
    thread_ = std::thread([p = std::move(p), finished]() mutable {
      tcp_client_thread(std::move(p));
      finished->store(true);
    });
  }

  ~ClientHarness() {
    stop->store(true);
    if (!wait_finished(10s)) {
      ADD_FAILURE() << "the client did not end after the stop";
      thread_.detach();
      return;
    }
    thread_.join();
  }

  bool wait_finished(std::chrono::milliseconds timeout) {
    return eventually([&] { return finished_->load(); }, timeout);
  }

  // The port list the bridges were started with, if they were.
  std::optional<std::string> bridge_list() const {
    const std::lock_guard lock(bridge_list_->mu);
    if (bridge_list_->ports.empty()) return std::nullopt;
    return bridge_list_->ports;
  }

  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  std::shared_ptr<CountingWaker> waker = std::make_shared<CountingWaker>();
  StopFlag stop = make_stop_flag();
  Sender<RadioCommand> commands;  // the GUI's sender
  Receiver<RadioEvent> gui;
  Receiver<RadioEvent> bridges[2];

 private:
  std::vector<Sender<RadioEvent>> bridge_senders_;
  // Written by the client's thread, read by the test's.
  struct BridgeList {
    std::mutex mu;
    std::string ports;
  };
  std::shared_ptr<BridgeList> bridge_list_ = std::make_shared<BridgeList>();
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

std::vector<RadioEvent> drain(Receiver<RadioEvent>& r) {
  std::vector<RadioEvent> out;
  for (auto e = r.try_recv(); e.has_value(); e = r.try_recv()) out.push_back(std::move(*e.value));
  return out;
}

std::optional<RadioEvent> next(Receiver<RadioEvent>& r) {
  auto e = r.recv_timeout(5s);
  if (!e.has_value()) return std::nullopt;
  return std::move(*e.value);
}

struct ListeningServer {
  testing::BoundSocket bound = testing::bind_loopback();
  // `receive_buffer` above 0: the accepted sockets' receive buffer.
  explicit ListeningServer(int receive_buffer = 0) {
    if (receive_buffer > 0) {
      EXPECT_TRUE(tcp::set_receive_buffer(bound.socket.fd(), receive_buffer));
    }
    EXPECT_EQ(::listen(bound.socket.fd(), 4), 0);
  }
  tcp::Socket accept() { return testing::accept_within(bound.socket.fd(), 10'000ms); }
};

// A server that stops reading: once the buffers are full a send fails after the send
// time-out (2 s in the program, shortened here) with the stderr line. Nothing the server
// then reads is ever a cut message: a command that failed before any of its bytes left
// is dropped and the link goes on (the commands sent since arrive); one that failed
// half-way ends the link, which reports itself lost.
TEST(TcpClient, AFailedSendNeverLeavesACutMessage) {
  // Small buffers on both ends (the listener's is taken over by the accepted
  // socket) fill within the first commands.
  ListeningServer server(4096);
  ClientHarness client("127.0.0.1", server.bound.port, std::nullopt, system_clock(), 20ms, 4096);
  tcp::Socket peer = server.accept();
  ASSERT_TRUE(peer.is_open());
  const auto failures = [&] {
    return client.console->count_containing("⚠️ Impossible d'envoyer la commande au serveur.");
  };
  std::uint64_t sent = 0;
  // (A send on the channel fails once the client has given the link up.)
  bool open = true;
  for (int batch = 0; batch < 200 && open && failures() == 0; ++batch) {
    for (int i = 0; i < 20'000 && open; ++i) open = client.commands.send(cmd::SetFrequency{++sent});
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(eventually([&] { return failures() > 0; }, 20s)) << sent << " commands sent";
  for (const std::string& line : client.console->lines(Stream::Out)) {
    EXPECT_EQ(line.find("Impossible d'envoyer"), std::string::npos) << "on stdout: " << line;
  }
  (void)client.commands.send(cmd::SetSplit{true});

  // Read back in bulk and cut into messages here: one read per message would take
  // seconds for the megabytes the system buffered.
  std::uint64_t received = 0, last = 0;
  bool split = false, closed = false;
  Bytes stream;
  std::size_t at = 0;
  std::vector<std::uint8_t> chunk(1 << 20);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!split && !closed && std::chrono::steady_clock::now() < deadline) {
    pollfd p{peer.fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    const ssize_t n = ::recv(peer.fd(), chunk.data(), chunk.size(), 0);
    closed = n <= 0;
    if (n > 0) stream.insert(stream.end(), chunk.begin(), chunk.begin() + n);
    while (!split && stream.size() - at >= 4) {
      const std::size_t length = stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16 |
                                 static_cast<std::size_t>(stream[at + 3]) << 24;
      ASSERT_LE(length, 64u) << "a cut message after " << received << " commands";
      if (stream.size() - at - 4 < length) break;
      auto command = tcp::decode_command(std::span(stream).subspan(at + 4, length));
      at += 4 + length;
      ASSERT_TRUE(command.has_value()) << "a cut message after " << received << " commands";
      if (const auto* f = std::get_if<cmd::SetFrequency>(&*command)) {
        EXPECT_GT(f->hz, last) << "out of order";
        last = f->hz;
        ++received;
      }
      split = std::holds_alternative<cmd::SetSplit>(*command);
    }
  }
  EXPECT_LT(received, sent) << "the failed sends were dropped";
  const bool lost = client.console->count_containing("⚠️ Liaison serveur perdue.") == 1;
  if (closed) {
    // Given up half-way through a message: lost, told to the GUI, the rest never sent.
    EXPECT_TRUE(lost);
    EXPECT_FALSE(split);
    EXPECT_TRUE(client.wait_finished(5s));
    bool told = false;
    for (const RadioEvent& e : drain(client.gui)) {
      told = told || std::holds_alternative<ev::Status>(e);
    }
    EXPECT_TRUE(told);
  } else {
    EXPECT_TRUE(split) << "the link stayed up but later commands did not arrive";
    EXPECT_FALSE(lost);
  }
}

// A disconnect queues the release and the end of session, then stops the client:
// both still reach the server before the link closes.
TEST(TcpClient, CommandsQueuedBeforeTheStopReachTheServer) {
  ListeningServer server;
  ClientHarness client("127.0.0.1", server.bound.port);
  auto peer = server.accept();
  ASSERT_TRUE(peer.is_open());
  ASSERT_TRUE(
      eventually([&] { return client.console->count_containing("🟢 Liaison TCP") == 1; }));
  const std::vector<RadioCommand> last = {cmd::SetPtt{false}, cmd::EndSession{}};
  for (const auto& c : last) ASSERT_TRUE(client.commands.send(c));
  client.stop->store(true);
  ASSERT_TRUE(client.wait_finished(5s));
  for (const auto& c : last) {
    auto payload = testing::read_payload(peer.fd(), 5000ms);
    ASSERT_TRUE(payload.has_value()) << describe(c) << " never arrived";
    auto got = tcp::decode_command(*payload);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == c) << describe(*got);
  }
}

TEST(TcpClient, ForwardsCommandsAndHandsEventsToTheGuiAndTheBridges) {
  ListeningServer server;
  ClientHarness client("127.0.0.1", server.bound.port, "COM5; COM7");
  auto peer = server.accept();
  ASSERT_TRUE(peer.is_open());
  const std::string endpoint = fmt::format("127.0.0.1:{}", server.bound.port);
  ASSERT_TRUE(eventually([&] { return client.bridge_list().has_value(); }));
  EXPECT_EQ(*client.bridge_list(), "COM5; COM7");
  auto out = client.console->lines(Stream::Out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], fmt::format("⏳ Connexion en cours vers le serveur {}...", endpoint));
  EXPECT_EQ(out[1], fmt::format("🟢 Liaison TCP brute établie vers : {}", endpoint));

  // A burst queued between two passes leaves in order, one message each.
  const std::vector<RadioCommand> sent = {cmd::SetFrequency{3'573'000},
                                          cmd::SetFrequency{3'574'000}, cmd::SetPtt{true},
                                          cmd::EndSession{}};
  for (const auto& c : sent) ASSERT_TRUE(client.commands.send(c));
  for (const auto& c : sent) {
    auto payload = testing::read_payload(peer.fd(), 5000ms);
    ASSERT_TRUE(payload.has_value());
    auto got = tcp::decode_command(*payload);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == c) << describe(*got);
  }

  // The station's CAT programs read back at once the frequencies sent, before the
  // distant radio reports them; the GUI gets nothing of it.
  for (auto& bridge : client.bridges) {
    for (const std::uint64_t hz : {3'573'000u, 3'574'000u}) {
      auto got = next(bridge);
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(*got == RadioEvent{ev::Frequency{hz}}) << describe(*got);
    }
  }
  EXPECT_TRUE(drain(client.gui).empty());

  const std::vector<RadioEvent> events = {
      ev::Frequency{3'573'000}, ev::Mode{RadioMode::Usb, 1, true},
      // A status of the distant serial session is an event like the others.
      ev::Status{"Radio hors tension (veille série active)"}};
  for (const auto& e : events) ASSERT_TRUE(tcp::write_message(peer.fd(), tcp::encode_event(e)));
  for (auto* receiver : {&client.gui, &client.bridges[0], &client.bridges[1]}) {
    for (const auto& e : events) {
      auto got = next(*receiver);
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(*got == e) << describe(*got);
    }
  }
  EXPECT_GE(client.waker->count.load(), 1u + events.size());
}

TEST(TcpClient, KeepsUpWithAFastEventStream) {
  ListeningServer server;
  ClientHarness client("127.0.0.1", server.bound.port);
  auto peer = server.accept();
  ASSERT_TRUE(peer.is_open());

  // Thirty seconds of sweeps at 100 a second, written as fast as the link takes
  // them: a client that took one event per pass would need well over 15 s.
  constexpr int kSweeps = 3000;
  std::thread writer([fd = peer.fd()] {
    for (int i = 0; i < kSweeps; ++i) {
      std::vector<std::uint8_t> points(475, static_cast<std::uint8_t>(i));
      points[0] = static_cast<std::uint8_t>(i >> 8);
      if (!tcp::write_message(fd, tcp::encode_event(ev::ScopeWaveform{std::move(points)}))) return;
    }
  });
  int received = 0;
  bool in_order = true;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received < kSweeps && std::chrono::steady_clock::now() < deadline) {
    auto e = client.gui.recv_timeout(100ms);
    if (!e.has_value()) continue;
    const auto* sweep = std::get_if<ev::ScopeWaveform>(&*e.value);
    ASSERT_NE(sweep, nullptr);
    in_order = in_order && sweep->points[1] == static_cast<std::uint8_t>(received) &&
               sweep->points[0] == static_cast<std::uint8_t>(received >> 8);
    ++received;
  }
  writer.join();
  EXPECT_EQ(received, kSweeps);
  EXPECT_TRUE(in_order);
}

TEST(TcpClient, ALostServerIsToldToTheGuiOnlyAndEndsTheClient) {
  struct Case {
    const char* what;
    Bytes last_words;  // sent by the server before it closes
  };
  const std::vector<Case> cases = {
      {"server closes", {}},
      {"server sends an event the client rejects", framed({0x1A, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListeningServer server;
    ClientHarness client("127.0.0.1", server.bound.port, "COM5");
    auto peer = server.accept();
    ASSERT_TRUE(peer.is_open());
    ASSERT_TRUE(tcp::write_message(peer.fd(), tcp::encode_event(ev::Frequency{7'000'000})));
    if (!c.last_words.empty()) {
      ASSERT_TRUE(testing::send_bytes(peer.fd(), c.last_words));
    }
    std::this_thread::sleep_for(20ms);
    peer.close();

    ASSERT_TRUE(client.wait_finished(10s));
    auto gui = drain(client.gui);
    ASSERT_EQ(gui.size(), 2u);
    EXPECT_TRUE(gui[0] == RadioEvent{ev::Frequency{7'000'000}});
    EXPECT_TRUE(gui[1] == RadioEvent{status_server_lost()});
    auto bridge = drain(client.bridges[0]);
    ASSERT_EQ(bridge.size(), 1u);
    EXPECT_TRUE(bridge[0] == RadioEvent{ev::Frequency{7'000'000}});
    EXPECT_EQ(client.console->lines(Stream::Err),
              std::vector<std::string>{"⚠️ Liaison serveur perdue."});
    EXPECT_EQ(client.console->lines(Stream::Out).back(), "🔴 Client TCP arrêté.");
  }
}

// The pause after a refused attempt runs on the fake clock: the clock having
// moved by two pauses means two attempts were refused, however slow the machine.
bool refused_attempts(const std::shared_ptr<FakeClock>& clock, Instant start, int attempts) {
  return eventually([&] { return clock->now() - start >= attempts * 1500ms; }, 10s);
}

TEST(TcpClient, StopWhileTheServerRefusesEndsSilently) {
  auto refusing = testing::bind_loopback();  // bound, never listening
  auto clock = std::make_shared<FakeClock>();
  const Instant start = clock->now();
  ClientHarness client("127.0.0.1", refusing.port, std::nullopt, clock);
  ASSERT_TRUE(refused_attempts(clock, start, 2));
  client.stop->store(true);
  ASSERT_TRUE(client.wait_finished(5s));
  EXPECT_EQ(client.console->lines(Stream::Out),
            std::vector<std::string>{fmt::format(
                "⏳ Connexion en cours vers le serveur 127.0.0.1:{}...", refusing.port)});
  EXPECT_TRUE(client.console->lines(Stream::Err).empty());
  EXPECT_TRUE(drain(client.gui).empty());
}

TEST(TcpClient, KeepsTryingUntilTheServerListens) {
  auto late = testing::bind_loopback();
  auto clock = std::make_shared<FakeClock>();
  const Instant start = clock->now();
  ClientHarness client("127.0.0.1", late.port, std::nullopt, clock);
  ASSERT_TRUE(refused_attempts(clock, start, 1));
  ASSERT_EQ(::listen(late.socket.fd(), 4), 0);
  auto peer = testing::accept_within(late.socket.fd(), 10'000ms);
  ASSERT_TRUE(peer.is_open());
  EXPECT_TRUE(
      eventually([&] { return client.console->count_containing("🟢 Liaison TCP") == 1; }));
  EXPECT_TRUE(drain(client.gui).empty());
  EXPECT_FALSE(client.bridge_list().has_value());  // no port list, no bridge
}

TEST(TcpClient, TrimsTheAddressAndResolvesAHostName) {
  ListeningServer server;
  ClientHarness client("  localhost \t", server.bound.port);
  auto peer = server.accept();
  ASSERT_TRUE(peer.is_open());
  EXPECT_EQ(client.console->lines(Stream::Out).front(),
            fmt::format("⏳ Connexion en cours vers le serveur localhost:{}...", server.bound.port));
}

TEST(TcpClient, AnAddressThatNamesNoHostIsReportedOnceAndTriedAgain) {
  auto clock = std::make_shared<FakeClock>();
  const Instant start = clock->now();
  ClientHarness client("   ", 50005, std::nullopt, clock);
  // Each failed attempt waits 1.5 s of the fake clock: ten seconds of it are
  // several attempts.
  ASSERT_TRUE(eventually([&] { return clock->now() - start >= 10s; }));
  client.stop->store(true);
  ASSERT_TRUE(client.wait_finished(5s));
  auto gui = drain(client.gui);
  ASSERT_EQ(gui.size(), 1u);
  const auto* status = std::get_if<ev::Status>(&gui[0]);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text.rfind(kStatusServerAddressUnknownPrefix, 0), 0u) << status->text;
  // Not a lost link: the station does not disconnect over it.
  EXPECT_EQ(status->text.find("Liaison serveur perdue"), std::string::npos);
  EXPECT_EQ(client.console->count_containing("⚠️ Adresse du serveur introuvable"), 1u);
  EXPECT_EQ(client.console->count_containing("arrêté"), 0u);
}

}  // namespace
}  // namespace corvane
