/*
 * Turns pointer positions, spans and signal levels into the frequencies, texts, colours and pixels
 * of the spectrum and waterfall plots. Tuning and readout share one path: a fraction of the plot's
 * width goes through grid_value and leaves it as whole hertz or as megahertz, so the frequency
 * shown and the one tuned agree. The image painter takes its heights and colours from the
 * single-level functions and blends the line over the wash. Nothing is kept between calls;
 * paint_spectrum_image writes into the caller's pixel buffer.
 */
#include "gui/scope/scope_window_math.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "gui/app/vfo_actions.h"
#include "support/text.h"

namespace corvane {

FrequencyGrid scope_grid(std::uint32_t span_hz) {
  if (span_hz <= 50'000) return {100, 4};
  return {1'000, 3};
}

std::string span_box_text(std::uint32_t span_hz) {
  for (const SpanChoice& c : kSpanChoices) {
    // Listed spans come first to keep their own wording: 10 000 Hz reads "±5.0 kHz" here, while
    // the computed form below would print "±5 kHz".
    if (c.span_hz == span_hz) return std::string(c.text);
  }
  // Shortest text of the half span in kHz: 25 000 Hz -> "12.5", 14 000 -> "7".
  return fmt::format("±{} kHz", static_cast<double>(span_hz) / 2000.0);
}

float plot_fraction(float x, float left, float width) {
  // Written as a negated comparison so that a NaN width is caught together with zero and negative
  // ones.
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
  // The sum is rounded, not the offset, so the result is on the grid even when the centre is not.
  // Centre 14 074 030, span 20 000, fraction 0.75: the offset is 5 000, 14 079 030 / 100 rounds to
  // 140 790, and the result is 14 079 000.
  return std::round((static_cast<double>(centre_hz) + static_cast<double>(offset)) / q) * q;
}

}  // namespace

std::int64_t scope_frequency_at(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction) {
  // A centre above the signed range is possible in 64 unsigned bits, and a plain cast of such a
  // double would be undefined.
  return saturate_cast<std::int64_t>(grid_value(centre_hz, span_hz, fraction));
}

double scope_readout_mhz(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction) {
  return grid_value(centre_hz, span_hz, fraction) / 1'000'000.0;
}

std::string scope_readout_text(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction) {
  // The decimals come from the same grid as the value, so a single step stays visible: 100 Hz is
  // 0.0001 MHz.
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
  // Level 40 in a plot 200 high gives 40 / 160 * 200 = 50.
  return height * std::min(static_cast<float>(level) / 160.0f, 1.0f);
}

namespace {

// Clamping comes before the cast because converting an out-of-range float to a byte is undefined;
// the fraction is cut off, not rounded.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

SegmentColour spectrum_segment_colour(std::uint8_t left, std::uint8_t right) {
  const int level = (static_cast<int>(left) + static_cast<int>(right)) / 2;
  // The ramp covers only part of the scale: t is 0 up to a level of about 24 (0.15 of 160) and 1
  // from about 104 (0.65).
  const float t =
      std::clamp((static_cast<float>(level) / 160.0f - 0.15f) / 0.49999997f, 0.0f, 1.0f);
  // Both halves meet at (255, 235, 0), so there is no jump in colour at the middle; the ends are
  // (0, 220, 80) and (255, 30, 0).
  if (t < 0.5f) {
    const float u = 2.0f * t;
    return {channel(255.0f * u), channel(220.0f + 15.0f * u), channel(80.0f - 80.0f * u)};
  }
  return {255, channel(235.0f - 205.0f * (2.0f * (t - 0.5f))), 0};
}

namespace {

std::uint32_t rgba(SegmentColour c, float alpha) {
  // `alpha` is on the 0..255 scale. Clamping before the 0.5 is added keeps the cast at 255 or
  // less.
  const auto a = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 255.0f) + 0.5f);
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b) << 16 | a << 24;
}

// `line` (coverage `cover`) over `under`, both straight alpha.
std::uint32_t over(SegmentColour line, float cover, std::uint32_t under) {
  const float under_a = static_cast<float>(under >> 24) / 255.0f;
  const float a = cover + under_a * (1.0f - cover);
  // Nothing on top and nothing below; leaving here also keeps `mix` from dividing by zero.
  if (a <= 0.0f) return 0;
  // Each channel is weighted by its alpha and divided by the combined one. Half coverage over a
  // transparent pixel gives a = 0.5, so the line keeps its pure colour and only the alpha drops,
  // to 128.
  auto mix = [&](std::uint8_t top, std::uint32_t shift) {
    const float bottom = static_cast<float>((under >> shift) & 0xffu);
    return static_cast<std::uint8_t>(
        std::clamp((static_cast<float>(top) * cover + bottom * under_a * (1.0f - cover)) / a + 0.5f,
                   0.0f, 255.0f));
  };
  return rgba(SegmentColour{mix(line.r, 0), mix(line.g, 8), mix(line.b, 16)}, a * 255.0f);
}

}  // namespace

void paint_spectrum_image(const std::vector<std::uint8_t>& spectrum, int width, int height,
                          float line_width, std::vector<std::uint32_t>& pixels) {
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  const std::size_t h = static_cast<std::size_t>(std::max(height, 0));
  pixels.assign(w * h, 0u);
  const std::size_t n = spectrum.size();
  // The test for two points also keeps n - 2 below from wrapping around.
  if (n < 2 || w == 0 || h == 0) return;
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  // Dividing by n rather than n - 1 puts the last point one step short of the right edge: 200
  // points in 400 pixels end at x = 398, and the last two columns stay transparent.
  const float dx = fw / static_cast<float>(n);
  auto y_of = [&](std::size_t i) { return fh - spectrum_level_height(spectrum[i], fh); };
  const float last_x = static_cast<float>(n - 1) * dx;

  // The wash under the line, column by column.
  for (std::size_t c = 0; c < w; ++c) {
    const float xc = static_cast<float>(c) + 0.5f;
    if (xc > last_x) break;
    // The cap keeps i + 1 a valid point when the column centre falls on the last one.
    const std::size_t i = std::min(static_cast<std::size_t>(xc / dx), n - 2);
    const float t = (xc - static_cast<float>(i) * dx) / dx;
    const float y = y_of(i) + (y_of(i + 1) - y_of(i)) * t;
    const float depth = fh - y;
    // A line lying on the bottom has no area under it, and `depth` is a divisor below.
    if (depth <= 0.0f) continue;
    const SegmentColour colour = spectrum_segment_colour(spectrum[i], spectrum[i + 1]);
    // Starts at the first row whose centre is not above the line: y = 10.2 gives row 10, centre
    // 10.5.
    for (auto r = static_cast<std::size_t>(std::max(0.0f, std::ceil(y - 0.5f))); r < h; ++r) {
      const float yc = static_cast<float>(r) + 0.5f;
      pixels[r * w + c] = rgba(colour, 40.0f * (fh - yc) / depth);
    }
  }

  // The line: each segment covers, in each column it crosses, the rows
  // between its ends there widened by half the line's width, in proportion
  // to the part of the column it spans. Coverage adds up where segments meet.
  std::vector<float> cover(w * h, 0.0f);
  std::vector<std::uint32_t> line_index(w * h, 0u);
  const float half = std::max(line_width, 0.0f) / 2.0f;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float x0 = static_cast<float>(i) * dx;
    const float x1 = x0 + dx;
    const float ya = y_of(i);
    const float yb = y_of(i + 1);
    const auto first = static_cast<std::size_t>(x0);
    for (std::size_t c = first; c < w && static_cast<float>(c) < x1; ++c) {
      const float left = std::max(static_cast<float>(c), x0);
      const float right = std::min(static_cast<float>(c) + 1.0f, x1);
      const float share = right - left;
      if (share <= 0.0f) continue;
      const float y_left = ya + (yb - ya) * (left - x0) / dx;
      const float y_right = ya + (yb - ya) * (right - x0) / dx;
      const float top = std::min(y_left, y_right) - half;
      const float bottom = std::max(y_left, y_right) + half;
      // Clamped before the cast, since half the line's width can push an end above row 0 or below
      // the plot.
      const auto r0 = static_cast<std::size_t>(std::clamp(std::floor(top), 0.0f, fh));
      const auto r1 = static_cast<std::size_t>(std::clamp(std::ceil(bottom), 0.0f, fh));
      for (std::size_t r = r0; r < r1; ++r) {
        const float rows =
            std::min(static_cast<float>(r) + 1.0f, bottom) - std::max(static_cast<float>(r), top);
        if (rows <= 0.0f) continue;
        float& k = cover[r * w + c];
        // Covered rows times covered width: a segment filling a row over half a column adds 0.5,
        // and its neighbour can add the other half.
        k += rows * share;
        // The last segment to touch a pixel decides its colour.
        line_index[r * w + c] = static_cast<std::uint32_t>(i);
      }
    }
  }
  for (std::size_t p = 0; p < w * h; ++p) {
    if (cover[p] <= 0.0f) continue;
    const std::size_t i = line_index[p];
    const SegmentColour colour = spectrum_segment_colour(spectrum[i], spectrum[i + 1]);
    pixels[p] = over(colour, std::min(cover[p], 1.0f), pixels[p]);
  }
}

float waterfall_height(float available_height) {
  return std::max(available_height - 30.0f, 150.0f);
}

float readout_text_x(float left, float width, float marker, float text_width) {
  const float x = left + width * marker;
  // The 6-point gap is kept on either side. In a plot 400 wide starting at 0, a marker at 0.5 puts
  // the text at 206; at 0.9, a text 80 wide starts at 360 - 6 - 80 = 274.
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
