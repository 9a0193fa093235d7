// The communication settings window: connection mode, network address and
// port, radio model, serial port and rate, frame-rate profile, language,
// renderer, the routing of the two audio bridges and the virtual CAT ports.
// Every setting is locked while the link is up; a disconnect button is then
// offered below them.
#pragma once

#include "gui/dialogs/config_actions.h"
#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// The body, drawn every frame while the window is shown.
void comm_settings_view(App& app, const CommSettingsHooks& hooks);

// Rows of the body, each drawn where the cursor stands (tests draw them alone).
void connection_mode_row(App& app);
void client_address_row(App& app);
void server_port_row(App& app);
void radio_model_row(App& app);
void serial_port_row(App& app);
void manual_port_row(App& app);
void baud_rate_row(App& app);
void perf_profile_row(App& app);
void language_row(App& app);
void renderer_row(App& app);
void virtual_port_row(App& app);
void manual_virtual_port_row(App& app);

// The window's per-frame callback: the dialog rules around the body, then its
// own close. The first form takes the program's audio catalogue.
void config_viewport(GuiContext& gui, App& app, bool root_closing);
void config_viewport(GuiContext& gui, App& app, bool root_closing, const CommSettingsHooks& hooks);

}  // namespace corvane
