// Stopping a Server-mode station while its remote client has stopped reading:
// the owner's stop reaches every thread of the link at once, all of them end
// inside the owner's one bound, and a new link started right after listens on
// the same port. Real threads, the fake radio on a pty and loopback sockets.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "comm/serial_session.h"
#include "comm_network/tcp_server.h"
#include "fixtures/fake_radio.h"
#include "loopback.h"
#include "support/console.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeRadio;

// A Server-mode session as the GUI starts it, on a thread the test owns.
struct Station {
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  Sender<RadioCommand> commands;
  Receiver<RadioEvent> gui;
  WorkerThread thread;

  bool start(const FakeRadio& radio, std::uint16_t port) {
    auto [command_tx, command_rx] = make_channel<RadioCommand>();
    auto [event_tx, event_rx] = make_channel<RadioEvent>();
    commands = command_tx;
    gui = std::move(event_rx);
    SerialSessionParams p;
    p.command_receiver = std::move(command_rx);
    p.command_sender = std::move(command_tx);
    p.event_sender = std::move(event_tx);
    p.port_name = radio.port_path();
    p.stop = make_stop_flag();
    p.server_mode = true;
    p.server_port = port;
    p.radio_address = radio.address();
    p.tune_thread = false;
    p.services.console = console;
    // The session's own server, with a send time-out far beyond any owner's
    // bound (2 s in the program, already twice the GUI's): a send to the stalled
    // client ends only by the stop.
    p.start_server = [](std::uint16_t server_port, Sender<RadioCommand> c,
                        std::shared_ptr<std::atomic<bool>> connected, StopFlag stop,
                        const LinkServices& services) -> std::optional<StartedServer> {
      auto [events_tx, events_rx] = make_channel<RadioEvent>();
      NetworkServerParams sp;
      sp.command_sender = std::move(c);
      sp.event_receiver = std::move(events_rx);
      sp.stop = std::move(stop);
      sp.client_connected = std::move(connected);
      sp.server_port = server_port;
      sp.send_timeout = 20s;
      sp.services = services;
      auto thread = start_tcp_server(std::move(sp));
      if (!thread.ok()) return std::nullopt;
      return StartedServer{std::move(events_tx), std::move(thread.value())};
    };
    auto started = start_serial_session(std::move(p));
    if (!started.ok()) return false;
    thread = std::move(started.value());
    return true;
  }

  bool listening() const { return console->count_containing("🟢 Serveur TCP démarré") == 1; }
};

int bytes_waiting(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

TEST(SessionStop, AStalledClientHoldsNeitherTheStopNorTheNextLinksPort) {
  // Sweeps every 5 ms: the client's small buffer and the server's fill quickly.
  FakeRadio::Options options;
  options.sweep_interval = 5ms;
  auto radio = FakeRadio::start(options);
  ASSERT_TRUE(radio.ok()) << radio.error();
  auto free_port = testing::bind_loopback();  // a port known in advance, freed for the server
  const std::uint16_t port = free_port.port;
  free_port.socket.close();

  Station first;
  ASSERT_TRUE(first.start(**radio, port));
  ASSERT_TRUE(eventually([&] { return first.listening(); }, 10s));
  // A remote client that reads nothing, with a small receive buffer.
  tcp::Socket stalled = testing::connect_loopback(port, 4096);
  ASSERT_TRUE(stalled.is_open());
  ASSERT_TRUE((*radio)->wait_for_frame(testing::is_command(0x03), 10s).has_value())
      << "the session did not open the radio's port for the client";
  ASSERT_TRUE(first.commands.send(cmd::SetScopeEnabled{true}));
  // The client's buffer fills and stays full; then the server's own send
  // buffer fills behind it (some 60 KB of sweeps in 600 ms, more than it
  // holds), and the server blocks in a send.
  ASSERT_TRUE(eventually(
      [&] {
        const int now = bytes_waiting(stalled.fd());
        std::this_thread::sleep_for(50ms);  // ten sweeps
        return now > 0 && bytes_waiting(stalled.fd()) == now;
      },
      10s));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(first.console->count_containing("Erreur d'écriture"), 0u);

  // The GUI's stop: one bound for the session and every thread it owns.
  const auto stop_began = std::chrono::steady_clock::now();
  first.thread.stop_and_join();
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_EQ(first.console->count_containing("🔴 Serveur TCP arrêté."), 1u)
      << "the server was still blocked when its owner gave up";
  EXPECT_EQ(first.console->count_containing("Erreur d'écriture"), 0u)
      << "a send ended by the stop is not the client's failure";

  // A new link at once, on the same port.
  Station second;
  ASSERT_TRUE(second.start(**radio, port));
  EXPECT_TRUE(eventually([&] { return second.listening(); }, 10s));
  const auto listened = std::chrono::steady_clock::now();
  std::printf(
      "[ figure ] stopped in %.1f ms with the server blocked in a send; the next link "
      "listened %.1f ms later\n",
      std::chrono::duration<double, std::milli>(stopped - stop_began).count(),
      std::chrono::duration<double, std::milli>(listened - stopped).count());
  EXPECT_EQ(second.console->count_containing("Impossible de démarrer"), 0u);
  tcp::Socket next = testing::connect_loopback(port);
  EXPECT_TRUE(next.is_open());
  second.thread.stop_and_join();
}

}  // namespace
}  // namespace corvane
