// Body of the bands, memories and EiBi window: the tab area, then the stations
// the operator is likely to hear on the VFO frequency (memories within 2 kHz
// and EiBi schedule rows within 2 kHz, each EiBi row marked while its schedule
// says it is on the air at this UTC minute). A click on a row tunes to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "database/memory_queries.h"
#include "gui/view_layout/gui.h"
#include "gui/view_layout/text_draw.h"

namespace corvane {

class App;

// Hour and minute of the UTC day.
struct UtcTime {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  // 14:05 gives 1405, the form of the schedule's times.
  std::uint32_t hhmm() const { return hour * 100 + minute; }
  friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

// The UTC time of day of a system-clock reading (00:00 before 1970).
UtcTime utc_time_of(std::chrono::system_clock::time_point t);

// Whether a schedule time "HHMM-HHMM" covers `now` (HHMM). Both ends count; an
// end before the start passes midnight. A text that does not split into
// exactly two pieces at "-" is never on the air; a piece that is not a plain
// unsigned number (optional "+", digits only) reads as 0.
bool is_on_air(std::string_view time, std::uint32_t now);

// Memories within 2 000 Hz of the VFO, in list order.
inline constexpr std::uint64_t kProbableWindowHz = 2'000;
std::vector<MemoryEntry> near_memories(const std::vector<MemoryEntry>& memories,
                                       std::uint64_t vfo_hz);

// The heading "{} (UTC {:02}:{:02})".
std::string probable_heading(std::string_view label, UtcTime now);

// Draws the body `width` points wide at the cursor, both boxes in `style`,
// with the time of day `now`.
void probable_stations_view(App& app, GuiContext& gui, const BoxStyle& style, float width,
                            UtcTime now);
// The same at the current UTC time.
void probable_stations_view(App& app, GuiContext& gui, const BoxStyle& style, float width);

}  // namespace corvane
