#include "gui/scope/scope_window_math.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gui/view/vfo_actions.h"
#include "support/text.h"

namespace corvane {

FrequencyGrid scope_grid(std::uint32_t span_hz) {
  if (span_hz <= 50'000) return {100, 4};
  return {1'000, 3};
}

std::string span_box_text(std::uint32_t span_hz) {
  for (const SpanChoice& c : kSpanChoices) {
    if (c.span_hz == span_hz) return std::string(c.text);
  }
  // Shortest text of the half span in kHz: 25 000 Hz -> "12.5", 14 000 -> "7".
  return fmt::format("±{} kHz", static_cast<double>(span_hz) / 2000.0);
}

float plot_fraction(float x, float left, float width) {
  if (!(width > 0.0f)) return 0.0f;
  return std::clamp((x - left) / width, 0.0f, 1.0f);
}

namespace {

// The grid value in Hz as a double, before the integer conversion.
double grid_value(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction) {
  const FrequencyGrid grid = scope_grid(span_hz);
  // The offset is worked out in single precision, the rest in double.
  const float offset = (fraction - 0.5f) * static_cast<float>(span_hz);
  const double q = static_cast<double>(grid.step_hz);
  return std::round((static_cast<double>(centre_hz) + static_cast<double>(offset)) / q) * q;
}

}  // namespace

std::int64_t scope_frequency_at(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction) {
  return saturate_cast<std::int64_t>(grid_value(centre_hz, span_hz, fraction));
}

double scope_readout_mhz(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction) {
  return grid_value(centre_hz, span_hz, fraction) / 1'000'000.0;
}

std::string scope_readout_text(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction) {
  return fmt::format("{:.{}f} MHz", scope_readout_mhz(centre_hz, span_hz, fraction),
                     scope_grid(span_hz).decimals);
}

std::string scope_status_text(std::string_view history, std::string_view cursor,
                              std::string_view click, const std::string* readout) {
  if (readout == nullptr) return fmt::format("{} - {}", history, click);
  return fmt::format("{} - {} : {} ({})", history, cursor, *readout, click);
}

std::string scope_header_text(std::uint64_t hz) {
  return fmt::format("{} MHz", format_frequency_digits(hz));
}

float spectrum_level_height(std::uint8_t level, float height) {
  return height * std::min(static_cast<float>(level) / 160.0f, 1.0f);
}

namespace {

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

SegmentColour spectrum_segment_colour(std::uint8_t left, std::uint8_t right) {
  const int level = (static_cast<int>(left) + static_cast<int>(right)) / 2;
  const float t =
      std::clamp((static_cast<float>(level) / 160.0f - 0.15f) / 0.49999997f, 0.0f, 1.0f);
  if (t < 0.5f) {
    const float u = 2.0f * t;
    return {channel(255.0f * u), channel(220.0f + 15.0f * u), channel(80.0f - 80.0f * u)};
  }
  return {255, channel(235.0f - 205.0f * (2.0f * (t - 0.5f))), 0};
}

float waterfall_height(float available_height) {
  return std::max(available_height - 30.0f, 150.0f);
}

float readout_text_x(float left, float width, float marker, float text_width) {
  const float x = left + width * marker;
  return marker <= 0.75f ? x + 6.0f : x - 6.0f - text_width;
}

std::string_view palette_key(std::uint8_t palette) {
  switch (palette) {
    case 0:
      return "palette_rainbow";
    case 1:
      return "palette_viridis";
    case 2:
      return "palette_ice";
    case 3:
      return "palette_magma";
    case 4:
      return "palette_inferno";
    case 5:
      return "palette_plasma";
    default:
      return "palette_grayscale";
  }
}

}  // namespace corvane
