// Runs a TCP server thread for one test and ends it with the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "comm_network/tcp_server.h"
#include "support/console.h"

namespace corvane::testing {

// Wires two channels, a stop flag and a memory console into a server's parameters, then runs that
// server on its own thread until the destructor stops it. The test plays the session's part: it
// reads forwarded commands, sends events and watches the shared flags while the server runs. State
// used on both sides is held through shared pointers or channel ends.
class ServerHarness {
 public:
  // Starts the server on `port` (0: the system picks; read port() back).
  explicit ServerHarness(std::uint16_t port = 0, std::shared_ptr<Clock> clock = system_clock(),
                         std::chrono::milliseconds send_timeout = std::chrono::seconds(2),
                         std::chrono::milliseconds listen_retry_for = std::chrono::seconds(4)) {
    auto [command_tx, command_rx] = make_channel<RadioCommand>();
    auto [event_tx, event_rx] = make_channel<RadioEvent>();
    commands = std::move(command_rx);
    events = std::move(event_tx);
    auto listening = std::make_shared<std::promise<std::uint16_t>>();
    port_future_ = listening->get_future();

    NetworkServerParams p;
    p.command_sender = std::move(command_tx);
    p.event_receiver = std::move(event_rx);
    p.stop = stop;
    p.client_connected = connected;
    p.server_port = port;
    p.send_timeout = send_timeout;
    p.listen_retry_for = listen_retry_for;
    p.services.console = console;
    p.services.clock = std::move(clock);
    p.on_listening = [listening](std::uint16_t bound) { listening->set_value(bound); };
    // The thread captures this copy of the pointer, not the harness, so a thread that is detached
    // can still store its flag after the harness is gone.
    auto finished = finished_;
    thread_ = std::thread([p = std::move(p), finished]() mutable {
      tcp_server_thread(std::move(p));
      finished->store(true);
    });
  }

  ~ServerHarness() {
    stop->store(true);
    // A join has no time limit, so the flag is polled first; a hung server then fails the test
    // instead of blocking it.
    if (!wait_finished(std::chrono::seconds(10))) {
      ADD_FAILURE() << "the server did not end after the stop";
      // Destroying a thread that is still joinable would call std::terminate.
      thread_.detach();
      return;
    }
    thread_.join();
  }

  // The bound port, once listening (0 when it did not listen within 5 s).
  std::uint16_t port() {
    // A future's value can be taken only once, so it is kept for later calls; a time-out keeps
    // nothing, and the next call waits again.
    if (!port_) {
      if (port_future_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return 0;
      port_ = port_future_.get();
    }
    return port_;
  }

  bool wait_finished(std::chrono::milliseconds timeout) {
    // Measured in real time, whatever clock the server was given.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!finished_->load()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  StopFlag stop = make_stop_flag();
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
  Receiver<RadioCommand> commands;  // what the server forwarded
  Sender<RadioEvent> events;        // what the session would send to the client

 private:
  std::future<std::uint16_t> port_future_;
  std::uint16_t port_ = 0;
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace corvane::testing
