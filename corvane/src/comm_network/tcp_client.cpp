#include "comm_network/tcp_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "comm/cat_proxy.h"
#include "comm_network/net_socket.h"
#include "comm_network/tcp_message.h"
#include "support/text.h"

namespace corvane {
namespace {

using tcp::ReadStatus;
using tcp::Socket;

constexpr auto kConnectTimeout = milliseconds(2000);
constexpr auto kRetryDelay = milliseconds(1500);
constexpr auto kPassSleep = milliseconds(5);
// Events taken in one pass: everything already waiting, up to this bound, so a
// fast stream (scope sweeps) never piles up behind the 5 ms pass.
constexpr std::size_t kMaxEventsPerPass = 4096;

class Client {
 public:
  explicit Client(NetworkClientParams p) : p_(std::move(p)) {
    host_ = std::string(trim(p_.server_address));
    endpoint_ = fmt::format("{}:{}", host_, p_.server_port);
  }

  void run() {
    console().out(fmt::format("⏳ Connexion en cours vers le serveur {}...", endpoint_));
    Socket socket = connect();
    if (!socket.is_open()) return;  // stopped before any connection
    (void)tcp::set_no_delay(socket.fd());
    (void)tcp::set_send_timeout(socket.fd(), p_.send_timeout);
    if (p_.send_buffer > 0) (void)tcp::set_send_buffer(socket.fd(), p_.send_buffer);
    // A server whose route drops is noticed within seconds, not never.
    (void)tcp::set_dead_peer_detection(socket.fd(), {});
    console().out(fmt::format("🟢 Liaison TCP brute établie vers : {}", endpoint_));
    waker().request_redraw();

    if (p_.proxy_port_names) {
      const BridgeStarter& start = p_.start_bridges ? p_.start_bridges : start_cat_proxies;
      bridges_ = start(*p_.proxy_port_names, p_.baud_rate, p_.radio_address, p_.model,
                       p_.command_sender, bridges_stop_, p_.services);
    }

    if (!stop_requested(p_.stop)) {
      serve(socket);
    } else {
      (void)forward_commands(socket);
    }
    console().out("🔴 Client TCP arrêté.");
    bridges_stop_->store(true, std::memory_order_seq_cst);
    bridges_ = {};  // each thread joined, bounded
  }

 private:
  ConsoleSink& console() { return *p_.services.console; }
  Clock& clock() { return *p_.services.clock; }
  RedrawWaker& waker() { return *p_.services.waker; }

  // Tries until connected (an open socket) or stopped (a closed one).
  Socket connect() {
    bool unknown_reported = false;
    for (;;) {
      if (stop_requested(p_.stop)) return Socket();
      auto address = tcp::resolve_ipv4(host_, p_.server_port);
      if (address) {
        auto socket = tcp::connect_with_timeout(*address, kConnectTimeout, p_.stop,
                                                tcp::kClientReceiveBuffer);
        if (socket) return std::move(*socket);
      } else if (!unknown_reported) {
        // Tried again like a refused connection, but the user is told once.
        unknown_reported = true;
        console().err(
            fmt::format("⚠️ Adresse du serveur introuvable : {} ({})", host_, address.error()));
        if (p_.event_sender.send(status_server_address_unknown(host_))) {
          waker().request_redraw();
        }
      }
      pause(kRetryDelay);
    }
  }

  // Sleeps in short slices so that a stop is seen early.
  void pause(Duration total) {
    const Instant until = clock().now() + total;
    while (!stop_requested(p_.stop)) {
      const Instant now = clock().now();
      if (now >= until) return;
      clock().sleep_for(std::min<Duration>(until - now, milliseconds(50)));
    }
  }

  void serve(Socket& socket) {
    tcp::MessageReader reader;
    for (;;) {
      // The first read waits up to 20 ms; the following ones take only what has
      // already arrived.
      tcp::ReadTimeouts wait;
      for (std::size_t n = 0; n < kMaxEventsPerPass; ++n) {
        auto read = tcp::read_message(socket.fd(), reader, p_.stop, wait);
        wait.header_ms = 0;
        if (read.status == ReadStatus::Nothing) break;
        if (read.status == ReadStatus::Failed) {
          // A read cut short by the stop is an ordinary end, not a lost server.
          if (stop_requested(p_.stop)) return;
          return lost();
        }
        auto event = tcp::decode_event(read.payload);
        if (!event) return lost();
        deliver(std::move(*event));
      }

      if (!forward_commands(socket)) return lost();

      clock().sleep_for(kPassSleep);
      if (stop_requested(p_.stop)) {
        // What was asked before the stop (the release, the end of session) still
        // reaches the server.
        (void)forward_commands(socket);
        return;
      }
    }
  }

  // Sends every command waiting. False when a send failed half-way and the link
  // is unusable.
  bool forward_commands(Socket& socket) {
    for (;;) {
      auto command = p_.command_receiver.try_recv();
      if (!command.has_value()) return true;
      bool cut = false;
      if (!tcp::write_message(socket.fd(), tcp::encode_command(*command.value), &cut)) {
        console().err("⚠️ Impossible d'envoyer la commande au serveur.");
        // Half a message on the wire would make the server read every later byte
        // wrongly (and act on it): the link is given up instead.
        return !cut;
      }
      // The station's own CAT programs read back at once the frequency sent.
      if (const auto* f = std::get_if<cmd::SetFrequency>(&*command.value)) {
        for (auto& bridge : bridges_.senders) (void)bridge.send(ev::Frequency{f->hz});
      }
    }
  }

  void deliver(RadioEvent event) {
    if (p_.event_sender.send(event)) waker().request_redraw();
    for (auto& bridge : bridges_.senders) (void)bridge.send(event);
  }

  void lost() {
    console().err("⚠️ Liaison serveur perdue.");
    (void)p_.event_sender.send(status_server_lost());
    waker().request_redraw();
  }

  NetworkClientParams p_;
  std::string host_;
  std::string endpoint_;
  // The bridges watch a flag of their own: the client stops and joins them as
  // it ends, whatever ended it.
  StopFlag bridges_stop_ = make_stop_flag();
  CatProxies bridges_;
};

}  // namespace

void tcp_client_thread(NetworkClientParams params) { Client(std::move(params)).run(); }

Result<WorkerThread> start_tcp_client(NetworkClientParams params) {
  StopFlag stop = params.stop;
  return WorkerThread::start(std::move(stop), [params = std::move(params)]() mutable {
    tcp_client_thread(std::move(params));
  });
}

}  // namespace corvane
