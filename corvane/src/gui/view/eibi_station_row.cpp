/*
 * Draws one schedule row and reports a click through an output argument instead of tuning itself.
 * The row is laid out first, which yields its rectangle and mouse state; background, outline and
 * texts are then painted in that order, so the texts end up on top. Text colours are fitted to the
 * background that results from the panel and the on-air tint.
 */
#include "gui/view/eibi_station_row.h"

#include <fmt/format.h>

#include "gui/view/bands_draw.h"
#include "gui/view/memory_row.h"
#include "gui/view/memory_row_layout.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr Rgba kOnAirFill{15, 53, 17, 45};
constexpr Rgba kOnAirOutline{34, 97, 37, 150};
constexpr Rgba kHoverFill{56, 56, 56, 10};
constexpr Rgba kOnAirMark{0, 255, 0, 255};
constexpr Rgba kOffAirMark{160, 160, 160, 255};
constexpr Rgba kTime{255, 255, 0, 255};
constexpr Rgba kStationOnAir{240, 240, 240, 255};
constexpr Rgba kStationOffAir{120, 120, 120, 255};

}  // namespace

void eibi_station_row(const LanguageConfig& language, const UrlOpener& open,
                      const EibiStation& station, bool on_air,
                      std::optional<std::uint64_t>& clicked) {
  // The width passed in is what is left beside the search button: 268 of 300 points, and never
  // less than 1. Both lambdas capture by reference, which is fine as they run within this call.
  row_with_button(
      [&](float width) {
        const ListRow row = list_row("station", width);
        // The on-air look takes precedence: a station on air gets no hover fill.
        if (on_air) {
          fill_row(row.rect, kOnAirFill);
          outline_row(row.rect, kOnAirOutline, 1.0f);
        } else if (row.hovered) {
          fill_row(row.rect, kHoverFill);
        }
        // The list's own area (the theme's panel colour), tinted when on air.
        const Rgba panel = active_theme().panel_bg;
        // The tint is translucent, so the text's real background is the tint blended over the
        // panel, not the tint's own colour.
        const Rgba under = on_air ? blend_over(straight_rgba(kOnAirFill), panel) : panel;
        paint_row_texts(
            row.rect,
            {{on_air ? "●" : "○", FontKind::Proportional, 10.0f,
              legible_on(on_air ? kOnAirMark : kOffAirMark, under)},
             {display_text(fmt::format("[{}]", station.time)), FontKind::Proportional, 10.0f,
              legible_on(kTime, under)},
             {display_text(station.station), FontKind::Strong, 11.0f,
              legible_on(on_air ? readable_text(kStationOnAir) : kStationOffAir, under)}});
        // Written only on a click and never cleared here, so the caller must start with an empty
        // value. One variable can serve a whole list of rows.
        if (row.clicked) clicked = station.frequency;
      },
      [&] { web_search_button(language, open, station.station, station.frequency); });
}

}  // namespace corvane
