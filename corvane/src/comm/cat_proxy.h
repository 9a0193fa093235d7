// Virtual CAT port bridge: answers other station programs as if it were the radio.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/link_services.h"
#include "comm/radio_messages.h"
#include "support/channel.h"
#include "support/result.h"
#include "support/stop_flag.h"

namespace corvane {

// Port names separated by ';' or ',', trimmed, empty names skipped.
std::vector<std::string> split_port_list(std::string_view list);

// Opens the port (radio's baud rate, 8N1, 10 ms read time-out) and starts a
// detached cat_proxy_thread on it. On failure starts nothing and returns
// "Erreur d'ouverture du port proxy virtuel {}: {}".
Status open_proxy_port(const std::string& name, std::uint32_t baud_rate,
                       std::uint8_t radio_address, std::uint8_t model,
                       Sender<RadioCommand> commands, Receiver<RadioEvent> events, StopFlag stop,
                       const LinkServices& services);

// For each name of the list, in order: an event channel whose sender is returned
// (also for a port that failed to open) and open_proxy_port on it. Open failures
// are written on standard error and skipped.
std::vector<Sender<RadioEvent>> start_cat_proxies(std::string_view port_list,
                                                  std::uint32_t baud_rate,
                                                  std::uint8_t radio_address,
                                                  std::uint8_t model,
                                                  const Sender<RadioCommand>& commands,
                                                  const StopFlag& stop,
                                                  const LinkServices& services);

}  // namespace corvane
