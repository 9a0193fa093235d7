// Decisions of the gains window: its eleven level rows, the percentage shown,
// the level under the pointer, and what a change does (stored, sent while the
// link is up, saved).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/radio_messages.h"
#include "gui/view_layout/themes.h"

namespace corvane {

class App;

enum class GainLevel {
  AfGain,
  RfGain,
  Squelch,
  NoiseBlanker,
  NoiseReduction,
  MicGain,
  Compressor,
  Monitor,
  RfPower,
  UsbRx,
  UsbTx,
};

struct GainRow {
  GainLevel level;
  std::string_view caption_key;
  Rgba colour;
};

inline constexpr Rgba kGainBlue{13, 71, 161, 255};
inline constexpr Rgba kGainRed{183, 28, 28, 255};

// Display order.
inline constexpr std::array<GainRow, 11> kGainRows{{
    {GainLevel::AfGain, "slider_af_gain", kGainBlue},
    {GainLevel::RfGain, "slider_rf_gain", kGainBlue},
    {GainLevel::Squelch, "slider_squelch", kGainBlue},
    {GainLevel::NoiseBlanker, "slider_nb", kGainBlue},
    {GainLevel::NoiseReduction, "slider_nr", kGainBlue},
    {GainLevel::MicGain, "slider_microphone", kGainBlue},
    {GainLevel::Compressor, "slider_compressor", kGainBlue},
    {GainLevel::Monitor, "slider_monitor", kGainBlue},
    {GainLevel::RfPower, "slider_rf_power", kGainRed},
    {GainLevel::UsbRx, "slider_usb_rx_volume", kGainBlue},
    {GainLevel::UsbTx, "slider_usb_tx_modulation", kGainRed},
}};

// The App byte a row edits.
std::uint8_t& gain_level(App& app, GainLevel level);
// The command that sets it on the radio.
RadioCommand gain_command(GainLevel level, std::uint8_t value);

// "{} %" of round(value / 255 * 100), half away from zero.
std::string level_percent_text(std::uint8_t value);
// The level under the pointer: its place along the bar, clamped to the bar,
// scaled to 0..255 and rounded half away from zero.
std::uint8_t level_at(float pointer_x, float bar_left, float bar_right);

// A row changed to `value`: stamps the local action, sends the row's command
// while the link is up (synced or not), saves the settings. A value equal to
// the stored one does nothing. Returns whether it changed.
bool apply_gain_change(App& app, GainLevel level, std::uint8_t value);

}  // namespace corvane
