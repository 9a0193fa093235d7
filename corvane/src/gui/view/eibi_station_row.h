// One EiBi schedule row of the probable stations list: the on-air mark, the
// broadcast time and the station, with the web search button at the right end.
#pragma once

#include <cstdint>
#include <optional>

#include "database/memory_queries.h"
#include "gui/view/bands_draw.h"
#include "gui/view_layout/translations.h"

namespace corvane {

// Draws the row at the cursor, highlighted when `on_air`. A primary click puts
// the station's frequency into `clicked`; the caller tunes to it in AM. The
// search button hands its address to `open`.
void eibi_station_row(const LanguageConfig& language, const UrlOpener& open,
                      const EibiStation& station, bool on_air,
                      std::optional<std::uint64_t>& clicked);

}  // namespace corvane
