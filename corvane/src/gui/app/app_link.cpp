// Connection control, the RC-28 LED word, the layout reset and the audio bridges.
#include <fmt/format.h>

#include <cstdlib>
#include <utility>

#include "comm/civ_frame.h"
#include "gui/app/app.h"
#include "gui/app/window_placement.h"
#include "support/text.h"

namespace corvane {

namespace {

std::optional<std::string> virtual_port_list(const std::string& names) {
  std::string_view trimmed = trim(names);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

constexpr std::string_view kRxBridgeStarted =
    "Pont audio d'écoute RX activé (Transceiver -> Haut-parleurs PC)";
constexpr std::string_view kTxBridgeStarted =
    "Pont audio d'émission TX activé (Micro PC -> Icom TX USB)";
constexpr std::string_view kRxBridgeStopped = "Pont audio d'écoute RX désactivé";
constexpr std::string_view kTxBridgeStopped = "Pont audio d'émission TX désactivé";
constexpr std::string_view kAudioUnavailable = "pont audio indisponible";

}  // namespace

Status App::connect() {
  auto [cmd_sender, cmd_receiver] = make_channel<RadioCommand>();
  auto [ev_sender, ev_receiver] = make_channel<RadioEvent>();
  command_sender = cmd_sender;
  event_receiver = std::move(ev_receiver);
  // A flag of its own for each link: a worker of an earlier link that has not yet
  // looked at its flag still sees its stop. A link still up when a new one starts
  // is told to stop rather than left running without a way to end it.
  if (stop_flag) stop_flag->store(true, std::memory_order_seq_cst);
  link_worker.stop_and_join();
  stop_flag = make_stop_flag();

  const std::optional<std::string> ports = virtual_port_list(settings.proxy_port_name);
  const std::uint8_t address = civ_address_for_model(settings.selected_radio);

  state_sender.reset();
  if (settings.connection_mode == kConnectionClient) {
    NetworkClientParams p;
    p.command_sender = std::move(cmd_sender);
    p.command_receiver = std::move(cmd_receiver);
    p.event_sender = std::move(ev_sender);
    p.server_address = settings.network_client_ip;
    p.proxy_port_names = ports;
    p.stop = stop_flag;
    p.baud_rate = settings.baud_rate;
    p.server_port = settings.network_server_port;
    p.radio_address = address;
    p.model = settings.selected_radio;
    p.services = services_.link;
    if (services_.start_client) adopt_link_worker(services_.start_client(std::move(p)));
  } else {
    auto [state_tx, state_rx] = make_channel<RadioCommand>();
    state_sender = std::move(state_tx);
    auto [own_tx, own_rx] = make_channel<RadioCommand>();
    command_sender = std::move(own_tx);
    SerialSessionParams p;
    p.state_receiver = std::move(state_rx);
    p.station_receiver = std::move(own_rx);
    p.command_receiver = std::move(cmd_receiver);
    p.command_sender = std::move(cmd_sender);
    p.event_sender = std::move(ev_sender);
    p.port_name = settings.port_name;
    p.proxy_port_names = ports;
    p.stop = stop_flag;
    p.server_mode = settings.connection_mode == kConnectionServer;
    p.server_port = settings.network_server_port;
    p.baud_rate = settings.baud_rate;
    p.radio_address = address;
    p.model = settings.selected_radio;
    p.start_server = services_.start_server;
    p.release_at_start = !radio_linked_once;
    radio_linked_once = true;
    p.services = services_.link;
    if (services_.start_serial_session) {
      adopt_link_worker(services_.start_serial_session(std::move(p)));
    }
  }

  link_up = true;
  radio_synced = false;
  network_active = settings.connection_mode == kConnectionServer;
  // Its settings cannot change while a link is up.
  settings.show_config_window = false;
  return ok_status();
}

void App::adopt_link_worker(Result<WorkerThread> started) {
  if (!started.ok()) {
    // Without its worker the link can do nothing, not even unkey the radio.
    services_.console->err(fmt::format("Error: {}", started.error()));
    std::abort();
  }
  link_worker = std::move(started.value());
}

void App::disconnect() {
  // The keyer loop ends with the link, whatever its phase: its sound stops
  // first, then the radio is unkeyed while the link still carries commands.
  // Left running, a listen phase would go on keying and playing offline.
  if (keyer.running) stop_keyer();
  if (ptt_on) {
    send_command(cmd::SetPtt{false});
    ptt_on = false;
  }
  send_command(cmd::EndSession{});
  stop_flag->store(true, std::memory_order_seq_cst);
  // The worker carries out what is queued (the release, the end of session, a
  // power-off) before it honours the stop; waiting for its end, bounded, is
  // what makes sure the radio got them.
  link_worker.stop_and_join();
  link_up = false;
  radio_synced = false;
  network_active = false;
  send_rc28_leds();
  stop_rx_bridge();
  stop_tx_bridge();
  command_sender.reset();
  state_sender.reset();
  event_receiver.reset();
}

Rc28LedWord App::rc28_led_word() const {
  return (static_cast<Rc28LedWord>(rc28_connected ? 1 : 0) << 24) |
         static_cast<Rc28LedWord>(ptt_on ? 1 : 0);
}

void App::send_rc28_leds() {
  if (rc28_led_sender) (void)rc28_led_sender->send(rc28_led_word());
}

void App::reset_layout() {
  stamp_local_action();
  // Under the main bar, the windows left shown side by side and the others
  // offset from each other: every title bar can be reached.
  const std::array<Vec2f, kWindowCount> places = reset_positions();
  for (const FloatingWindow& w : window_table()) {
    WindowFields f = window_fields(*this, w.id);
    if (f.x && f.y && f.width && f.height) {
      const Vec2f at = places[static_cast<std::size_t>(w.id)];
      *f.x = at.x;
      *f.y = at.y;
      *f.width = w.reset_size.x;
      *f.height = w.reset_size.y;
    }
    *f.show = w.shown_after_reset;
    // A window shown again opens with the saved geometry.
    if (f.open) *f.open = false;
  }
  for (const FloatingWindow& w : window_table()) {
    if (!w.reset_moves_viewport) continue;
    const Vec2f at = places[static_cast<std::size_t>(w.id)];
    windows->set_outer_position(w.key, at.x, at.y);
    windows->set_inner_size(w.key, w.reset_size.x, w.reset_size.y);
  }
  save_settings(*this);
}

Status App::start_rx_bridge() {
  if (!services_.open_audio_bridge) return make_error(std::string(kAudioUnavailable));
  Result<AudioBridgePtr> bridge = services_.open_audio_bridge(
      BridgeKind::Rx, settings.audio_input_device, settings.audio_monitor_device);
  if (!bridge.ok()) return make_error(bridge.error());
  rx_bridge = std::move(bridge.value());
  services_.console->out(kRxBridgeStarted);
  return ok_status();
}

Status App::start_tx_bridge() {
  if (!services_.open_audio_bridge) return make_error(std::string(kAudioUnavailable));
  Result<AudioBridgePtr> bridge = services_.open_audio_bridge(
      BridgeKind::Tx, settings.audio_mic_device, settings.audio_output_device);
  if (!bridge.ok()) return make_error(bridge.error());
  tx_bridge = std::move(bridge.value());
  services_.console->out(kTxBridgeStarted);
  return ok_status();
}

void App::stop_rx_bridge() {
  if (!rx_bridge) return;
  AudioBridgePtr bridge = std::move(rx_bridge);
  bridge->pause();
  services_.console->out(kRxBridgeStopped);
}

void App::stop_tx_bridge() {
  if (!tx_bridge) return;
  AudioBridgePtr bridge = std::move(tx_bridge);
  bridge->pause();
  services_.console->out(kTxBridgeStopped);
}

}  // namespace corvane
