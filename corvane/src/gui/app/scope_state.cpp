/*
 * Turns rows of signal amplitudes into the pixels of a waterfall image. Resizing clamps the
 * dimensions and reallocates the pixel and spectrum buffers together, which blanks them but leaves
 * the history alone. A rebuild repaints the whole image from that history, passing each amplitude
 * through the offset, the gain and the chosen palette. Both operations set the dirty flag, so a
 * change of palette, gain or offset reaches the stored pixels only through a rebuild.
 */
#include "gui/app/scope_state.h"

#include <algorithm>
#include <array>

#include "support/text.h"

namespace corvane {

namespace {

struct Rgb {
  float r, g, b;
};

std::uint8_t channel(float value) { return saturate_cast<std::uint8_t>(value); }

WaterfallPixel pixel_of(const Rgb& c) {
  return make_pixel(channel(c.r), channel(c.g), channel(c.b));
}

// Colour ramps with equally spaced stops; the segment starting at stop k covers
// [k / K, (k + 1) / K) with the stop positions compared as f32 constants.
template <std::size_t N>
Rgb ramp(const std::array<Rgb, N>& stops, float b) {
  constexpr std::size_t kSegments = N - 1;
  const float scale = static_cast<float>(kSegments);
  // Defaults to the last segment, so b = 1 gets t = 1 there and lands on the final stop. With
  // Viridis (4 segments), b = 0.6 is first below 0.75, so k = 2, start = 0.5, t = 0.4 and red is
  // 33 + 61 * 0.4 = 57.4.
  std::size_t k = kSegments - 1;
  for (std::size_t i = 0; i + 1 < kSegments; ++i) {
    if (b < static_cast<float>(i + 1) / scale) {
      k = i;
      break;
    }
  }
  const float start = static_cast<float>(k) / scale;
  const float t = (b - start) * scale;
  const Rgb& c0 = stops[k];
  const Rgb& c1 = stops[k + 1];
  return {c0.r + (c1.r - c0.r) * t, c0.g + (c1.g - c0.g) * t, c0.b + (c1.b - c0.b) * t};
}

constexpr std::array<Rgb, 5> kViridis = {Rgb{68, 1, 84}, Rgb{59, 82, 139}, Rgb{33, 145, 140},
                                         Rgb{94, 201, 98}, Rgb{253, 231, 37}};
constexpr std::array<Rgb, 6> kMagma = {Rgb{0, 0, 4},      Rgb{28, 16, 68},  Rgb{87, 22, 116},
                                       Rgb{148, 41, 112}, Rgb{221, 85, 70}, Rgb{252, 253, 191}};
constexpr std::array<Rgb, 6> kInferno = {Rgb{0, 0, 4},     Rgb{31, 11, 72},  Rgb{87, 16, 110},
                                         Rgb{143, 37, 98}, Rgb{221, 80, 41}, Rgb{252, 255, 164}};
constexpr std::array<Rgb, 6> kPlasma = {Rgb{13, 8, 135},   Rgb{84, 2, 163},   Rgb{141, 12, 163},
                                        Rgb{190, 52, 133}, Rgb{240, 114, 82}, Rgb{240, 249, 33}};

// Black to dark blue, on to green, then yellow, then red. The bands nearly meet: at 0.5 the second
// ends close to (0, 200, 164), where the third starts.
WaterfallPixel rainbow(float b) {
  if (b < 0.2f) return pixel_of({0, 0, (b * 5.0f) * 64.0f});
  if (b < 0.5f) {
    const float t = (b - 0.2f) * 3.33f;
    // The sum is an int, so it is held at 255 before narrowing; otherwise it could wrap to a dark
    // value.
    return make_pixel(0, channel(200.0f * t),
                      std::uint8_t(std::min(255, 64 + channel(100.0f * t))));
  }
  if (b < 0.8f) {
    const float t = (b - 0.5f) * 3.33f;
    return make_pixel(channel(255.0f * t), std::uint8_t(std::min(255, 200 + channel(55.0f * t))),
                      channel(164.0f - 164.0f * t));
  }
  return pixel_of({255.0f, ((b - 0.8f) * -5.0f) * 255.0f + 255.0f, 0});
}

}  // namespace

ScopeState ScopeState::with_size(std::uint64_t width, std::uint64_t rows) {
  ScopeState s;
  s.resize(width, rows);
  return s;
}

void ScopeState::resize(std::uint64_t new_width, std::uint64_t new_rows) {
  // The lower bound of 1 keeps the image from ever being empty.
  width = std::clamp<std::uint64_t>(new_width, 1, kMaxScopeWidth);
  rows = std::clamp<std::uint64_t>(new_rows, 1, kMaxScopeRows);
  pixels.assign(static_cast<std::size_t>(width * rows), kOpaqueBlack);
  spectrum.assign(static_cast<std::size_t>(width), 0);
  dirty = true;
}

bool ScopeState::image_consistent() const {
  return width >= 1 && rows >= 1 && width <= kMaxScopeWidth && rows <= kMaxScopeRows &&
         pixels.size() == width * rows;
}

WaterfallPixel ScopeState::waterfall_colour(std::uint8_t amplitude) const {
  // With offset 20 and gain 1, amplitude 100 gives 80 / 160 = 0.5.
  float b = (static_cast<float>(amplitude) - offset) * gain / 160.0f;
  // Written so that a NaN (from a NaN offset or gain) lands on 0.
  if (!(b > 0.0f)) b = 0.0f;
  if (b > 1.0f) b = 1.0f;
  switch (palette) {
    case static_cast<std::uint8_t>(WaterfallPalette::Rainbow):
      return rainbow(b);
    case static_cast<std::uint8_t>(WaterfallPalette::Viridis):
      return pixel_of(ramp(kViridis, b));
    case static_cast<std::uint8_t>(WaterfallPalette::Ice):
      return pixel_of({180.0f * (b * b), 240.0f * b, 205.0f * b + 50.0f});
    case static_cast<std::uint8_t>(WaterfallPalette::Magma):
      return pixel_of(ramp(kMagma, b));
    case static_cast<std::uint8_t>(WaterfallPalette::Inferno):
      return pixel_of(ramp(kInferno, b));
    case static_cast<std::uint8_t>(WaterfallPalette::Plasma):
      return pixel_of(ramp(kPlasma, b));
    default: {
      const float g = 255.0f * b;
      return pixel_of({g, g, g});
    }
  }
}

void ScopeState::rebuild_waterfall_image() {
  // The arguments are copies of the members, so resize can clamp and overwrite them.
  if (!image_consistent()) resize(width, rows);
  const std::size_t w = static_cast<std::size_t>(width);
  for (std::size_t row = 0; row < rows; ++row) {
    WaterfallPixel* out = pixels.data() + row * w;
    // Rows not yet received, or recorded at another width, are painted black rather than
    // stretched.
    if (row < history.size() && history[row].size() == w) {
      const ScopeRow& src = history[row];
      for (std::size_t i = 0; i < w; ++i) out[i] = waterfall_colour(src[i]);
    } else {
      std::fill(out, out + w, kOpaqueBlack);
    }
  }
  dirty = true;
}

}  // namespace corvane
