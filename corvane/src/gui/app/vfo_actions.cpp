#include "gui/app/vfo_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gui/app/app.h"

namespace corvane {

namespace {

// Frequencies are tuned in wrapping unsigned arithmetic and handed over as a
// signed value: App::set_frequency reads a sum that wrapped past zero as
// negative and clamps it to the lowest frequency.
void tune_to(App& app, std::uint64_t hz) { app.set_frequency(static_cast<std::int64_t>(hz)); }

void send_when_synced(App& app, const RadioCommand& command) {
  if (app.linked_and_synced()) app.send_command(command);
}

bool is_vfo_b(std::uint8_t vfo) { return vfo != 0; }

void load_vfo(App& app, std::uint8_t vfo) {
  const bool b = is_vfo_b(vfo);
  app.settings.active_vfo = b ? 1 : 0;
  app.settings.frequency = b ? app.settings.frequency_b : app.settings.frequency_a;
  app.settings.mode = b ? app.settings.mode_b : app.settings.mode_a;
  app.settings.filter = b ? app.settings.filter_b : app.settings.filter_a;
  app.settings.is_data_mode = b ? app.settings.is_data_mode_b : app.settings.is_data_mode_a;
  app.frequency_text = frequency_mhz_text(app.settings.frequency);
}

}  // namespace

bool FrequencyDigits::dot_before(std::size_t index) const {
  for (std::size_t i = 0; i < dot_count; ++i) {
    if (dots[i] == index) return true;
  }
  return false;
}

FrequencyDigits frequency_digits(std::uint64_t hz) {
  FrequencyDigits d;
  if (hz < 100'000'000) {
    d.digits = fmt::format("{:08}", hz);
    d.dots = {2, 5, 0};
    d.dot_count = 2;
  } else if (hz < 1'000'000'000) {
    d.digits = fmt::format("{:09}", hz);
    d.dots = {3, 6, 0};
    d.dot_count = 2;
  } else {
    d.digits = fmt::format("{:010}", hz);
    d.dots = {1, 4, 7};
    d.dot_count = 3;
  }
  return d;
}

std::string format_frequency_digits(std::uint64_t hz) {
  const FrequencyDigits d = frequency_digits(hz);
  std::string out;
  out.reserve(d.digits.size() + d.dot_count);
  for (std::size_t i = 0; i < d.digits.size(); ++i) {
    if (d.dot_before(i)) out.push_back('.');
    out.push_back(d.digits[i]);
  }
  return out;
}

std::optional<std::size_t> selected_digit(std::size_t digit_count, std::uint64_t step) {
  // log10 of the step rounded half away from zero; a step of 0 (minus
  // infinity) counts as 10^0.
  const double l = std::log10(static_cast<double>(step));
  std::uint64_t k = 0;
  if (std::isfinite(l) && l > 0) k = static_cast<std::uint64_t>(std::llround(l));
  // Wrapping: a step above the top digit gives an index far out of range.
  const std::uint64_t index = static_cast<std::uint64_t>(digit_count) - k - 1;
  if (index >= digit_count) return std::nullopt;
  return static_cast<std::size_t>(index);
}

std::uint64_t step_for_digit(std::size_t digit_count, std::size_t index) {
  std::uint64_t step = 1;
  for (std::size_t p = index + 1; p < digit_count; ++p) step *= 10;
  return step;
}

std::string_view vfo_mode_name(RadioMode mode) {
  // A code the radio link does not know (4 among them) shows no name.
  return mode_from_civ(mode_to_civ(mode)) ? mode_upper_name(mode) : "";
}

std::string_view step_name(std::uint64_t step) {
  switch (step) {
    case 1:
      return "1 Hz";
    case 10:
      return "10 Hz";
    case 100:
      return "100 Hz";
    case 1'000:
      return "1 kHz";
    case 10'000:
      return "10 kHz";
    case 100'000:
      return "100 kHz";
    case 1'000'000:
      return "1 MHz";
    default:
      return "Custom";
  }
}

void activate_vfo(App& app, std::uint8_t vfo) {
  app.stamp_local_action();
  load_vfo(app, vfo);
  send_when_synced(app, cmd::SelectVfo{app.settings.active_vfo});
}

void swap_vfo(App& app) {
  app.stamp_local_action();
  load_vfo(app, is_vfo_b(app.settings.active_vfo) ? 0 : 1);
  send_when_synced(app, cmd::ExchangeVfo{});
}

void equalize_vfo(App& app) {
  app.stamp_local_action();
  if (is_vfo_b(app.settings.active_vfo)) {
    app.settings.frequency_a = app.settings.frequency_b;
    app.settings.mode_a = app.settings.mode_b;
    app.settings.filter_a = app.settings.filter_b;
    app.settings.is_data_mode_a = app.settings.is_data_mode_b;
  } else {
    app.settings.frequency_b = app.settings.frequency_a;
    app.settings.mode_b = app.settings.mode_a;
    app.settings.filter_b = app.settings.filter_a;
    app.settings.is_data_mode_b = app.settings.is_data_mode_a;
  }
  send_when_synced(app, cmd::EqualizeVfo{});
}

void toggle_split(App& app) {
  app.stamp_local_action();
  app.settings.split_active = !app.settings.split_active;
  send_when_synced(app, cmd::SetSplit{app.settings.split_active});
}

void select_mode(App& app, RadioMode mode) {
  app.stamp_local_action();
  app.settings.mode = mode;
  (is_vfo_b(app.settings.active_vfo) ? app.settings.mode_b : app.settings.mode_a) = mode;
  // The radio link keeps the filter of SetMode for the data-mode command that
  // follows it, so the two always go together.
  if (app.linked_and_synced() && app.command_sender) {
    app.send_command(cmd::SetMode{mode, app.settings.filter});
    app.send_command(cmd::SetDataMode{app.settings.is_data_mode});
  }
}

void toggle_data_mode(App& app) {
  app.stamp_local_action();
  app.settings.is_data_mode = !app.settings.is_data_mode;
  (is_vfo_b(app.settings.active_vfo) ? app.settings.is_data_mode_b : app.settings.is_data_mode_a) =
      app.settings.is_data_mode;
  send_when_synced(app, cmd::SetDataMode{app.settings.is_data_mode});
}

void toggle_ptt(App& app) {
  app.stamp_local_action();
  app.ptt_on = !app.ptt_on;
  send_when_synced(app, cmd::SetPtt{app.ptt_on});
}

void toggle_tx_lock(App& app) {
  app.stamp_local_action();
  app.settings.tx_lock = !app.settings.tx_lock;
}

bool turn_knob(App& app, float dx, float dy) {
  const float d = dx - dy;
  if (d == 0.0f || !std::isfinite(d)) return false;
  app.knob_angle += 0.05f * d;
  app.knob_accumulator += d;
  const float whole = std::trunc(app.knob_accumulator / 5.0f);
  if (whole == 0.0f) return false;
  app.knob_accumulator -= 5.0f * whole;
  // A drag of a few thousand points at most; the clamp keeps the conversion
  // defined whatever the accumulator holds.
  const std::int64_t steps = static_cast<std::int64_t>(std::clamp(whole, -1.0e9f, 1.0e9f));
  tune_to(app, app.settings.frequency + static_cast<std::uint64_t>(steps) * app.settings.vfo_step);
  return true;
}

bool wheel_tune(App& app, float wheel_y) {
  if (wheel_y == 0.0f || std::isnan(wheel_y)) return false;
  const bool up = wheel_y > 0.0f;
  tune_to(app, up ? app.settings.frequency + app.settings.vfo_step
                  : app.settings.frequency - app.settings.vfo_step);
  app.knob_angle += up ? 0.15f : -0.15f;
  return true;
}

bool apply_arrow_keys(App& app, const ArrowKeys& keys) {
  const auto on_ladder = std::find(kStepLadder.begin(), kStepLadder.end(), app.settings.vfo_step);
  if (on_ladder != kStepLadder.end()) {
    const std::size_t before = static_cast<std::size_t>(on_ladder - kStepLadder.begin());
    if (keys.left && before + 1 < kStepLadder.size())
      app.settings.vfo_step = kStepLadder[before + 1];
    // Right descends from the step as it was before Left, so both in one frame
    // land one rung below it.
    if (keys.right && before > 0) app.settings.vfo_step = kStepLadder[before - 1];
  }
  if (keys.up) tune_to(app, app.settings.frequency + app.settings.vfo_step);
  if (keys.down) tune_to(app, app.settings.frequency - app.settings.vfo_step);
  return keys.any();
}

}  // namespace corvane
