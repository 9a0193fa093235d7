// What the controls of the double VFO window do to the application object. The
// window only draws and calls these; they decide, change `App` and send the
// radio commands, so they are tested without drawing anything.
//
// Every control changes `App` at once and sends its command only while the link
// is up and synced and a command sender exists; with the link down the state
// reaches the radio with the full state push of the next synchronisation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comm/radio_messages.h"

namespace corvane {

class App;

// --- frequency digits ---

// The frequency as zero-padded digits with dots between the groups:
// 14 074 000 -> "14.074.000", 144 300 000 -> "144.300.000",
// 1 296 000 000 -> "1.296.000.000".
std::string format_frequency_digits(std::uint64_t hz);

// The same digits without dots, and where the dots go (a dot is drawn before
// the digit at each index).
struct FrequencyDigits {
  std::string digits;
  std::array<std::size_t, 3> dots{};
  std::size_t dot_count = 0;
  bool dot_before(std::size_t index) const;
};
FrequencyDigits frequency_digits(std::uint64_t hz);

// Index of the digit that the tuning step designates among `digit_count`
// digits (the step's power of ten, rounded), none when it falls outside.
std::optional<std::size_t> selected_digit(std::size_t digit_count, std::uint64_t step);
// The step that a click on digit `index` selects: 10^(digit_count - 1 - index).
std::uint64_t step_for_digit(std::size_t digit_count, std::size_t index);

// --- names ---

// "LSB", "USB", "AM", "CW", "FM" by CI-V mode code; "" for any other code.
std::string_view vfo_mode_name(RadioMode mode);
// "1 Hz" .. "1 MHz" for the steps of the ladder, "Custom" for any other step.
std::string_view step_name(std::uint64_t step);

// The tuning-step ladder that the arrow keys climb: 1 Hz .. 1 MHz.
inline constexpr std::array<std::uint64_t, 7> kStepLadder = {1,      10,      100,      1'000,
                                                             10'000, 100'000, 1'000'000};

// --- controls (each stamps the local action unless said otherwise) ---

// Makes VFO `vfo` (0 = A, any other value = B) the working VFO and loads its
// values without clamping; SelectVfo when synced.
void activate_vfo(App& app, std::uint8_t vfo);
// "A / B": the other VFO becomes active with its values; ExchangeVfo when synced.
void swap_vfo(App& app);
// "A = B": the active VFO's frequency, mode, filter and data flag copied onto
// the other one; EqualizeVfo when synced.
void equalize_vfo(App& app);
void toggle_split(App& app);
// Mode button: the working and the active VFO's mode; SetMode with the filter,
// then SetDataMode, when synced.
void select_mode(App& app, RadioMode mode);
// "DATA (D)": inverts the data flag of the working and the active VFO.
void toggle_data_mode(App& app);
// TX / RX button: inverts `ptt_on`; SetPtt when synced.
void toggle_ptt(App& app);
// Latch button: inverts `tx_lock`; nothing is sent.
void toggle_tx_lock(App& app);

// Knob drag by (dx, dy) points: right and up turn the frequency up. Five units
// make one step; the remainder is kept in `knob_accumulator`. Returns whether
// the frequency was asked to move.
bool turn_knob(App& app, float dx, float dy);

// Mouse wheel over the panel: one step up (positive amount) or down per frame,
// whatever the amount. Returns false when the amount is 0.
bool wheel_tune(App& app, float wheel_y);

// Arrow keys of one frame: Left climbs the ladder, Right descends it (a step off
// the ladder is never changed), then Up and Down tune by the step. Returns
// whether any arrow was pressed.
struct ArrowKeys {
  bool left = false;
  bool right = false;
  bool up = false;
  bool down = false;
  bool any() const { return left || right || up || down; }
};
bool apply_arrow_keys(App& app, const ArrowKeys& keys);

}  // namespace corvane
