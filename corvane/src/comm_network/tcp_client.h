// The TCP client of a Client-mode station: drives the radio of a distant
// Server-mode station as if it were attached here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/cat_proxy.h"
#include "comm/link_services.h"
#include "comm/radio_messages.h"
#include "support/channel.h"
#include "support/stop_flag.h"
#include "support/worker_thread.h"

namespace corvane {

// Starts the station's own virtual CAT port bridges: the senders of their event
// channels, in list order, and their threads. Same shape as start_cat_proxies.
using BridgeStarter = std::function<CatProxies(std::string_view port_list, std::uint32_t baud_rate,
                                               std::uint8_t radio_address, std::uint8_t model,
                                               const Sender<RadioCommand>& commands,
                                               const StopFlag& stop, const LinkServices& services)>;

struct NetworkClientParams {
  Sender<RadioCommand> command_sender;      // cloned for each bridge
  Receiver<RadioCommand> command_receiver;  // commands of the GUI and bridges, to forward
  Sender<RadioEvent> event_sender;          // to the GUI
  std::string server_address;               // `network_client_ip` as set by the user
  std::optional<std::string> proxy_port_names;
  StopFlag stop;
  std::uint32_t baud_rate = 19200;
  std::uint16_t server_port = 50005;
  std::uint8_t radio_address = 0x94;
  std::uint8_t model = 0;  // `selected_radio` index, for the bridges' frequency range
  // A server that stops reading for this long fails the write instead of holding the
  // thread past a stop.
  std::chrono::milliseconds send_timeout{2000};
  // Above 0: the link's send buffer (the system may round it up); 0 keeps the
  // system's own.
  int send_buffer = 0;
  LinkServices services;
  BridgeStarter start_bridges;  // empty: start_cat_proxies
};

// Runs the client on the calling thread until the stop flag is set or the server
// link is lost. Commands already queued when the stop is seen (a PTT release, the
// end of session) are still sent before the link closes.
void tcp_client_thread(NetworkClientParams params);

// Starts tcp_client_thread on a thread the caller owns (its stop flag is the
// params' one). The system's text when it refuses a thread.
Result<WorkerThread> start_tcp_client(NetworkClientParams params);

}  // namespace corvane
