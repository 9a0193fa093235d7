// Geometry and frequency arithmetic of the spectrum and waterfall window,
// kept free of drawing so that every mapping is checked by value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The grid on which pointed and clicked frequencies land: 100 Hz shown with
// four decimals of MHz for spans up to 50 kHz, 1 kHz with three above.
struct FrequencyGrid {
  std::uint64_t step_hz = 100;
  int decimals = 4;
  friend bool operator==(const FrequencyGrid&, const FrequencyGrid&) = default;
};
FrequencyGrid scope_grid(std::uint32_t span_hz);

// The spans offered by the span box (total span in Hz) and their entry texts.
struct SpanChoice {
  std::uint32_t span_hz;
  std::string_view text;
};
inline constexpr std::array<SpanChoice, 8> kSpanChoices = {{
    {5'000, "±2.5 kHz"},
    {10'000, "±5.0 kHz"},
    {20'000, "±10 kHz"},
    {50'000, "±25 kHz"},
    {100'000, "±50 kHz"},
    {200'000, "±100 kHz"},
    {500'000, "±250 kHz"},
    {1'000'000, "±500 kHz"},
}};

// Closed text of the span box: the entry text of a listed span, otherwise the
// half span in kHz in its shortest decimal form ("±12.5 kHz").
std::string span_box_text(std::uint32_t span_hz);

// Pointer x over a plot as a fraction of its width, clamped to 0..1 (0 for a
// plot without width).
float plot_fraction(float x, float left, float width);

// The frequency under fraction `fraction` of the plot, on the grid of the span,
// in Hz: round((centre + (fraction - 0.5) * span) / q) * q, halves away from
// zero, saturated to the signed 64-bit range (a non-number gives 0). The
// result may be negative at the bottom of the range; App::set_frequency clamps.
std::int64_t scope_frequency_at(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction);
// The same value in MHz, as the readout shows it.
double scope_readout_mhz(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction);
// "14.0740 MHz" (decimals of the grid).
std::string scope_readout_text(std::uint64_t centre_hz, std::uint32_t span_hz, float fraction);

// The status line under the spectrum: "{history} - {cursor} : {readout} ({click})"
// while a pointer position is known, "{history} - {click}" otherwise.
std::string scope_status_text(std::string_view history, std::string_view cursor,
                              std::string_view click, const std::string* readout);

// Header frequency text: "14.074.000 MHz".
std::string scope_header_text(std::uint64_t hz);

// Height of a spectrum point of level `level` above the plot's bottom, for a
// plot `height` points high: levels at or above 160 reach the top.
float spectrum_level_height(std::uint8_t level, float height);

// Colour of the spectrum segment between two neighbouring levels: yellow-green
// at low levels through yellow to red at the top.
struct SegmentColour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const SegmentColour&, const SegmentColour&) = default;
};
SegmentColour spectrum_segment_colour(std::uint8_t left, std::uint8_t right);

// The spectrum's shaded area and line painted into a `width` x `height` pixel
// image (IM_COL32 values, row 0 at the top, transparent where nothing is
// drawn), the plot's own rectangle: point i at x = i * width / n, at
// spectrum_level_height above the bottom; under the line a wash of the
// segment's colour from alpha 40 at the line to 0 at the bottom; over it the
// line itself, `line_width` pixels thick, in the segment's colour. Painted
// once per sweep, the plot then costs one image instead of a few thousand
// triangles a frame. Fewer than two points give a transparent image.
void paint_spectrum_image(const std::vector<std::uint8_t>& spectrum, int width, int height,
                          float line_width, std::vector<std::uint32_t>& pixels);

// Height of the waterfall image for the height left under the status line:
// 30 points less, at least 150.
float waterfall_height(float available_height);

// x of the readout text's left edge: right of the marker while the marker is
// in the left three quarters, left of it beyond.
float readout_text_x(float left, float width, float marker, float text_width);

// Translation key of a palette name; values above 6 name the grey scale.
std::string_view palette_key(std::uint8_t palette);
inline constexpr std::uint8_t kPaletteCount = 7;

}  // namespace corvane
