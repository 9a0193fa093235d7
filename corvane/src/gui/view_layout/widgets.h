// Hand-painted themed widgets shared by the operating windows. They read the
// active theme's colours (apply_theme) and keep no state between frames.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/themes.h"

namespace corvane {

// The undecorated panel that fills a floating window. Content larger than the
// window scrolls, with scroll bars, so no control is ever out of reach.
inline constexpr int kCentralPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_HorizontalScrollbar;

// Fixed colours of the widgets, premultiplied by alpha as given.
inline constexpr Rgba kButtonShadow{15, 15, 18, 255};
inline constexpr Rgba kRaisedBevel{90, 90, 95, 255};
inline constexpr Rgba kPushedBevel{10, 10, 12, 255};
inline constexpr Rgba kButtonOutline{30, 30, 35, 255};
inline constexpr Rgba kHoverVeil{69, 69, 69, 15};
inline constexpr Rgba kLedOn{0, 230, 118, 255};
inline constexpr Rgba kLedOnHalo{0, 99, 47, 40};
inline constexpr Rgba kStatusLedOff{229, 57, 53, 255};
inline constexpr Rgba kStatusLedOffHalo{98, 19, 17, 40};
inline constexpr Rgba kBlockLedOff{80, 80, 85, 255};
inline constexpr Rgba kLedOutline{30, 30, 35, 255};

// ImGui blends straight (not premultiplied) colours: the nearest straight
// colour to a premultiplied one.
ImU32 straight_colour(Rgba premultiplied);
// The same straight colour as channels, for blending it over what is under it.
Rgba straight_rgba(Rgba premultiplied);
// A colour scaled in linear light by `factor` (alpha becomes 255 * factor),
// premultiplied.
Rgba scale_linear(Rgba colour, float factor);

// A button of exactly width x height points at the cursor. Returns true when
// clicked with the primary button in this frame; never changes `active`.
bool toggle_button(std::string_view text, bool active, float width, float height);

// 14 x 14 status LED: green when lit, red otherwise.
void status_led(bool lit);
// 12 x 12 block LED: green when lit, grey otherwise.
void block_led(bool lit);

// A text centred in a cell of `width` x 22 points. Returns true when the cell
// was clicked.
bool caption_cell(float width, std::string_view text, FontKind kind = FontKind::Proportional,
                  float size = 14.0f, ImU32 colour = 0);

// A framed panel (margin 12, corner radius 8, panel stroke 1.5 and fill of the
// theme) holding `content`, which receives the width available where the
// panel starts.
void panel_frame(const std::function<void(float width)>& content);

// The toolkit's check box and radio button whose label (display text, used as
// the id) wraps within the available width when it is too long for one line.
// They return true when clicked, box or label; the check box flips `value`.
bool wrapped_checkbox(const std::string& label, bool& value);
bool wrapped_radio_button(const std::string& label, bool active);

// A caption and a single-line text field editing `value` in place.
void labeled_text_field(std::string_view caption, std::string& value);

}  // namespace corvane
