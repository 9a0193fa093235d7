// The radio's meter readings turned into what the meters show: the value texts
// beside each meter's name, the number of lit bar segments, the segment
// colours and places, and the S-meter's value colour. A reading is the raw
// byte 0..255 the radio reports for that meter.
#pragma once

#include <cstdint>
#include <string>

#include "gui/view_layout/gui.h"
#include "gui/view_layout/themes.h"

namespace corvane {

// Every bar has this many segments, 1 point apart.
inline constexpr int kMeterSegments = 60;
inline constexpr float kMeterBarHeight = 14.0f;

// Value texts. S-units are 13 steps each up to S9 (119); above 120 every two
// steps are one dB over S9.
std::string s_meter_text(std::uint8_t reading);
// 0 reads 1.0; 120 is 3.0; anything above is off the scale.
std::string swr_text(std::uint8_t reading);
// Percent of the 120 full-scale reading, at most 100%.
std::string alc_text(std::uint8_t reading);
// Compression in dB, 210 being 25.5 dB, shown at most 25dB.
std::string comp_text(std::uint8_t reading);
// Output power in watts, 213 being 100 W, at most 100W.
std::string power_text(std::uint8_t reading);

using MeterTextFn = std::string (*)(std::uint8_t reading);

// Segments lit for `reading` on a bar that is full at `full_scale`: the
// fraction of the scale (0..1) times 60, halves rounded away from zero.
int lit_segments(std::uint8_t reading, float full_scale);

// Lit and unlit colour of segment `index` (0 at the left): green up to 35,
// yellow up to 49, red above.
Rgba segment_colour(int index, bool lit);

// Rectangle of segment `index` in the bar rectangle `bar`: 1 point in from the
// left edge, 2 points in from the top and bottom, segments
// (width - 2 - 59) / 60 wide with 1 point gaps. No minimum width: a bar
// narrower than 61 points gives segments of no positive width.
Rect segment_rect(const Rect& bar, int index);

// Value colour of the S-meter: green at 0, yellow at half of 241, red at full
// scale and above.
Rgba s_meter_colour(std::uint8_t reading);

}  // namespace corvane
