/*
 * Fills the record with the real serial, network, audio and browser functions, most wrapped in
 * lambdas that forward their arguments. One audio system is created here and shared by the record,
 * the bridge opener and the keyer resolver, so it lives at least as long as any of them.
 */
#include "gui/app/app_services.h"

#include "comm_network/tcp_server.h"
#include "gui/app/audio/audio_catalogue.h"
#include "gui/app/audio/sdl_audio_system.h"
#include "platform/serial_port.h"
#include "platform/url_opener.h"

namespace corvane {

AppServices system_app_services() {
  AppServices s;
  s.list_serial_ports = [] { return list_serial_ports(); };
  s.start_serial_session = [](SerialSessionParams p) { return start_serial_session(std::move(p)); };
  s.start_client = [](NetworkClientParams p) { return start_tcp_client(std::move(p)); };
  s.start_server = [](std::uint16_t port, Sender<RadioCommand> commands,
                      std::shared_ptr<std::atomic<bool>> client_connected, StopFlag stop,
                      const LinkServices& services) {
    return start_tcp_server(port, std::move(commands), std::move(client_connected), std::move(stop),
                            services);
  };
  AudioSystemPtr audio = make_sdl_audio_system();
  s.audio = audio;
  // The console is copied into the capture when this line runs, so putting another console in the
  // returned record does not redirect the stream errors of bridges opened later.
  s.open_audio_bridge = [audio, console = s.console](BridgeKind kind, const std::string& source,
                                                     const std::string& destination) {
    return open_audio_bridge(*audio, kind, source, destination, console);
  };
  s.resolve_keyer_output_device = [audio](KeyerState& keyer) {
    keyer.device_status = keyer_device_status(*audio, keyer.chosen_device);
  };
  // A browser that cannot be started is the desktop's concern.
  s.open_in_browser = [](const std::string& url) { (void)open_url(url); };
  return s;
}

}  // namespace corvane
