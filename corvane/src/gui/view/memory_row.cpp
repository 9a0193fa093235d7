/*
 * Draws a stored memory as a tinted, outlined row with a search button and reports a click through
 * an output argument. The shared layout helper gives the row its width and places the button
 * afterwards. Texts are painted last, in colours fitted to the tinted panel.
 */
#include "gui/view/memory_row.h"

#include "gui/view/bands_actions.h"
#include "gui/view/bands_draw.h"
#include "gui/view/memory_row_layout.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr Rgba kHoverFill{56, 56, 56, 10};
constexpr Rgba kOutline{69, 142, 182, 120};
constexpr Rgba kFill{25, 60, 79, 20};
constexpr Rgba kTag{100, 200, 255, 255};
constexpr Rgba kFrequency{240, 240, 240, 255};
constexpr Rgba kName{180, 180, 180, 255};

}  // namespace

void memory_row(const LanguageConfig& language, const UrlOpener& open, const MemoryEntry& memory,
                std::optional<MemoryEntry>& clicked) {
  row_with_button(
      [&](float width) {
        const ListRow row = list_row("memory", width);
        // Lies beneath the tint, so hovering deepens the row a little without replacing its look.
        // The text colours below are worked out without this faint layer.
        if (row.hovered) fill_row(row.rect, kHoverFill);
        outline_row(row.rect, kOutline, 1.0f);
        fill_row(row.rect, kFill);
        // The list's own area (the theme's panel colour) under the row's tint.
        const Rgba under = blend_over(straight_rgba(kFill), active_theme().panel_bg);
        paint_row_texts(row.rect, {{"★ MEM", FontKind::Strong, 10.0f, legible_on(kTag, under)},
                                   {row_frequency_text(memory.frequency), FontKind::Strong, 13.0f,
                                    legible_on(readable_text(kFrequency), under)},
                                   {display_text(memory.name), FontKind::Strong, 11.0f,
                                    legible_on(kName, under)}});
        // Stores a copy, so the caller can use it after the list that `memory` refers to has
        // changed. Rows that are not clicked leave the value alone.
        if (row.clicked) clicked = memory;
      },
      [&] { web_search_button(language, open, memory.name, memory.frequency); });
}

}  // namespace corvane
