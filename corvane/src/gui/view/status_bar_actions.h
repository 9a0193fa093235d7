// What the main bar's status row shows and what its buttons do. The row only
// draws and calls these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/radio_models.h"
#include "gui/view_layout/themes.h"
#include "support/clock.h"

namespace corvane {

class App;

struct StatusText {
  std::string text;
  Rgba colour;
  friend bool operator==(const StatusText&, const StatusText&) = default;
};

// The connection state in words and its colour: green online and synced,
// orange up but waiting for the radio, light grey offline. `own_address` is
// used in Server mode only.
StatusText status_text(const App& app, std::string_view own_address);

// The status LED is lit only while the link is up and synced.
bool status_led_lit(const App& app);

// Menu button: shows or hides the main menu; hiding also clears its open flag
// and saves every setting.
void toggle_menu(App& app);

// Power on from the offline bar: two automatic reconnection attempts, connect,
// then the power-on command on the channel that connection made.
void power_on_offline(App& app);
// Power on from the online bar (link up, radio not answering): two attempts and
// the power-on command; the link is already up.
void power_on_online(App& app);
// Power off (online bar, synced), only while the link is up: the power-off
// command; in Local mode the link is then taken down after a short grace
// (slept on the application's clock). Server and Client links stay up.
void power_off(App& app);

// The panic button: the floating windows go back to their reset layout.
void panic_reset(App& app);

}  // namespace corvane
