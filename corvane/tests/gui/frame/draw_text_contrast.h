// Reads the texts of a frame back from its draw data and measures how each
// stands out from what it is painted on: every glyph's colour, blended over
// the fills drawn before it at its place, against those fills.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

namespace corvane {

// Relative luminance of an sRGB colour (channels 0..1, alpha ignored).
double relative_luminance(const ImVec4& c);
// Contrast ratio of two opaque colours: 1 (none) to 21 (black on white).
double contrast_ratio(const ImVec4& a, const ImVec4& b);

// A run of glyphs on one line in one colour over one fill.
struct DrawnText {
  std::string text;    // UTF-8; "?" for a glyph the atlas does not name
  ImVec4 colour;       // the vertex colour as drawn (straight alpha)
  ImVec4 seen;         // that colour blended over the fill, opaque
  ImVec4 fill;         // what lies under the glyphs, opaque
  float size = 0.0f;   // font size of the glyphs (largest of the run)
  ImVec2 pos;          // top-left corner of the first glyph
  double ratio = 0.0;  // contrast of `seen` against `fill`
  // Painted over an image (a waterfall, a spectrum picture): its pixels are
  // not in the draw data, `fill` is what lies under the image.
  bool over_image = false;
};

// The visible texts of `data` in drawing order. Glyphs are the triangles that
// sample `atlas` away from its white pixel and its baked lines; fills are the
// untextured triangles (the white pixel), blended in order over `base` at the
// centre of each glyph, within their clip rectangles. A glyph whose place an
// image of another texture covers is marked as such.
std::vector<DrawnText> drawn_texts(const ImDrawData& data, const ImFontAtlas& atlas, ImVec4 base);

// "(r,g,b)" or "(r,g,b,a)" with 0..255 channels.
std::string describe_colour(const ImVec4& c, bool with_alpha = false);

}  // namespace corvane
