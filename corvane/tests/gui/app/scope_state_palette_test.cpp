/*
 * Checks the colour ScopeState gives a waterfall byte under a given palette, threshold and
 * contrast. Each table row is one case: the test copies its settings into a fresh ScopeState, asks
 * for the pixel of one amplitude, splits it into red, green and blue and compares. No state passes
 * from one case to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "gui/app/scope_state.h"

namespace corvane {
namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Red sits in the lowest byte, then green, then blue, with opacity on top, so 0xFF200000 comes out
// as {0, 0, 32}. The opacity check is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
Rgb rgb_of(WaterfallPixel p) {
  EXPECT_EQ(p >> 24, 0xFFu) << "every colour is opaque";
  return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
          static_cast<int>((p >> 16) & 0xFF)};
}

// Rows are filled by position, so the field order matters: in 0, 25, 1, 41 the threshold is 25 and
// the byte 41.
struct ColourCase {
  const char* what;
  std::uint8_t palette;
  float offset;
  float gain;
  std::uint8_t amplitude;
  Rgb expected;
};

class WaterfallColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(WaterfallColour, GivesThePaletteColourOfTheLevel) {
  const ColourCase& c = GetParam();
  ScopeState s;
  s.palette = c.palette;
  s.offset = c.offset;
  s.gain = c.gain;
  // With threshold 150 and contrast 0.5, byte 255 gives 105 / 160 * 0.5 = 0.328; times 255 that is
  // 83.67, cut to 83.
  EXPECT_EQ(rgb_of(s.waterfall_colour(c.amplitude)), c.expected) << c.what;
}

// Levels with the default threshold 25 and contrast 1: byte v gives (v - 25) / 160.
INSTANTIATE_TEST_SUITE_P(
    Palettes, WaterfallColour,
    ::testing::Values(
        ColourCase{"rainbow at the threshold is black", 0, 25, 1, 25, {0, 0, 0}},
        ColourCase{"rainbow below the threshold clamps to black", 0, 25, 1, 3, {0, 0, 0}},
        ColourCase{"rainbow first segment", 0, 25, 1, 41, {0, 0, 32}},
        ColourCase{"rainbow level 0.2 falls into the segment above", 0, 25, 1, 57, {0, 0, 64}},
        ColourCase{"rainbow level 0.5 starts the third segment", 0, 25, 1, 105, {0, 200, 164}},
        ColourCase{"rainbow full scale is red", 0, 25, 1, 185, {255, 0, 0}},
        ColourCase{"rainbow saturates above full scale", 0, 25, 1, 255, {255, 0, 0}},
        ColourCase{"viridis first stop", 1, 25, 1, 25, {68, 1, 84}},
        ColourCase{"viridis second stop", 1, 25, 1, 65, {59, 82, 139}},
        ColourCase{"ice midway", 2, 25, 1, 105, {45, 120, 152}},
        ColourCase{"ice black level keeps its blue floor", 2, 25, 1, 0, {0, 0, 50}},
        ColourCase{"magma at 0.6 is the end of the segment below", 3, 25, 1, 121, {148, 41, 112}},
        ColourCase{"magma at 0.8", 3, 25, 1, 153, {221, 85, 70}},
        ColourCase{"magma midway in a segment", 3, 25, 1, 41, {14, 8, 36}},
        ColourCase{"inferno first stop", 4, 25, 1, 25, {0, 0, 4}},
        ColourCase{"plasma first stop", 5, 25, 1, 25, {13, 8, 135}},
        ColourCase{"grayscale midway truncates", 6, 25, 1, 105, {127, 127, 127}},
        ColourCase{"palette 9 colours as grayscale", 9, 25, 1, 105, {127, 127, 127}},
        ColourCase{"threshold 150 contrast 0.5 blacks out up to 150", 6, 150, 0.5f, 150, {0, 0, 0}},
        ColourCase{"threshold 150 contrast 0.5 at full byte", 6, 150, 0.5f, 255, {83, 83, 83}},
        ColourCase{"a NaN threshold colours as black",
                   6,
                   std::numeric_limits<float>::quiet_NaN(),
                   1,
                   200,
                   {0, 0, 0}}));

}  // namespace
}  // namespace corvane
