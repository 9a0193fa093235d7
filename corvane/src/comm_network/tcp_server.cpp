#include "comm_network/tcp_server.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "comm_network/net_socket.h"
#include "comm_network/peer_watch.h"
#include "comm_network/tcp_message.h"

namespace corvane {
namespace {

using tcp::ReadStatus;
using tcp::Socket;

constexpr auto kIdleSleep = milliseconds(100);
constexpr auto kPassSleep = milliseconds(5);
// Small, so that what a client leaves unread shows here within seconds rather
// than filling system buffers for minutes.
constexpr int kClientSendBuffer = 16 * 1024;
// Messages taken from the client in one pass: everything already waiting, up to
// this bound, so a burst cannot hold back what follows it (a PTT release).
constexpr std::size_t kMaxCommandsPerPass = 16384;
// Later clients wait in the listening queue until the one served leaves.
constexpr int kBacklog = 4;

void discard_events(Receiver<RadioEvent>& events) {
  while (events.try_recv().has_value()) {
  }
}

enum class ClientEnd { Left, Stopped };

class Server {
 public:
  explicit Server(NetworkServerParams p) : p_(std::move(p)) {}

  void run() {
    const std::string address = fmt::format("0.0.0.0:{}", p_.server_port);
    auto listener = tcp::listen_on_all_ipv4(p_.server_port, kBacklog);
    if (!listener) {
      console().err(fmt::format("⚠️ Impossible de démarrer le serveur TCP sur {}: {}", address,
                                listener.error()));
      return;
    }
    Socket listen_socket = std::move(*listener);
    (void)tcp::set_blocking(listen_socket.fd(), false);
    console().out(fmt::format("🟢 Serveur TCP démarré et à l'écoute sur {}", address));
    if (p_.on_listening) {
      auto port = tcp::bound_port(listen_socket.fd());
      p_.on_listening(port ? *port : p_.server_port);
    }

    while (!stop_requested(p_.stop)) {
      const tcp::Accepted accepted = tcp::accept_connection(listen_socket.fd());
      if (accepted.outcome == tcp::Accepted::Outcome::NoneWaiting) {
        discard_events(p_.event_receiver);
        clock().sleep_for(kIdleSleep);
        continue;
      }
      if (accepted.outcome == tcp::Accepted::Outcome::Retry) continue;
      if (accepted.outcome == tcp::Accepted::Outcome::Failed) break;
      if (serve(Socket(accepted.fd), tcp::endpoint_text(accepted.peer)) == ClientEnd::Stopped) {
        break;
      }
      // One idle cycle before the next client: the serial session may see the gap
      // and close the radio's port; its release does not depend on it (drop()).
      discard_events(p_.event_receiver);
      clock().sleep_for(kIdleSleep);
    }
    console().out("🔴 Serveur TCP arrêté.");
  }

 private:
  ConsoleSink& console() { return *p_.services.console; }
  Clock& clock() { return *p_.services.clock; }

  ClientEnd serve(Socket client, const std::string& peer) {
    console().out(fmt::format("👤 Client réseau connecté : {}", peer));
    (void)tcp::set_blocking(client.fd(), true);
    (void)tcp::set_no_delay(client.fd());
    (void)tcp::set_send_timeout(client.fd(), p_.send_timeout);
    (void)tcp::set_send_buffer(client.fd(), kClientSendBuffer);
    // A remote station whose route drops must not keep the radio: keepalive and
    // a bound on unacknowledged data end a dead connection within seconds.
    (void)tcp::set_dead_peer_detection(client.fd(), {});
    set_connected(true);
    // A client never receives what happened before it connected.
    discard_events(p_.event_receiver);
    tcp::MessageReader reader;
    tcp::PeerStallWatch watch;
    std::vector<RadioCommand> batch;

    for (;;) {
      if (stop_requested(p_.stop)) return drop(ClientEnd::Stopped);

      // The first read waits up to 20 ms; the following ones take only what has
      // already arrived. What a pass decoded goes to the session in one batch, so
      // that a burst wakes its thread once, not once per command.
      tcp::ReadTimeouts wait;
      for (std::size_t n = 0; n < kMaxCommandsPerPass; ++n) {
        auto read = tcp::read_message(client.fd(), reader, p_.stop, wait);
        wait.header_ms = 0;
        if (read.status == ReadStatus::Nothing) break;
        if (read.status == ReadStatus::Failed) {
          forward(batch);
          // A read cut short by the stop is the end of the server, not of the client.
          if (stop_requested(p_.stop)) return drop(ClientEnd::Stopped);
          return left(peer);
        }
        auto command = tcp::decode_command(read.payload);
        // The client's session end is the end of its turn: the local serial session
        // stays up for the next client.
        if (!command || std::holds_alternative<cmd::EndSession>(*command)) {
          forward(batch);
          return left(peer);
        }
        batch.push_back(std::move(*command));
      }
      forward(batch);

      bool wrote = false;
      for (;;) {
        auto event = p_.event_receiver.try_recv();
        if (!event.has_value()) break;
        const auto payload = tcp::encode_event(*event.value);
        if (!tcp::write_message(client.fd(), payload)) {
          console().out("👤 Erreur d'écriture client : déconnexion.");
          return drop(ClientEnd::Left);
        }
        wrote = true;
      }

      // A client that no longer takes its events (or whose connection died) is
      // dropped, and with it the radio's transmit state.
      auto progress = tcp::send_progress(client.fd());
      if (progress && watch.stalled(clock().now(), *progress, wrote)) {
        console().out(fmt::format("👤 Client réseau sans réponse : déconnexion de {}", peer));
        return drop(ClientEnd::Left);
      }

      clock().sleep_for(kPassSleep);
    }
  }

  void forward(std::vector<RadioCommand>& batch) { (void)p_.command_sender.send_batch(batch); }

  ClientEnd left(const std::string& peer) {
    console().out(fmt::format("👤 Client réseau déconnecté : {}", peer));
    return drop(ClientEnd::Left);
  }

  // The socket itself is closed by its owner in serve() right after.
  ClientEnd drop(ClientEnd how) {
    // The transmitter is released in the command queue, ahead of anything the next
    // client asks, so a client never inherits a keyed radio even when the session
    // is too busy (a wake-up, a scope command) to see this one leave.
    (void)p_.command_sender.send(cmd::SetPtt{false});
    set_connected(false);
    return how;
  }

  void set_connected(bool value) {
    if (p_.client_connected) p_.client_connected->exchange(value);
    // The serial session waits on its command channel beside the radio's port:
    // it opens the port for a new client, or closes it behind one that left, at
    // once rather than when its wait runs out.
    p_.command_sender.notify_receiver();
  }

  NetworkServerParams p_;
};

}  // namespace

void tcp_server_thread(NetworkServerParams params) { Server(std::move(params)).run(); }

Result<WorkerThread> start_tcp_server(NetworkServerParams params) {
  StopFlag stop = params.stop;
  return WorkerThread::start(std::move(stop), [params = std::move(params)]() mutable {
    tcp_server_thread(std::move(params));
  });
}

std::optional<StartedServer> start_tcp_server(std::uint16_t port, Sender<RadioCommand> commands,
                                              std::shared_ptr<std::atomic<bool>> client_connected,
                                              StopFlag stop, const LinkServices& services) {
  auto [events_tx, events_rx] = make_channel<RadioEvent>();
  NetworkServerParams params;
  params.command_sender = std::move(commands);
  params.event_receiver = std::move(events_rx);
  params.stop = std::move(stop);
  params.client_connected = std::move(client_connected);
  params.server_port = port;
  params.services = services;
  auto thread = start_tcp_server(std::move(params));
  if (!thread.ok()) return std::nullopt;
  return StartedServer{std::move(events_tx), std::move(thread.value())};
}

}  // namespace corvane
