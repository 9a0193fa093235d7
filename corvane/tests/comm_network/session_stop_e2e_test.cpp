// Stopping a Server-mode station while its remote client has stopped reading
// and the server waits in a send to it: the owner's stop reaches every thread
// of the link at once, all of them end inside the owner's one bound, and a new
// link started right after listens on the same port. Real threads, the
// program's own wiring, the fake radio on a pty and loopback sockets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

// A Server-mode session as the GUI starts it, with the program's own server
// (the one its services hand the session), on a thread the test owns.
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
    p.start_server = [](std::uint16_t server_port, Sender<RadioCommand> c,
                        std::shared_ptr<std::atomic<bool>> connected, StopFlag stop,
                        const LinkServices& services) {
      return start_tcp_server(server_port, std::move(c), std::move(connected), std::move(stop),
                              services);
    };
    auto started = start_serial_session(std::move(p));
    if (!started.ok()) return false;
    thread = std::move(started.value());
    return true;
  }

  bool listening() const { return console->count_containing("🟢 Serveur TCP démarré") == 1; }
};

std::uint16_t port_of(const sockaddr_in& a) { return ntohs(a.sin_port); }

// The descriptor of this process's own end of the connection whose other end
// is `client`, or -1.
int own_end_of(const tcp::Socket& client) {
  sockaddr_in client_addr{};
  socklen_t len = sizeof client_addr;
  if (::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&client_addr), &len) != 0) return -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    if (fd != client.fd() &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0 &&
        peer_len == sizeof peer && peer.sin_family == AF_INET &&
        port_of(peer) == port_of(client_addr)) {
      return fd;
    }
  }
  return -1;
}

// True when a thread of this process waits in a send on `fd`: what the system
// shows of the call each thread is blocked in.
bool a_thread_waits_in_send_on(int fd) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "syscall");
    long call = -1;
    std::string first_argument;
    if (!(in >> call >> first_argument)) continue;  // "running": in no call
    if (call != SYS_sendto && call != SYS_sendmsg && call != SYS_write) continue;
    if (std::strtol(first_argument.c_str(), nullptr, 16) == fd) return true;
  }
  return false;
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
  int server_end = -1;
  ASSERT_TRUE(eventually([&] { return (server_end = own_end_of(stalled)) >= 0; }, 10s));
  ASSERT_TRUE(first.commands.send(cmd::SetScopeEnabled{true}));
  // The client's buffer fills, then the server's own send buffer behind it, and
  // the server blocks in a send. Its send time-out (2 s) has not run out yet
  // when the stop comes right after.
  ASSERT_TRUE(eventually([&] { return a_thread_waits_in_send_on(server_end); }, 10s))
      << "the server never blocked in a send to the stalled client";

  // The GUI's stop: one bound for the session and every thread it owns.
  const auto stop_began = std::chrono::steady_clock::now();
  const bool joined = WorkerThread::stop_and_join_all(std::span<WorkerThread>(&first.thread, 1));
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_TRUE(joined) << "the session was let go at the end of its bound";
  EXPECT_EQ(first.console->count_containing("🔴 Serveur TCP arrêté."), 1u)
      << "the server was still blocked when its owner gave up";
  EXPECT_EQ(first.console->count_containing("Erreur d'écriture"), 0u)
      << "the send ended by its time-out, or was taken for the client's failure";
  EXPECT_EQ(first.console->count_containing("sans réponse"), 0u)
      << "the client was dropped before the stop";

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
