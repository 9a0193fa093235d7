// What the reception window's controls do to the application, and what it
// shows: each radio control changes App at once, stamps the local action and
// reaches the radio only while the link is up and synced (the state push of
// the next sync carries it otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/view/meter_texts.h"
#include "gui/view_layout/themes.h"

namespace corvane {

class App;

namespace reception {

// IF filter n (1..3) of the working VFO, sent with the mode and followed by
// the data flag, as the radio takes the filter with the mode.
void select_filter(App& app, std::uint8_t n);
// 0 off, 1 AMP1, 2 AMP2.
void select_preamp(App& app, std::uint8_t value);
// 1 FAST, 2 MID, 3 SLOW.
void select_agc(App& app, std::uint8_t value);
void toggle_noise_blanker(App& app);
void toggle_noise_reduction(App& app);
void toggle_attenuator(App& app);
void toggle_tuner(App& app);
// Shows or hides the gains window; not a radio control (no stamp, no save).
void toggle_gains_window(App& app);

// Widths of the control rows for an available width: caption 54, three
// buttons beside it with 6-point gaps, or two buttons across; never below 10.
struct RowWidths {
  float label = 54.0f;
  float three = 10.0f;
  float two = 10.0f;
};
RowWidths row_widths(float available);

// One meter as drawn: name, reading, value colour, full scale, value text.
struct MeterView {
  std::string name;
  std::uint8_t reading = 0;
  Rgba colour;
  float full_scale = 1.0f;
  MeterTextFn text = nullptr;
};
// The transmit meters (power, SWR, ALC, compression) while transmitting, the
// S-meter alone otherwise.
std::vector<MeterView> meters_shown(const App& app);

}  // namespace reception
}  // namespace corvane
