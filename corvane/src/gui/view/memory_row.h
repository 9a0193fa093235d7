// One stored memory as a row of the probable stations list: "★ MEM", its
// frequency and name, with the web search button at the right end.
#pragma once

#include <optional>

#include "database/memory_queries.h"
#include "gui/view/bands_draw.h"
#include "gui/view_layout/translations.h"

namespace corvane {

// Draws the row at the cursor (32 points narrower than the available width,
// so the web search button fits beside it). A primary click puts a copy of
// the memory into `clicked`; the caller recalls it after its loop. The search
// button hands its address to `open`.
void memory_row(const LanguageConfig& language, const UrlOpener& open, const MemoryEntry& memory,
                std::optional<MemoryEntry>& clicked);

}  // namespace corvane
