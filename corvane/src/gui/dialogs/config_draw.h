// The look shared by the management windows: their texts (faded with a
// disabled scope, slanted line by line when italic), the heading colour and
// the separator.
#pragma once

#include <cstdint>
#include <string_view>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/themes.h"

namespace corvane {

// (13,71,161) on the Light theme, (100,200,255) on the others.
Rgba management_heading_colour(std::uint8_t selected_theme);

// The note colour of the settings window's notes and captions.
inline constexpr Rgba kNoteColour{160, 160, 160, 255};
// The note grey as it reads on the window's background in the active theme.
Rgba note_colour();

// `text` (already display text, never a format string) at the cursor as one
// item, faded by the style alpha. With `wrap_width` above 0 the text wraps at
// that width.
void styled_text(std::string_view text, FontKind kind, float size, Rgba colour, bool italic = false,
                 float wrap_width = 0.0f);

// The toolkit's horizontal separator.
void default_separator();

}  // namespace corvane
