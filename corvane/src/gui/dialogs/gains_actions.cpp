/*
 * Maps each gain level to the settings byte that holds it and to the command that sets it on the
 * radio, and converts between bytes, percentages and pointer positions. apply_gain_change joins
 * the two mappings: it compares with the stored byte and, on a difference, stores, stamps, sends
 * while the link is up, and saves. Both switches need a case for a new level, because one left out
 * falls back to the AF gain.
 */
#include "gui/dialogs/gains_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gui/app/app.h"
#include "support/text.h"

namespace corvane {

std::uint8_t& gain_level(App& app, GainLevel level) {
  switch (level) {
    case GainLevel::AfGain:
      return app.settings.af_gain;
    case GainLevel::RfGain:
      return app.settings.rf_gain;
    case GainLevel::Squelch:
      return app.settings.squelch;
    case GainLevel::NoiseBlanker:
      return app.settings.noise_blanker_level;
    case GainLevel::NoiseReduction:
      return app.settings.noise_reduction_level;
    case GainLevel::MicGain:
      return app.settings.mic_gain;
    case GainLevel::Compressor:
      return app.settings.comp_level;
    case GainLevel::Monitor:
      return app.settings.monitor_level;
    case GainLevel::RfPower:
      return app.settings.rf_power;
    case GainLevel::UsbRx:
      return app.settings.usb_rx_level;
    case GainLevel::UsbTx:
      return app.settings.usb_tx_level;
  }
  return app.settings.af_gain;
}

RadioCommand gain_command(GainLevel level, std::uint8_t value) {
  switch (level) {
    case GainLevel::AfGain:
      return cmd::SetAfGain{value};
    case GainLevel::RfGain:
      return cmd::SetRfGain{value};
    case GainLevel::Squelch:
      return cmd::SetSquelch{value};
    case GainLevel::NoiseBlanker:
      return cmd::SetNoiseBlankerLevel{value};
    case GainLevel::NoiseReduction:
      return cmd::SetNoiseReductionLevel{value};
    case GainLevel::MicGain:
      return cmd::SetMicGain{value};
    case GainLevel::Compressor:
      return cmd::SetCompLevel{value};
    case GainLevel::Monitor:
      return cmd::SetMonitorLevel{value};
    case GainLevel::RfPower:
      return cmd::SetRfPower{value};
    case GainLevel::UsbRx:
      return cmd::SetUsbRxLevel{value};
    case GainLevel::UsbTx:
      return cmd::SetUsbTxLevel{value};
  }
  return cmd::SetAfGain{value};
}

std::string level_percent_text(std::uint8_t value) {
  // 128 gives 50.196 and so "50 %"; 255 gives "100 %".
  const float percent = static_cast<float>(value) / 255.0f * 100.0f;
  return fmt::format("{} %", saturate_cast<int>(std::round(percent)));
}

std::uint8_t level_at(float pointer_x, float bar_left, float bar_right) {
  const float span = bar_right - bar_left;
  // On a bar from 100 to 300 a pointer at 150 gives 0.25, then 63.75, then level 64. A bar without
  // width gives 0.
  float f = span > 0.0f ? (pointer_x - bar_left) / span : 0.0f;
  // std::clamp hands a NaN back unchanged, so it has to be caught first.
  if (std::isnan(f)) f = 0.0f;
  f = std::clamp(f, 0.0f, 1.0f);
  const float level = std::clamp(std::round(f * 255.0f), 0.0f, 255.0f);
  return static_cast<std::uint8_t>(saturate_cast<int>(level));
}

bool apply_gain_change(App& app, GainLevel level, std::uint8_t value) {
  // A reference into app.settings: the assignment below is what changes the setting, and
  // save_settings must come after it.
  std::uint8_t& stored = gain_level(app, level);
  if (stored == value) return false;
  stored = value;
  app.stamp_local_action();
  // Levels need the link only, not a synced radio: the radio takes them
  // whenever it listens, and the next state push repeats them anyway.
  if (app.link_up) app.send_command(gain_command(level, value));
  save_settings(app);
  return true;
}

}  // namespace corvane
