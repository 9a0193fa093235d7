// The serial session: the one thread that owns the radio's serial port in Local
// and Server modes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comm/link_services.h"
#include "comm/radio_messages.h"
#include "support/channel.h"
#include "support/stop_flag.h"

namespace corvane {

// Starts the TCP server of a Server-mode session and returns the sender of its
// event channel. Filled by the caller (the TCP link lives above this module).
using ServerStarter = std::function<std::optional<Sender<RadioEvent>>(
    std::uint16_t port, Sender<RadioCommand> commands,
    std::shared_ptr<std::atomic<bool>> client_connected, StopFlag stop,
    const LinkServices& services)>;

struct SerialSessionParams {
  Receiver<RadioCommand> command_receiver;
  Sender<RadioCommand> command_sender;
  Sender<RadioEvent> event_sender;  // to the GUI
  std::string port_name;
  std::optional<std::string> proxy_port_names;
  StopFlag stop;
  bool server_mode = false;
  std::uint16_t server_port = 0;
  std::uint32_t baud_rate = 19200;
  std::uint8_t radio_address = 0x94;
  std::uint8_t model = 0;  // `selected_radio` index, for the frequency range
  ServerStarter start_server;  // used in Server mode only
  LinkServices services;
  // Pin the thread to CPU 2 and raise its priority (off in tests that count lines).
  bool tune_thread = true;
};

// Runs the session on the calling thread until it ends.
void serial_session_thread(SerialSessionParams params);

// Starts serial_session_thread on a detached thread.
void start_serial_session(SerialSessionParams params);

}  // namespace corvane
