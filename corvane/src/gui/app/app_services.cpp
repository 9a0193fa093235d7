#include "gui/app/app_services.h"

#include "comm_network/tcp_server.h"
#include "platform/serial_port.h"

namespace corvane {

AppServices system_app_services() {
  AppServices s;
  s.list_serial_ports = [] { return list_serial_ports(); };
  s.start_serial_session = [](SerialSessionParams p) { start_serial_session(std::move(p)); };
  s.start_client = [](NetworkClientParams p) { start_tcp_client(std::move(p)); };
  s.start_server = [](std::uint16_t port, Sender<RadioCommand> commands,
                      std::shared_ptr<std::atomic<bool>> client_connected, StopFlag stop,
                      const LinkServices& services) {
    return start_tcp_server(port, std::move(commands), std::move(client_connected), std::move(stop),
                            services);
  };
  return s;
}

}  // namespace corvane
