/*
 * Turns a raw meter byte into what a bar meter shows: its value text, how many segments light, and
 * where and in which colour they are drawn. The functions share no state and depend only on their
 * arguments, so they can be called in any order. Text and bar are scaled separately, so the
 * constants 120, 210 and 213 used here have to match the full_scale a caller passes for the same
 * meter.
 */
#include "gui/view/meter_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// std::round rounds halves away from zero, as every meter text does.
int round_half_away(float v) { return static_cast<int>(std::round(v)); }

std::uint8_t channel(float v) {
  // Truncated toward zero after clamping.
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

std::string s_meter_text(std::uint8_t reading) {
  const unsigned v = reading;
  if (v <= 12) return "S0";
  // Integer division: 13 to 25 read S1, and 117 to 119 read S9.
  if (v <= 119) return fmt::format("S{}", v / 13);
  // An odd step is dropped: 120 and 121 both read S9 +0dB, and 255 reads S9 +67dB.
  return fmt::format("S9 +{}dB", (v - 120) / 2);
}

std::string swr_text(std::uint8_t reading) {
  if (reading == 0) return "1.0";
  if (reading >= 121) return ">3.0";
  const float swr = static_cast<float>(reading) / 120.0f * 2.0f + 1.0f;
  return fmt::format("{:.1f}", swr);
}

std::string alc_text(std::uint8_t reading) {
  const float p = static_cast<float>(reading) / 120.0f * 100.0f;
  return fmt::format("{}%", std::min(round_half_away(p), 100));
}

std::string comp_text(std::uint8_t reading) {
  const float c = static_cast<float>(reading) / 210.0f * 25.5f;
  // The cap comes after rounding: 210 gives 25.5, which rounds to 26 and is shown as 25.
  return fmt::format("{}dB", std::min(round_half_away(c), 25));
}

std::string power_text(std::uint8_t reading) {
  constexpr float kWattsPerStep = 100.0f / 213.0f;
  const float w = static_cast<float>(reading) * kWattsPerStep;
  return fmt::format("{}W", std::min(round_half_away(w), 100));
}

int lit_segments(std::uint8_t reading, float full_scale) {
  float fraction = static_cast<float>(reading) / full_scale;
  // A zero or negative scale gives infinity or NaN: NaN counts as empty.
  if (std::isnan(fraction)) fraction = 0.0f;
  // A positive reading over a zero scale is infinite and ends as a full bar.
  fraction = std::min(std::max(fraction, 0.0f), 1.0f);
  return round_half_away(fraction * static_cast<float>(kMeterSegments));
}

Rgba segment_colour(int index, bool lit) {
  if (index < 36) return lit ? Rgba{0, 230, 118, 255} : Rgba{10, 45, 25, 255};
  if (index < 50) return lit ? Rgba{255, 215, 0, 255} : Rgba{55, 45, 10, 255};
  return lit ? Rgba{255, 40, 40, 255} : Rgba{55, 15, 15, 255};
}

Rect segment_rect(const Rect& bar, int index) {
  // A bar 301 points wide gives segments of 4 points; the last one ends 1 point before the right
  // edge.
  const float seg = (bar.width() - 2.0f - static_cast<float>(kMeterSegments - 1)) /
                    static_cast<float>(kMeterSegments);
  const float x = bar.min.x + 1.0f + static_cast<float>(index) * (seg + 1.0f);
  return Rect{{x, bar.min.y + 2.0f}, {x + seg, bar.max.y - 2.0f}};
}

Rgba s_meter_colour(std::uint8_t reading) {
  const float t = std::min(static_cast<float>(reading) / 241.0f, 1.0f);
  // Two ramps that meet at {255, 215, 0}, so the colour does not jump at the middle.
  if (t < 0.5f) {
    const float a = 2.0f * t;
    return Rgba{channel(255.0f * a), channel(230.0f - 15.0f * a), channel(118.0f * (1.0f - a)),
                255};
  }
  const float a = 2.0f * (t - 0.5f);
  return Rgba{255, channel(215.0f * (1.0f - a)), channel(40.0f * a), 255};
}

}  // namespace corvane
