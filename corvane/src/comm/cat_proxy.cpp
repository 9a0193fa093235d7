// Opening the virtual CAT ports and starting their bridge threads.
#include "comm/cat_proxy.h"

#include <fmt/format.h>

#include <exception>
#include <thread>
#include <utility>

#include "support/text.h"

namespace corvane {

// Names are copied out of the view, so the result does not depend on the list's lifetime. For
// "COM5; COM6," the pieces are "COM5", " COM6" and an empty one at begin == size, which substr
// accepts and the empty check drops.
std::vector<std::string> split_port_list(std::string_view list) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find_first_of(";,", begin);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view name = trim(list.substr(begin, end - begin));
    if (!name.empty()) names.emplace_back(name);
    begin = end + 1;
  }
  return names;
}

Result<WorkerThread> open_proxy_port(const std::string& name, std::uint32_t baud_rate,
                                     std::uint8_t radio_address, std::uint8_t model,
                                     Sender<RadioCommand> commands, Receiver<RadioEvent> events,
                                     StopFlag stop, const LinkServices& services) {
  // A missing opener becomes an ordinary error result, so the single check below covers it and a
  // refused port alike.
  auto port = services.opener ? services.opener->open(name, baud_rate)
                              : Result<SerialPortPtr>(make_error("no port opener"));
  if (!port.ok()) {
    return make_error(
        fmt::format("Erreur d'ouverture du port proxy virtuel {}: {}", name, port.error()));
  }
  CatProxyParams params;
  params.port = std::move(port.value());
  params.commands = std::move(commands);
  params.events = std::move(events);
  params.stop = std::move(stop);
  params.radio_address = radio_address;
  params.model = model;
  params.clock = services.clock ? services.clock : system_clock();
  // Without a console in the services, the default one set by CatProxyParams stays in place.
  if (services.console) params.console = services.console;
  // Copied out before params is moved into the lambda: argument evaluation order is unspecified,
  // so reading params.stop inside the call could find it already moved from.
  StopFlag thread_stop = params.stop;
  // A refused thread releases the port and channel ends with `params`.
  auto started = WorkerThread::start(
      std::move(thread_stop),
      [params = std::move(params)]() mutable { cat_proxy_thread(std::move(params)); });
  if (!started.ok()) {
    return make_error(
        fmt::format("Erreur d'ouverture du port proxy virtuel {}: {}", name, started.error()));
  }
  return started;
}

CatProxies start_cat_proxies(std::string_view port_list, std::uint32_t baud_rate,
                             std::uint8_t radio_address, std::uint8_t model,
                             const Sender<RadioCommand>& commands, const StopFlag& stop,
                             const LinkServices& services) {
  CatProxies proxies;
  for (const auto& name : split_port_list(port_list)) {
    auto [tx, rx] = make_channel<RadioEvent>();
    // Stored before the open is tried, so senders follow the list while threads may be shorter. If
    // the second of three ports fails, threads[1] belongs with senders[2].
    proxies.senders.push_back(std::move(tx));
    auto opened = open_proxy_port(name, baud_rate, radio_address, model, commands, std::move(rx),
                                  stop, services);
    if (opened.ok()) {
      proxies.threads.push_back(std::move(opened.value()));
    } else if (services.console) {
      // A failed port is only reported; the loop goes on with the next name.
      services.console->err(opened.error());
    }
  }
  return proxies;
}

}  // namespace corvane
