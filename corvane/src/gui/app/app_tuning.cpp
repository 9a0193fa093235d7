// The three ways to change the tuned frequency and the frame's frequency throttle.
#include "gui/app/app.h"

namespace corvane {

namespace {

// Bounds are tested on the signed value, so a negative request (a step taken
// below zero) lands on the lowest frequency.
std::uint64_t clamp_to_model(std::int64_t hz, std::uint8_t model) {
  if (hz < static_cast<std::int64_t>(kMinFrequencyHz)) return kMinFrequencyHz;
  const std::uint64_t value = static_cast<std::uint64_t>(hz);
  const std::uint64_t highest = max_frequency_for_model(model);
  return value > highest ? highest : value;
}

}  // namespace

void App::set_frequency(std::int64_t hz) {
  const std::uint64_t value = clamp_to_model(hz, settings.selected_radio);
  if (value == settings.frequency) return;
  settings.frequency = value;
  (settings.active_vfo == 0 ? settings.frequency_a : settings.frequency_b) = value;
  frequency_text = frequency_mhz_text(value);
  stamp_local_action();
  scope.centre_frequency = value;
  refresh_eibi_lists();
}

void App::tune_with_mode(std::uint64_t hz, RadioMode new_mode) {
  set_frequency(static_cast<std::int64_t>(hz));
  // The requested value, not the clamped one: an out-of-range request makes the
  // throttle send the clamped frequency once more.
  last_freq_sent = hz;
  settings.mode = new_mode;
  (settings.active_vfo == 0 ? settings.mode_a : settings.mode_b) = new_mode;
  stamp_local_action();
  if (linked_and_synced()) {
    send_command(cmd::SetFrequency{settings.frequency});
    send_command(cmd::SetMode{new_mode, settings.filter});
    send_command(cmd::SetDataMode{settings.is_data_mode});
  }
  refresh_eibi_lists();
}

void App::recall_memory(std::uint64_t hz, RadioMode new_mode, bool is_data, std::uint8_t new_filter,
                        std::uint8_t new_preamp) {
  // A memory is recalled as stored, outside the model's range included.
  settings.frequency = hz;
  last_freq_sent = hz;
  if (settings.active_vfo == 0) {
    settings.frequency_a = hz;
    settings.mode_a = new_mode;
    settings.filter_a = new_filter;
    settings.is_data_mode_a = is_data;
  } else {
    settings.frequency_b = hz;
    settings.mode_b = new_mode;
    settings.filter_b = new_filter;
    settings.is_data_mode_b = is_data;
  }
  frequency_text = frequency_mhz_text(hz);
  settings.mode = new_mode;
  settings.is_data_mode = is_data;
  settings.filter = new_filter;
  settings.preamp = new_preamp;
  stamp_local_action();
  if (linked_and_synced()) {
    send_command(cmd::SetFrequency{hz});
    send_command(cmd::SetMode{new_mode, new_filter});
    send_command(cmd::SetDataMode{is_data});
    send_command(cmd::SetPreamp{new_preamp});
  }
  refresh_eibi_lists();
}

void App::tick_frequency_throttle() {
  if (!linked_and_synced() || settings.frequency == last_freq_sent) return;
  const Instant now = services_.clock->now();
  const Duration elapsed = now > last_freq_sent_at ? now - last_freq_sent_at : Duration::zero();
  if (elapsed >= kFrequencySendInterval) {
    send_command(cmd::SetFrequency{settings.frequency});
    last_freq_sent = settings.frequency;
    last_freq_sent_at = now;
  } else {
    // Only the newest value goes out, on a later frame.
    windows->request_redraw(kRootWindowId, std::chrono::milliseconds(10));
  }
}

}  // namespace corvane
