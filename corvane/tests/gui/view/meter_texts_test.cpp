// The meter value texts, segment counts and places, and the S-meter colour,
// for readings across each scale and at its edges.
#include "gui/view/meter_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// Checks the meter functions against tables of raw readings from 0 to 255 and the exact result
// expected for each. Text cases go through expect_texts, which takes the function to check as an
// argument; the bar tests loop over local tables or compare rectangles. Many rows sit in pairs on
// either side of a point where the result changes.
struct TextCase {
  std::uint8_t reading;
  const char* text;
};

void expect_texts(MeterTextFn fn, std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) {
    // The cast prints the reading as a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(fn(c.reading), c.text) << "reading " << int(c.reading);
  }
}

TEST(MeterTexts, SMeter) {
  // The rows fit one S unit per 13 counts (117 is 9 x 13) and, from 120 up, one dB per two counts
  // with the half dropped: 255 is 135 above, 67.5, shown as 67.
  expect_texts(&s_meter_text, {{0, "S0"},
                               {12, "S0"},
                               {13, "S1"},
                               {25, "S1"},
                               {26, "S2"},
                               {117, "S9"},
                               {119, "S9"},
                               {120, "S9 +0dB"},
                               {121, "S9 +0dB"},
                               {122, "S9 +1dB"},
                               {241, "S9 +60dB"},
                               {255, "S9 +67dB"}});
}

TEST(MeterTexts, Swr) {
  // The rows fit 1 + reading / 60 to one decimal, so 119 gives 2.98 and already reads 3.0. Past
  // 120 the text no longer follows the reading.
  expect_texts(&swr_text, {{0, "1.0"},
                           {1, "1.0"},
                           {30, "1.5"},
                           {60, "2.0"},
                           {90, "2.5"},
                           {119, "3.0"},
                           {120, "3.0"},
                           {121, ">3.0"},
                           {255, ">3.0"}});
}

TEST(MeterTexts, Alc) {
  // A reading of 3 is exactly 2.5 %: halves round away from zero.
  expect_texts(&alc_text, {{0, "0%"},
                           {1, "1%"},
                           {3, "3%"},
                           {60, "50%"},
                           {119, "99%"},
                           {120, "100%"},
                           {200, "100%"},
                           {255, "100%"}});
}

TEST(MeterTexts, Compression) {
  expect_texts(&comp_text, {{0, "0dB"},
                            {4, "0dB"},
                            {5, "1dB"},
                            {105, "13dB"},
                            {201, "24dB"},
                            {210, "25dB"},  // 25.5 would round to 26
                            {255, "25dB"}});
}

TEST(MeterTexts, Power) {
  // One count is just under half a watt: 1 rounds down to 0W, 2 rounds up to 1W. Readings above
  // the top stay at 100W.
  expect_texts(
      &power_text,
      {{0, "0W"}, {1, "0W"}, {2, "1W"}, {106, "50W"}, {212, "100W"}, {213, "100W"}, {255, "100W"}});
}

TEST(MeterBarScale, LitSegments) {
  struct Case {
    std::uint8_t reading;
    float full_scale;
    int lit;
  };
  // The count is the reading's share of full scale times 60, held at 60: 255 of 213 would give 72.
  // With a full scale of 0, a zero reading must light nothing and any other reading the whole bar.
  const Case cases[] = {
      {0, 241.0f, 0},    {120, 241.0f, 30},                                    // round(29.88)
      {241, 241.0f, 60}, {255, 241.0f, 60}, {90, 120.0f, 45}, {1, 120.0f, 1},  // 0.5 rounds up
      {2, 241.0f, 0},    {255, 213.0f, 60}, {0, 0.0f, 0},     {10, 0.0f, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lit_segments(c.reading, c.full_scale), c.lit)
        << int(c.reading) << " of " << c.full_scale;
  }
}

TEST(MeterBarScale, SegmentColoursByZone) {
  struct Case {
    int index;
    bool lit;
    Rgba colour;
  };
  // Indices 35/36 and 49/50 are the zone borders. Unlit segments keep a dark shade of their own
  // zone's colour.
  const Case cases[] = {
      {0, true, {0, 230, 118, 255}},  {35, true, {0, 230, 118, 255}},
      {35, false, {10, 45, 25, 255}}, {36, true, {255, 215, 0, 255}},
      {49, false, {55, 45, 10, 255}}, {50, true, {255, 40, 40, 255}},
      {59, false, {55, 15, 15, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segment_colour(c.index, c.lit), c.colour) << c.index << " lit " << c.lit;
  }
}

TEST(MeterBarScale, SegmentsFillTheBarWithOnePointGaps) {
  // Sixty segments need 61 gaps, one before each and one after the last: (241 - 61) / 60 = 3.
  // Segments therefore start 4 apart, and the last runs from 247 to 250.
  const Rect bar{{10.0f, 20.0f}, {251.0f, 34.0f}};  // 241 wide: segments of 3
  const Rect first = segment_rect(bar, 0);
  EXPECT_FLOAT_EQ(first.min.x, 11.0f);
  EXPECT_FLOAT_EQ(first.max.x, 14.0f);
  EXPECT_FLOAT_EQ(first.min.y, 22.0f);
  EXPECT_FLOAT_EQ(first.max.y, 32.0f);
  EXPECT_FLOAT_EQ(segment_rect(bar, 1).min.x, 15.0f);
  // The last one ends 1 point inside the right edge.
  EXPECT_FLOAT_EQ(segment_rect(bar, 59).max.x, 250.0f);

  // Below 61 points the segments have no positive width.
  const Rect narrow{{0.0f, 0.0f}, {50.0f, 14.0f}};
  const Rect s = segment_rect(narrow, 3);
  EXPECT_LE(s.max.x - s.min.x, 0.0f);
}

TEST(MeterBarScale, SMeterColourRunsGreenYellowRed) {
  struct Case {
    std::uint8_t reading;
    Rgba colour;
  };
  // Two blends meet at half of 241. For 181, the share 0.751 lies 0.502 into the second half, so
  // green falls from 215 to 107 and blue rises from 0 to 20. Readings above 241 keep the end
  // colour.
  const Case cases[] = {
      {0, {0, 230, 118, 255}},    {60, {126, 222, 59, 255}},  // a = 0.498: channels truncated
      {121, {255, 214, 0, 255}},                              // just past half scale
      {181, {255, 107, 20, 255}}, {241, {255, 0, 40, 255}},  {255, {255, 0, 40, 255}},
  };
  for (const Case& c : cases) {
    const Rgba got = s_meter_colour(c.reading);
    EXPECT_EQ(got, c.colour) << int(c.reading) << ": " << int(got.r) << "," << int(got.g) << ","
                             << int(got.b);
  }
}

}  // namespace
}  // namespace corvane
