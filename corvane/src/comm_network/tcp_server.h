// The TCP server of a Server-mode station: shares the local radio with one remote
// Client-mode station at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "comm/link_services.h"
#include "comm/radio_messages.h"
#include "comm/serial_session.h"
#include "support/channel.h"
#include "support/stop_flag.h"
#include "support/worker_thread.h"

namespace corvane {

struct NetworkServerParams {
  Sender<RadioCommand> command_sender;  // decoded client commands, into the session's queue
  Receiver<RadioEvent> event_receiver;  // the session's events, for the client
  StopFlag stop;
  // Written only here: true while a client is served (the session opens the radio's
  // port only then).
  std::shared_ptr<std::atomic<bool>> client_connected;
  std::uint16_t server_port = 0;
  // A write to the client that cannot go on for this long drops the client.
  std::chrono::milliseconds send_timeout{2000};
  // A port that cannot be listened on is tried again for this long (every
  // 100 ms) before the server gives up.
  std::chrono::milliseconds listen_retry_for{4000};
  LinkServices services;
  // Told the port actually bound once listening (with port 0 the system picks it).
  std::function<void(std::uint16_t)> on_listening;
};

// Runs the server on the calling thread until the stop flag is set, listening
// fails or an accept fails.
void tcp_server_thread(NetworkServerParams params);

// Starts tcp_server_thread on a thread the caller owns (its stop flag is the
// params' one). The system's text when it refuses a thread.
Result<WorkerThread> start_tcp_server(NetworkServerParams params);

// The serial session's server hook (SerialSessionParams::start_server): creates
// the server's event channel, starts the server thread and returns the channel's
// sender with the thread; nothing when the thread cannot be started.
std::optional<StartedServer> start_tcp_server(std::uint16_t port, Sender<RadioCommand> commands,
                                              std::shared_ptr<std::atomic<bool>> client_connected,
                                              StopFlag stop, const LinkServices& services);

}  // namespace corvane
