#include "comm_network/tcp_server.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
constexpr auto kListenRetryStep = milliseconds(100);

void discard_events(Receiver<RadioEvent>& events) {
  while (events.try_recv().has_value()) {
  }
}

enum class ClientEnd { Left, Stopped };

// The client socket being served, for the owner's stop: a send to a client that
// stopped reading blocks for up to the send time-out, longer than an owner
// waits. The stop shuts the socket down, which ends that send at once. The lock
// keeps the descriptor from being closed (and its number reused) under it.
class ServedClient {
 public:
  void shut_down_for_stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    if (fd_ >= 0) (void)::shutdown(fd_, SHUT_RDWR);
  }

  // Held while a client is served; a stop raised before it is honoured at once.
  class Claim {
   public:
    Claim(ServedClient& slot, int fd) : slot_(slot) {
      std::lock_guard lock(slot_.mu_);
      slot_.fd_ = fd;
      if (slot_.stopped_) (void)::shutdown(fd, SHUT_RDWR);
    }
    ~Claim() {
      std::lock_guard lock(slot_.mu_);
      slot_.fd_ = -1;
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    ServedClient& slot_;
  };

 private:
  std::mutex mu_;
  int fd_ = -1;
  bool stopped_ = false;
};

class Server {
 public:
  Server(NetworkServerParams p, std::shared_ptr<ServedClient> served)
      : p_(std::move(p)), served_(std::move(served)) {}

  void run() {
    const std::string address = fmt::format("0.0.0.0:{}", p_.server_port);
    auto listener = listen(address);
    if (!listener) return;
    Socket listen_socket = std::move(*listener);
    (void)tcp::set_blocking(listen_socket.fd(), false);
    // A key is carried out within a bound of its arrival here, also one that
    // waited in the listening queue for the previous client's turn to end.
    (void)tcp::set_receive_timestamps(listen_socket.fd());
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

  // The port may still be held for a moment by the server of the link just
  // stopped (a reconnect in Server mode right after a disconnect): listening is
  // tried again, bounded, before it is given up.
  std::optional<Socket> listen(const std::string& address) {
    const Instant give_up_at = clock().now() + p_.listen_retry_for;
    bool told = false;
    for (;;) {
      auto listener = tcp::listen_on_all_ipv4(p_.server_port, kBacklog);
      if (listener) return std::move(*listener);
      if (clock().now() >= give_up_at || stop_requested(p_.stop)) {
        console().err(fmt::format("⚠️ Impossible de démarrer le serveur TCP sur {}: {}",
                                  address, listener.error()));
        return std::nullopt;
      }
      if (!told) {
        const auto seconds_left =
            std::chrono::ceil<std::chrono::seconds>(p_.listen_retry_for).count();
        console().err(
            fmt::format("⏳ Serveur TCP : écoute impossible sur {} ({}), nouvel essai "
                        "pendant {} s...",
                        address, listener.error(), seconds_left));
        told = true;
      }
      clock().sleep_for(kListenRetryStep);
    }
  }
  Clock& clock() { return *p_.services.clock; }

  ClientEnd serve(Socket client, const std::string& peer) {
    console().out(fmt::format("👤 Client réseau connecté : {}", peer));
    const ServedClient::Claim claim(*served_, client.fd());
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
        stamp_arrival(*command, read.arrived_at);
        batch.push_back(std::move(*command));
      }
      forward(batch);

      bool wrote = false;
      for (;;) {
        auto event = p_.event_receiver.try_recv();
        if (!event.has_value()) break;
        const auto payload = tcp::encode_event(*event.value);
        if (!tcp::write_message(client.fd(), payload)) {
          // A send cut short by the stop is the end of the server, not of the client.
          if (stop_requested(p_.stop)) return drop(ClientEnd::Stopped);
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

  // A PTT on is given the instant it reached this machine: the socket's stamp
  // when there is one, else now.
  void stamp_arrival(RadioCommand& command,
                     std::optional<std::chrono::system_clock::time_point> arrived_at) {
    auto* ptt = std::get_if<cmd::SetPtt>(&command);
    if (!ptt || !ptt->transmit) return;
    Duration age = Duration::zero();
    if (arrived_at) {
      age = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(
                                           std::chrono::system_clock::now() - *arrived_at));
    }
    ptt->asked_at = clock().now() - age;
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
  std::shared_ptr<ServedClient> served_;
};

}  // namespace

void tcp_server_thread(NetworkServerParams params) {
  Server(std::move(params), std::make_shared<ServedClient>()).run();
}

Result<WorkerThread> start_tcp_server(NetworkServerParams params) {
  StopFlag stop = params.stop;
  auto served = std::make_shared<ServedClient>();
  return WorkerThread::start(
      std::move(stop),
      [params = std::move(params), served]() mutable {
        Server(std::move(params), std::move(served)).run();
      },
      [served] { served->shut_down_for_stop(); });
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
