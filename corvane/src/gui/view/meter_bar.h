// The LED-style bar meter of the reception window: a title row with the
// meter's name at the left and its value text at the right end, then a bar of
// 60 segments lit in proportion to the reading.
#pragma once

#include <cstdint>
#include <string_view>

#include "gui/view/meter_texts.h"
#include "gui/view_layout/themes.h"

namespace corvane {

// The row above the bar, `width` points wide: the name (strong, 11 points,
// light grey), and the value text of `reading` in `value_colour` at the right
// end of the row, whatever the length of the name.
void meter_title_row(float width, std::string_view name, std::uint8_t reading, Rgba value_colour,
                     MeterTextFn value_text);

// One meter at the cursor, `width` points wide: title row, 2 points, then the
// 14-point bar, full at `full_scale`. Draws even when too narrow for its
// segments.
void bargraph_meter(float width, std::string_view name, std::uint8_t reading, Rgba value_colour,
                    float full_scale, MeterTextFn value_text);

}  // namespace corvane
