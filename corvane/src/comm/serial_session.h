// The serial session: the one thread that owns the radio's serial port in Local
// and Server modes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comm/link_services.h"
#include "comm/radio_messages.h"
#include "comm/serial_session_queue.h"
#include "platform/wake_signal.h"
#include "support/channel.h"
#include "support/stop_flag.h"
#include "support/worker_thread.h"

namespace corvane {

// A started TCP server: the sender of its event channel and its thread, which
// the session owns.
struct StartedServer {
  Sender<RadioEvent> events;
  WorkerThread thread;
};

// Starts the TCP server of a Server-mode session. Filled by the caller (the TCP
// link lives above this module).
using ServerStarter =
    std::function<std::optional<StartedServer>(std::uint16_t port, Sender<RadioCommand> commands,
                                               std::shared_ptr<std::atomic<bool>> client_connected,
                                               StopFlag stop, const LinkServices& services)>;

struct SerialSessionParams {
  // The clients' orders: the session hands clones of the sender to the
  // virtual-port bridges and the TCP server. What a client asks in its turn is
  // recorded, and the station's own push never undoes it (see place_state_push).
  Receiver<RadioCommand> command_receiver;
  Sender<RadioCommand> command_sender;
  Sender<RadioEvent> event_sender;  // to the GUI
  // The station operator's own orders (its GUI; optional). Carried out like any
  // order, but not a client's: they never hold back the station's state push.
  Receiver<RadioCommand> station_receiver;
  // The station's own state push when the radio answers (optional), sent as one
  // batch: kept apart from the orders so that it never undoes one asked after it.
  Receiver<RadioCommand> state_receiver;
  std::string port_name;
  std::optional<std::string> proxy_port_names;
  StopFlag stop;
  bool server_mode = false;
  std::uint16_t server_port = 0;
  std::uint32_t baud_rate = 19200;
  std::uint8_t radio_address = 0x94;
  std::uint8_t model = 0;      // `selected_radio` index, for the frequency range
  ServerStarter start_server;  // used in Server mode only
  // The radio may have been left keyed by a run of the program that died: a
  // release is written as soon as the port can be opened, whatever the mode and
  // whether a client is connected. Set on the first link of a run.
  bool release_at_start = false;
  LinkServices services;
  // Raise the thread's priority, and pin it to CPU 2 where the system wants that
  // (off in tests that count lines).
  bool tune_thread = true;
  // Ends the session's wait between passes. Raised by every command sent on the
  // channel (the session hooks it) and by the stop of the thread's owner; a
  // server raises it through Sender::notify_receiver when its client comes or
  // goes. Made by the session when not given.
  WakeSignalPtr wake;
};

// One session driven pass by pass: serial_session_thread is start() followed by
// run_pass() until it returns false. Tests drive it directly with a fake clock.
class SerialSession {
 public:
  explicit SerialSession(SerialSessionParams params);
  ~SerialSession();
  SerialSession(const SerialSession&) = delete;
  SerialSession& operator=(const SerialSession&) = delete;

  // Thread tuning, the virtual-port bridges and, in Server mode, the TCP server.
  // False (and the session has ended) when the stop flag is already set.
  bool start();
  // One pass (gate, open, wake-up, queue, one command, schedule, read or rest
  // until something is due, frames). False once the session has ended.
  bool run_pass();
  bool ended() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the session on the calling thread until it ends.
void serial_session_thread(SerialSessionParams params);

// Starts serial_session_thread on a thread the caller owns; its stop flag is
// the params' one, and stopping the thread also raises the session's wake
// signal. The system's text when it refuses a thread.
Result<WorkerThread> start_serial_session(SerialSessionParams params);

}  // namespace corvane
