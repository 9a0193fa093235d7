/*
 * Turns text and colour choices into drawing: styled_text packs its arguments into a TextLook for
 * draw_text, and the colour functions pick shades from a theme.
 */
#include "gui/dialogs/config_draw.h"

#include <imgui.h>

#include "gui/view_layout/text_draw.h"

namespace corvane {

Rgba note_colour() { return legible_on(kNoteColour, active_theme().panel_bg); }

Rgba management_heading_colour(std::uint8_t selected_theme) {
  // Any value other than Light, even an unknown one, gets the pale blue.
  return selected_theme == static_cast<std::uint8_t>(Theme::Light) ? Rgba{13, 71, 161, 255}
                                                                   : Rgba{100, 200, 255, 255};
}

void styled_text(std::string_view text, FontKind kind, float size, Rgba colour, bool italic,
                 float wrap_width) {
  TextLook look;
  look.italic = italic;
  look.slant_each_line = true;
  look.fade_with_style = true;
  look.wrap_width = wrap_width;
  draw_text(text, kind, size, colour, look);
}

void default_separator() { ImGui::Separator(); }

}  // namespace corvane
