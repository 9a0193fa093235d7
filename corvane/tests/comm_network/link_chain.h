// A whole shared radio on one machine: a fake radio on a pty, a Server-mode
// serial session with its TCP server, and a Client-mode TCP client connected to
// it over loopback. Used by the end-to-end test and the round-trip benchmark.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "comm/serial_session.h"
#include "comm_network/tcp_client.h"
#include "comm_network/tcp_server.h"
#include "fixtures/fake_radio.h"
#include "support/console.h"

namespace corvane::testing {

class LinkChain {
 public:
  struct Options {
    bool client_station = true;  // off: the test plays the client itself
    // The radio's port as the serial session opens it (a link to the fake
    // radio's pty, for a radio that goes away and comes back); empty: the pty.
    std::string port_name;
  };

  // Nothing when the fake radio could not start or the server did not listen.
  static std::unique_ptr<LinkChain> start() { return start(Options{}); }
  static std::unique_ptr<LinkChain> start(Options options) {
    auto radio = FakeRadio::start();
    if (!radio) return nullptr;
    std::unique_ptr<LinkChain> chain(new LinkChain(std::move(*radio)));
    chain->port_name_ = options.port_name.empty() ? chain->radio_->port_path() : options.port_name;
    if (!chain->start_server_station()) return nullptr;
    if (options.client_station && !chain->start_client_station()) return nullptr;
    return chain;
  }

  ~LinkChain() {
    client_stop_->store(true);
    server_stop_->store(true);
    end(client_thread_, client_finished_);
    end(session_thread_, session_finished_);
    // The server thread is detached; it sees the stop within one idle cycle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server_console->count_containing("🔴 Serveur TCP arrêté.") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  FakeRadio& radio() { return *radio_; }
  std::uint16_t port() const { return port_; }
  bool session_running() const { return !session_finished_->load(); }

  std::shared_ptr<MemoryConsole> server_console = std::make_shared<MemoryConsole>();
  std::shared_ptr<MemoryConsole> client_console = std::make_shared<MemoryConsole>();
  Sender<RadioCommand> client_commands;  // the Client-mode station's GUI sender
  Receiver<RadioEvent> client_gui;       // what its GUI receives
  Receiver<RadioEvent> server_gui;       // what the Server-mode station's GUI receives
  std::shared_ptr<std::atomic<bool>> client_connected;

 private:
  explicit LinkChain(std::unique_ptr<FakeRadio> radio) : radio_(std::move(radio)) {}

  bool start_server_station() {
    auto [command_tx, command_rx] = make_channel<RadioCommand>();
    auto [event_tx, event_rx] = make_channel<RadioEvent>();
    server_commands_ = command_tx;
    server_gui = std::move(event_rx);
    auto listening = std::make_shared<std::promise<std::uint16_t>>();
    auto port_future = listening->get_future();
    auto connected_seen = std::make_shared<std::shared_ptr<std::atomic<bool>>>();

    SerialSessionParams p;
    p.command_receiver = std::move(command_rx);
    p.command_sender = std::move(command_tx);
    p.event_sender = std::move(event_tx);
    p.port_name = port_name_;
    p.stop = server_stop_;
    p.server_mode = true;
    p.radio_address = radio_->address();
    p.services.console = server_console;
    p.tune_thread = false;
    // The server is started as the session's hook would, but on a port the
    // system picks, told back once listening.
    p.start_server = [listening, this](
                         std::uint16_t, Sender<RadioCommand> commands,
                         std::shared_ptr<std::atomic<bool>> connected, StopFlag stop,
                         const LinkServices& services) -> std::optional<StartedServer> {
      client_connected = connected;
      auto [tx, rx] = make_channel<RadioEvent>();
      NetworkServerParams sp;
      sp.command_sender = std::move(commands);
      sp.event_receiver = std::move(rx);
      sp.stop = std::move(stop);
      sp.client_connected = std::move(connected);
      sp.server_port = 0;
      sp.services = services;
      sp.on_listening = [listening](std::uint16_t port) { listening->set_value(port); };
      auto thread = start_tcp_server(std::move(sp));
      if (!thread.ok()) return std::nullopt;
      return StartedServer{std::move(tx), std::move(thread.value())};
    };
    session_thread_ = std::thread([p = std::move(p), done = session_finished_]() mutable {
      serial_session_thread(std::move(p));
      done->store(true);
    });
    if (port_future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
    port_ = port_future.get();
    return true;
  }

  bool start_client_station() {
    auto [command_tx, command_rx] = make_channel<RadioCommand>();
    auto [event_tx, event_rx] = make_channel<RadioEvent>();
    client_commands = command_tx;
    client_gui = std::move(event_rx);
    NetworkClientParams p;
    p.command_sender = std::move(command_tx);
    p.command_receiver = std::move(command_rx);
    p.event_sender = std::move(event_tx);
    p.server_address = "127.0.0.1";
    p.server_port = port_;
    p.stop = client_stop_;
    p.radio_address = radio_->address();
    p.services.console = client_console;
    client_thread_ = std::thread([p = std::move(p), done = client_finished_]() mutable {
      tcp_client_thread(std::move(p));
      done->store(true);
    });
    return true;
  }

  static void end(std::thread& t, const std::shared_ptr<std::atomic<bool>>& finished) {
    if (!t.joinable()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!finished->load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (finished->load()) {
      t.join();
    } else {
      t.detach();
    }
  }

  std::unique_ptr<FakeRadio> radio_;
  std::string port_name_;
  std::uint16_t port_ = 0;
  Sender<RadioCommand> server_commands_;
  StopFlag server_stop_ = make_stop_flag();
  StopFlag client_stop_ = make_stop_flag();
  std::thread session_thread_;
  std::thread client_thread_;
  std::shared_ptr<std::atomic<bool>> session_finished_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> client_finished_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace corvane::testing
