/*
 * Draws two boxes, the band tabs above and the list of nearby stations below, and holds the time
 * and frequency tests that list needs. Each frame builds the list anew from App: the memories that
 * pass near_memories, then the rows of stations_near_vfo. A click is noted while the rows are
 * drawn and acted on only after their loop, and a memory recall runs before the station rows are
 * read. One UtcTime serves both the heading and the on-air marks of a frame.
 */
#include "gui/view/probable_stations.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "gui/app/app.h"
#include "gui/view/bands_actions.h"
#include "gui/view/bands_draw.h"
#include "gui/view/bands_tabs.h"
#include "gui/view/eibi_station_row.h"
#include "gui/view/memory_row.h"
#include "gui/view_layout/translations.h"

namespace corvane {

namespace {

constexpr Rgba kHeadingColour{100, 200, 255, 255};
constexpr Rgba kNoStationColour{160, 160, 160, 255};
// Ten rows of 24 points plus their gaps fill this height exactly; an eleventh makes the list
// scroll.
constexpr float kListMaxHeight = 280.0f;
constexpr float kRowGap = 4.0f;

// An unsigned 32-bit number: optional "+", then digits only. Anything else
// (empty, blanks, a lone sign, an overflow) reads as 0.
std::uint32_t schedule_number(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so value is below 2^32 before the next multiplication and the
    // 64-bit sum cannot wrap, however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Whole days fall away in the modulo: 50 700 seconds after midnight give 14:05.
UtcTime utc_time_of(std::chrono::system_clock::time_point t) {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  const std::uint64_t s = since < 0 ? 0 : static_cast<std::uint64_t>(since);
  return UtcTime{static_cast<std::uint32_t>((s / 3600) % 24),
                 static_cast<std::uint32_t>((s / 60) % 60)};
}

bool is_on_air(std::string_view time, std::uint32_t now) {
  const std::size_t dash = time.find('-');
  if (dash == std::string_view::npos) return false;
  if (time.find('-', dash + 1) != std::string_view::npos) return false;
  const std::uint32_t start = schedule_number(time.substr(0, dash));
  const std::uint32_t end = schedule_number(time.substr(dash + 1));
  // For "2200-0200" the end is the smaller number, so 2330 and 0100 are both covered while 1200 is
  // not. Equal ends cover that single minute.
  if (end < start) return now >= start || now <= end;
  return start <= now && now <= end;
}

std::vector<MemoryEntry> near_memories(const std::vector<MemoryEntry>& memories,
                                       std::uint64_t vfo_hz) {
  std::vector<MemoryEntry> out;
  for (const MemoryEntry& m : memories) {
    // A memory exactly 2 000 Hz away is still kept.
    if (frequency_distance(m.frequency, vfo_hz) <= kProbableWindowHz) out.push_back(m);
  }
  return out;
}

std::string probable_heading(std::string_view label, UtcTime now) {
  return fmt::format("{} (UTC {:02}:{:02})", label, now.hour, now.minute);
}

void probable_stations_view(App& app, GuiContext& gui, const BoxStyle& style, float width,
                            UtcTime now) {
  // With item spacing at zero, the distances between items come from the explicit vertical_space
  // calls. The matching pop is at the end of the function, outside both box lambdas.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  const float left = ImGui::GetCursorScreenPos().x;
  ImGui::Dummy(ImVec2(width, 0.0f));

  draw_box(style, width, [&](float inner) { bands_tabs(app, gui, inner); });
  vertical_space(10.0f);
  ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));

  draw_box(style, width, [&](float inner) {
    const std::string heading =
        display_text(probable_heading(tr(app.language_config, "lbl_probable_stations"), now));
    TextLook heading_look;
    heading_look.wrap_width = inner;
    draw_text(heading, FontKind::Proportional, ImGui::GetFontSize(),
              legible_on(kHeadingColour, style.fill), heading_look);
    vertical_space(6.0f);

    // A filtered copy, so a recall further down cannot change the rows being drawn.
    const std::vector<MemoryEntry> memories = near_memories(app.memories, app.settings.frequency);
    if (memories.empty() && app.stations_near_vfo.empty()) {
      // Wrapped in the panel: the window's narrowest width is narrower than
      // the sentence in most languages.
      TextLook look;
      look.italic = true;
      look.slant_each_line = true;
      look.wrap_width = inner;
      draw_text(display_text(tr(app.language_config, "status_no_stations")), FontKind::Proportional,
                ImGui::GetFontSize(), legible_on(kNoStationColour, style.fill), look);
      // Leaves only the box's lambda, before BeginChild, so no EndChild is owed and the style pop
      // below still runs.
      return;
    }

    // Rows are 24 points high plus their gap; the area shrinks to its content.
    const std::size_t rows = memories.size() + app.stations_near_vfo.size();
    // Each row counts with its gap, the last one too, because the loops below add a gap after
    // every row: 3 rows need 84 points.
    const float content = static_cast<float>(rows) * (24.0f + kRowGap);
    const float height = std::min(content, kListMaxHeight);
    ImGui::BeginChild("##probable_stations", ImVec2(inner, height), false);
    const UtcTime frame_now = now;

    std::optional<MemoryEntry> clicked_memory;
    for (std::size_t i = 0; i < memories.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      memory_row(app.language_config, app.services().open_in_browser, memories[i], clicked_memory);
      ImGui::PopID();
      vertical_space(kRowGap);
    }
    // Acting after the loop keeps the frequency and App's lists unchanged while the memory rows
    // are drawn.
    if (clicked_memory) {
      app.recall_memory(clicked_memory->frequency, clicked_memory->mode, clicked_memory->is_data,
                        clicked_memory->filter, clicked_memory->preamp);
    }

    // The list as it stands after a recall: its rows already follow the new
    // frequency.
    std::optional<std::uint64_t> clicked_station;
    // Copied after the recall and before the station loop, so the indices and the size stay valid
    // for the whole loop.
    const std::vector<EibiStation> stations = app.stations_near_vfo;
    for (std::size_t i = 0; i < stations.size(); ++i) {
      // Numbering continues after the memories, so a station row never shares an ImGui ID with a
      // memory row in this child.
      ImGui::PushID(static_cast<int>(memories.size() + i));
      eibi_station_row(app.language_config, app.services().open_in_browser, stations[i],
                       is_on_air(stations[i].time, frame_now.hhmm()), clicked_station);
      ImGui::PopID();
      vertical_space(kRowGap);
    }
    // Station rows carry no mode to restore, so a click on one tunes in AM.
    if (clicked_station) app.tune_with_mode(*clicked_station, RadioMode::Am);
    ImGui::EndChild();
  });
  ImGui::PopStyleVar();
}

// The clock is read once per call, so the heading and the row marks cannot fall in different
// minutes.
void probable_stations_view(App& app, GuiContext& gui, const BoxStyle& style, float width) {
  probable_stations_view(app, gui, style, width, utc_time_of(std::chrono::system_clock::now()));
}

}  // namespace corvane
