// The spectrum window's arithmetic: where the pointer and a click land on the
// frequency grid of each span, the texts it shows, and the plot geometry.
#include "gui/scope/scope_window_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// A grid pairs the step in hertz with the decimals shown in megahertz, so that the last digit
// matches the step: 100 Hz is 0.0001 MHz, four decimals. The boundary of 50,000 belongs to the
// finer grid.
TEST(ScopeGrid, HundredHertzUpTo50kHzThenOneKilohertz) {
  EXPECT_EQ(scope_grid(5'000), (FrequencyGrid{100, 4}));
  EXPECT_EQ(scope_grid(50'000), (FrequencyGrid{100, 4}));
  EXPECT_EQ(scope_grid(50'001), (FrequencyGrid{1'000, 3}));
  EXPECT_EQ(scope_grid(1'000'000), (FrequencyGrid{1'000, 3}));
}

// One pointer position and its expected results. The fraction runs from 0 at the left edge to 1 at
// the right; the frequency is signed because the left edge can fall below zero.
struct PointCase {
  const char* what;
  std::uint64_t centre;
  std::uint32_t span;
  float fraction;
  std::int64_t hz;
  const char* readout;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PointCase. Failures then name the case instead of dumping its bytes.
void PrintTo(const PointCase& c, std::ostream* os) { *os << c.what; }

class FrequencyUnderPointer : public ::testing::TestWithParam<PointCase> {};

TEST_P(FrequencyUnderPointer, LandsOnTheGridOfTheSpan) {
  const PointCase& c = GetParam();
  EXPECT_EQ(scope_frequency_at(c.centre, c.span, c.fraction), c.hz) << c.what;
  // The text is checked with the same inputs as the number, so the two cannot drift apart on
  // rounding.
  EXPECT_EQ(scope_readout_text(c.centre, c.span, c.fraction), c.readout) << c.what;
}

// At a fraction of 0.1 the VHF case gives 144,300,000 - 50,000 + 10,000 = 144,260,000; rounding to
// the grid absorbs the inexact float. The 1 MHz case at the bottom gives 30,000 - 500,000 =
// -470,000, which is not clamped here because the readout describes the position and not a tunable
// frequency.
INSTANTIATE_TEST_SUITE_P(
    Spans, FrequencyUnderPointer,
    ::testing::Values(
        PointCase{"centre, 50 kHz", 14'074'000, 50'000, 0.5f, 14'074'000, "14.0740 MHz"},
        PointCase{"centre, 100 kHz: 1 kHz grid", 14'074'000, 100'000, 0.5f, 14'074'000,
                  "14.074 MHz"},
        PointCase{"left edge, 50 kHz", 14'074'000, 50'000, 0.0f, 14'049'000, "14.0490 MHz"},
        PointCase{"left edge off the grid rounds half up", 14'074'050, 50'000, 0.0f, 14'049'100,
                  "14.0491 MHz"},
        PointCase{"centre off the grid, 1 kHz", 14'074'500, 200'000, 0.5f, 14'075'000,
                  "14.075 MHz"},
        PointCase{"right edge, 5 kHz", 7'100'000, 5'000, 1.0f, 7'102'500, "7.1025 MHz"},
        PointCase{"quarter, 10 kHz", 7'100'000, 10'000, 0.25f, 7'097'500, "7.0975 MHz"},
        PointCase{"three quarters, 20 kHz", 3'650'000, 20'000, 0.75f, 3'655'000, "3.6550 MHz"},
        PointCase{"right edge, 500 kHz", 14'000'000, 500'000, 1.0f, 14'250'000, "14.250 MHz"},
        PointCase{"left edge, 1 MHz at the bottom goes negative", 30'000, 1'000'000, 0.0f, -470'000,
                  "-0.470 MHz"},
        PointCase{"VHF, 100 kHz", 144'300'000, 100'000, 0.1f, 144'260'000, "144.260 MHz"}));

TEST(FrequencyUnderPointer, NonNumbersAndHugeValuesSaturate) {
  // Converting a NaN or an out-of-range floating value to an integer is undefined in C++, so both
  // must be caught before the cast: NaN becomes 0 and too large a value becomes the largest
  // integer.
  EXPECT_EQ(scope_frequency_at(14'074'000, 50'000, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(scope_frequency_at(std::numeric_limits<std::uint64_t>::max(), 1'000'000, 1.0f),
            std::numeric_limits<std::int64_t>::max());
}

TEST(PlotFraction, ClampsToThePlot) {
  struct Case {
    float x, left, width, expected;
  };
  // An x of 200 in a plot starting at 100 and 400 wide gives (200 - 100) / 400 = 0.25. A plot
  // without width yields 0 instead of a division by zero.
  const Case cases[] = {{100, 100, 400, 0.0f}, {300, 100, 400, 0.5f}, {500, 100, 400, 1.0f},
                        {50, 100, 400, 0.0f},  {900, 100, 400, 1.0f}, {200, 100, 400, 0.25f},
                        {200, 100, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(plot_fraction(c.x, c.left, c.width), c.expected) << c.x << " " << c.width;
  }
}

TEST(SpanBoxText, ListTextsThenTheHalfSpanInKilohertz) {
  struct Case {
    std::uint32_t span;
    const char* text;
  };
  // The fixed list shows where the formats differ: 10,000 reads 5.0 with a decimal, whereas
  // 14,000, which is not a listed span, is computed and reads plain 7.
  const Case cases[] = {
      {5'000, "±2.5 kHz"},   {10'000, "±5.0 kHz"},  {20'000, "±10 kHz"},   {50'000, "±25 kHz"},
      {100'000, "±50 kHz"},  {200'000, "±100 kHz"}, {500'000, "±250 kHz"}, {1'000'000, "±500 kHz"},
      {25'000, "±12.5 kHz"}, {14'000, "±7 kHz"},    {0, "±0 kHz"}};
  for (const Case& c : cases) EXPECT_EQ(span_box_text(c.span), c.text) << c.span;
}

TEST(ScopeTexts, HeaderAndStatusLine) {
  // The frequency in hertz is grouped in threes from the right, so values from 1 GHz up gain a
  // fourth group.
  EXPECT_EQ(scope_header_text(14'074'000), "14.074.000 MHz");
  EXPECT_EQ(scope_header_text(1'296'000'000), "1.296.000.000 MHz");
  // A null readout means there is no cursor position to show, and the text falls back to the hint
  // alone.
  EXPECT_EQ(scope_status_text("Historique", "Curseur", "clic", nullptr), "Historique - clic");
  const std::string readout = "14.0740 MHz";
  EXPECT_EQ(scope_status_text("Historique", "Curseur", "clic", &readout),
            "Historique - Curseur : 14.0740 MHz (clic)");
}

TEST(SpectrumGeometry, LevelsAbove160ReachTheTop) {
  EXPECT_FLOAT_EQ(spectrum_level_height(0, 80), 0.0f);
  // Height is level / 160 of the plot: 80 / 160 * 80 = 40. Level 255 would come to 127.5 and is
  // cut to 80.
  EXPECT_FLOAT_EQ(spectrum_level_height(80, 80), 40.0f);
  EXPECT_FLOAT_EQ(spectrum_level_height(160, 80), 80.0f);
  EXPECT_FLOAT_EQ(spectrum_level_height(255, 80), 80.0f);
}

TEST(SpectrumGeometry, SegmentColourFollowsTheMeanLevel) {
  struct Case {
    std::uint8_t a, b;
    SegmentColour expected;
  };
  // The colour position is t = (mean / 160 - 0.15) / 0.5, clamped to 0 and 1. Level 44 gives
  // 0.275, so t = 0.25, halfway from the floor colour to the middle one. A mean of 103 gives t =
  // 0.9875 and a green of 35, where rounding up to 104 would give 30.
  const Case cases[] = {
      {0, 0, {0, 220, 80}},      // below 0.15 of full scale: the floor colour
      {24, 24, {0, 220, 80}},    // 0.15 exactly
      {255, 255, {255, 30, 0}},  // clamped at the top
      {160, 160, {255, 30, 0}},  // full scale
      {44, 44, {127, 227, 39}},  // t = 0.25
      {64, 64, {255, 234, 0}},   // t = 0.5: the second half starts
      {104, 104, {255, 30, 0}},  // t = 1
      {103, 104, {255, 35, 0}},  // the mean is truncated: (103 + 104) / 2 = 103
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spectrum_segment_colour(c.a, c.b), c.expected) << int(c.a) << " " << int(c.b);
  }
}

namespace {

struct Pixel {
  int r, g, b, a;
};

// Red is in the lowest byte and alpha in the highest. Rows are stored one after another, so x =
// 45, y = 20 at width 100 is element 2045. The position is not checked and must lie within the
// image.
Pixel pixel_of(const std::vector<std::uint32_t>& pixels, int width, int x, int y) {
  const std::uint32_t v = pixels[static_cast<std::size_t>(y * width + x)];
  return {static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff),
          static_cast<int>((v >> 16) & 0xff), static_cast<int>(v >> 24)};
}

}  // namespace

// A flat spectrum at half scale in a 100 x 40 image: 10 points, one every 10
// pixels, the line on row 20, the last point at x = 90.
TEST(SpectrumImage, LineOverAWashFadingToTheBottom) {
  const std::vector<std::uint8_t> flat(10, 80);
  std::vector<std::uint32_t> pixels;
  paint_spectrum_image(flat, 100, 40, 1.5f, pixels);
  // An assertion that stops the test, because the pixel lookups below index the buffer unchecked.
  ASSERT_EQ(pixels.size(), 100u * 40u);
  const SegmentColour colour = spectrum_segment_colour(80, 80);

  // The line: opaque in the segment's colour where it runs, nothing above it.
  for (int x : {0, 5, 45, 89}) {
    // The sampled columns end at 89, just before the last point at 90, so each one lies on the
    // drawn line.
    const Pixel on = pixel_of(pixels, 100, x, 20);
    EXPECT_GE(on.a, 200) << x;
    EXPECT_NEAR(on.r, colour.r, 3) << x;
    EXPECT_NEAR(on.g, colour.g, 3) << x;
    EXPECT_EQ(pixel_of(pixels, 100, x, 17).a, 0) << x;
    EXPECT_EQ(pixel_of(pixels, 100, x, 5).a, 0) << x;
  }
  // The wash: alpha 40 under the line down to nearly 0 at the bottom.
  const int near_line = pixel_of(pixels, 100, 45, 23).a;
  const int middle = pixel_of(pixels, 100, 45, 30).a;
  const int bottom = pixel_of(pixels, 100, 45, 39).a;
  // The comparisons are chained, 40 >= near_line > middle > bottom, so a wash of constant strength
  // would fail.
  EXPECT_LE(near_line, 40);
  EXPECT_GT(near_line, middle);
  EXPECT_GT(middle, bottom);
  EXPECT_LE(bottom, 2);
  // The green value is the full one halfway down, so the fade is carried by alpha alone and the
  // colour is not darkened with it.
  EXPECT_EQ(pixel_of(pixels, 100, 45, 30).g, colour.g);
  // Right of the last point nothing is drawn.
  for (int y = 0; y < 40; ++y) EXPECT_EQ(pixel_of(pixels, 100, 95, y).a, 0) << y;
}

TEST(SpectrumImage, ASlopeIsDrawnWithoutGapsAndNothingForTooFewPoints) {
  // From the bottom to the top within one segment: every row of the slope is lit.
  const std::vector<std::uint8_t> rise = {0, 160, 160};
  std::vector<std::uint32_t> pixels;
  // Three points across 30 pixels lie 10 apart, so the first segment climbs 40 rows in 10 columns.
  // Lighting one pixel per column would leave about three rows out of four dark.
  paint_spectrum_image(rise, 30, 40, 1.5f, pixels);
  for (int y = 1; y < 39; ++y) {
    int lit = 0;
    for (int x = 0; x < 12; ++x) lit = std::max(lit, pixel_of(pixels, 30, x, y).a);
    // The wash reaches an alpha of 40 at most, so a threshold of 60 can be met only by the line
    // itself.
    EXPECT_GE(lit, 60) << "row " << y;
  }
  for (const auto& few : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{100}}) {
    // The buffer still holds the previous image, so the size of 8 * 4 = 32 and the zeros show that
    // it is resized and cleared even when there is nothing to draw.
    paint_spectrum_image(few, 8, 4, 1.5f, pixels);
    ASSERT_EQ(pixels.size(), 32u);
    for (std::uint32_t p : pixels) EXPECT_EQ(p, 0u);
  }
  // With no width the buffer is emptied, not left with the 32 pixels of the call before.
  paint_spectrum_image(rise, 0, 10, 1.5f, pixels);
  EXPECT_TRUE(pixels.empty());
}

TEST(WaterfallGeometry, ThirtyPointsBelowAtLeast150High) {
  // The height is the given one less 30, but at least 150: 400 gives 370, 180 meets the minimum
  // exactly, and 100 or a negative height is raised to it.
  EXPECT_FLOAT_EQ(waterfall_height(400), 370.0f);
  EXPECT_FLOAT_EQ(waterfall_height(180), 150.0f);
  EXPECT_FLOAT_EQ(waterfall_height(100), 150.0f);
  EXPECT_FLOAT_EQ(waterfall_height(-20), 150.0f);
}

TEST(ReadoutPlacement, RightOfTheMarkerUpToThreeQuarters) {
  // The marker is at 100 + 400 * 0.5 = 300 and the text starts 6 to its right. Beyond three
  // quarters it moves to the left by its own width of 80 plus the same gap, so at 0.8 it starts at
  // 420 - 6 - 80 = 334.
  EXPECT_FLOAT_EQ(readout_text_x(100, 400, 0.5f, 80), 306.0f);
  EXPECT_FLOAT_EQ(readout_text_x(100, 400, 0.75f, 80), 406.0f);
  EXPECT_FLOAT_EQ(readout_text_x(100, 400, 0.8f, 80), 100 + 320 - 6 - 80);
}

TEST(PaletteNames, KeysInPaletteOrderAndGreyAbove) {
  const char* keys[] = {"palette_rainbow", "palette_viridis", "palette_ice",      "palette_magma",
                        "palette_inferno", "palette_plasma",  "palette_grayscale"};
  // The loop runs to kPaletteCount, so a new palette needs its key added to the array above, at
  // the position of its number.
  for (std::uint8_t i = 0; i < kPaletteCount; ++i) EXPECT_EQ(palette_key(i), keys[i]);
  EXPECT_EQ(palette_key(9), "palette_grayscale");
  EXPECT_EQ(palette_key(255), "palette_grayscale");
}

}  // namespace
}  // namespace corvane
