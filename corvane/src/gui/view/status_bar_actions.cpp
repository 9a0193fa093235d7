/*
 * Turns the link, sync and mode state held in App into the status row's words, colour and LED, and
 * carries out what its buttons ask. The text and LED functions only read App; the button functions
 * change it and leave the radio work to its connect, send_command and disconnect. Where a button
 * both moves the link and sends a command, the order matters, because the command needs a live
 * link to travel on.
 */
#include "gui/view/status_bar_actions.h"

#include <fmt/format.h>

#include "gui/app/app.h"
#include "gui/view_layout/translations.h"

namespace corvane {

namespace {

constexpr Rgba kOnline{0, 255, 0, 255};
constexpr Rgba kWaiting{255, 145, 0, 255};
constexpr Rgba kOffline{220, 220, 220, 255};

}  // namespace

// The link is tested first, then the mode, then the radio sync. The offline texts ignore
// radio_synced, so a sync flag still set after the link dropped cannot turn them green.
StatusText status_text(const App& app, std::string_view own_address) {
  const std::uint16_t port = app.settings.network_server_port;
  if (app.link_up) {
    switch (app.settings.connection_mode) {
      case kConnectionServer:
        if (app.radio_synced) {
          return {fmt::format("ONLINE (Server TCP : {}:{})", own_address, port), kOnline};
        }
        return {fmt::format("ONLINE (Server TCP : {}:{} - Radio OFF)", own_address, port),
                kWaiting};
      case kConnectionClient:
        if (app.radio_synced) {
          return {fmt::format("ONLINE (Remote TCP : {}:{})", app.settings.network_client_ip, port),
                  kOnline};
        }
        return {
            fmt::format("WAITING... (Remote TCP : {}:{})", app.settings.network_client_ip, port),
            kWaiting};
      // A mode other than Server or Client is taken as a local port and named by its port name,
      // not by an address.
      default:
        if (app.radio_synced) {
          return {fmt::format("ONLINE ({} : {} @ {} bauds)",
                              model_display_name(app.settings.selected_radio),
                              app.settings.port_name, app.settings.baud_rate),
                  kOnline};
        }
        return {fmt::format("ONLINE ({} {} - Radio OFF)", app.settings.port_name,
                            tr(app.language_config, "status_connected")),
                kWaiting};
    }
  }
  switch (app.settings.connection_mode) {
    case kConnectionServer:
      return {fmt::format("OFFLINE (Server TCP {}:{})", own_address, port), kOffline};
    case kConnectionClient:
      return {fmt::format("OFFLINE (TCP {}:{})", app.settings.network_client_ip, port), kOffline};
    default:
      return {fmt::format("OFFLINE ({} {})", tr(app.language_config, "status_disconnected"),
                          app.settings.port_name),
              kOffline};
  }
}

bool status_led_lit(const App& app) { return app.link_up && app.radio_synced; }

// The flag is flipped first and its new value tested, so only hiding saves; showing the menu
// writes nothing.
void toggle_menu(App& app) {
  app.settings.show_menu_window = !app.settings.show_menu_window;
  if (!app.settings.show_menu_window) {
    window_state(app, WindowId::Menu).open = false;
    save_settings(app);
  }
}

void power_on_offline(App& app) {
  // The result of connect is not looked at, so the command below is sent either way.
  app.reconnect_attempts = kPowerOnReconnectAttempts;
  (void)app.connect();
  // The new link's port opens at once on this command and wakes the radio.
  app.send_command(cmd::SetPowerSwitch{true});
}

void power_on_online(App& app) {
  app.reconnect_attempts = kPowerOnReconnectAttempts;
  app.send_command(cmd::SetPowerSwitch{true});
}

void power_off(App& app) {
  if (!app.link_up) return;
  app.send_command(cmd::SetPowerSwitch{false});
  if (app.settings.connection_mode != kConnectionServer &&
      app.settings.connection_mode != kConnectionClient) {
    // The session writes the queued power-off before it ends, and disconnect
    // waits for that end.
    app.disconnect();
  }
}

void panic_reset(App& app) { app.reset_layout(); }

}  // namespace corvane
