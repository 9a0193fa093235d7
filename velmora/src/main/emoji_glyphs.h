// The two coloured discs of the START / STOP labels. The GUI library stores characters in
// 16 bits, so the discs (above U+FFFF) are painted into the font atlas under private-use
// code points and the labels are rewritten to them when drawn.
#pragma once

#include <string>
#include <string_view>

struct ImFont;
struct ImFontAtlas;

namespace velmora {

// Reserves the two glyphs in `font` of `size` pixels; call before the atlas is built.
void reserve_disc_glyphs(ImFontAtlas& atlas, ImFont* font, float size);
// Paints every reserved glyph; call once the atlas is built (RGBA pixels).
void paint_disc_glyphs(ImFontAtlas& atlas);

// The text with each disc replaced by its private-use code point.
std::string displayable(std::string_view text);

}  // namespace velmora
