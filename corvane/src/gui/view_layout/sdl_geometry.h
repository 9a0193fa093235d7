// ImGui's draw lists painted through an SDL_Renderer: every draw command
// becomes one SDL_RenderGeometryRaw call over the command's own vertices and
// 16-bit indices, clipped to the command's rectangle. Textures are
// SDL_Textures of the same renderer (the font atlas's included); a command's
// texture id is its SDL_Texture pointer. Used by the window host's "GPU"
// renderer, which SDL maps to Direct3D, OpenGL or its software rasteriser.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <cstdint>

#include "gui/view_layout/glyph_cache.h"

namespace corvane {

// A colour channel from 0 to 1 as a byte, rounded to the nearest as GL
// stores a float colour: below 0 (or NaN) gives 0, above 1 gives 255.
Uint8 colour_byte(float unit);

// Backend flags the painter supports (large meshes through the vertex offset);
// set on each ImGui context drawn through it.
void declare_sdl_geometry_backend(ImGuiIO& io);

// Makes an SDL_Texture of the atlas's pixels (built if they were not) on
// `renderer`, with linear filtering and alpha blending. Null when the renderer
// refuses; the caller owns the texture.
SDL_Texture* create_atlas_texture(SDL_Renderer* renderer, ImFontAtlas& atlas);

// Makes or refreshes an RGBA image texture of `renderer`: `texture` is reused
// when it has the size asked for, else replaced. The pixels are IM_COL32
// values (R, G, B, A in memory order). An image without a see-through pixel is
// marked to be copied rather than blended. False when SDL refuses; `texture`
// then holds whatever texture remains (possibly null).
bool upload_rgba_texture(SDL_Renderer* renderer, SDL_Texture*& texture, int width, int height,
                         const std::uint32_t* pixels);

// What one paint call sent to SDL.
struct GeometryStats {
  int commands = 0;  // draw commands painted
  int skipped = 0;   // commands wholly clipped away or empty
  int left_out = 0;  // triangles outside the painted rectangle, not sent
  int failures = 0;  // SDL_RenderGeometryRaw calls that SDL refused
};

// How a paint call may adjust what ImGui gave.
struct PaintOptions {
  // Added to every texture coordinate: SDL's software renderer samples the
  // texel at the top-left corner of each pixel, where rounding may fall on the
  // texel above or to the left (the bottom row of a glyph, an underscore, then
  // vanishes); half a texel moves the sample to the texel's centre.
  ImVec2 uv_nudge = ImVec2(0.0f, 0.0f);
  // Shapes (rectangles, lines, fills) are triangles of the font atlas whose
  // corners all sample its white pixel: with `solid_texture` set to the atlas's
  // texture and `solid_uv` to that pixel, they are painted from their vertex
  // colours alone. Same picture; the software rasteriser then fills flat
  // rectangles directly and samples no texture for the rest.
  const void* solid_texture = nullptr;
  ImVec2 solid_uv = ImVec2(-1.0f, -1.0f);
  // When set, only this rectangle of the target (in pixels) is painted: every
  // command is cut to it and triangles wholly outside it are not sent.
  const SDL_Rect* limit = nullptr;
  // When set (with the atlas whose texture `solid_texture` is), glyphs are
  // painted through this cache, as GL paints them; only at one pixel per
  // point.
  GlyphCache* glyphs = nullptr;
  const ImFontAtlas* atlas = nullptr;
  // SDL's software rasteriser: triangle corners are moved to the nearest
  // pixel edge before it cuts them to whole pixels, and filled shapes take
  // the pixels whose centres they hold, as GL does.
  bool software_rasteriser = false;
};

// The options the software path paints with: shapes from their colours
// (`atlas_texture` is the atlas's texture on the renderer), glyphs through
// `glyphs` and the texel nudge of SDL's software sampling for the rest.
PaintOptions software_paint_options(const ImFontAtlas& atlas, const SDL_Texture* atlas_texture,
                                    GlyphCache* glyphs);

// The style of a context painted by the software path: lines and filled
// shapes without smoothed edges. SDL's rasteriser reads the atlas's baked
// lines without filtering (thin rounded frames came out with square, notched
// corners), and it puts triangle corners on whole pixels, so a smoothed edge
// one pixel wide, whose ends GL samples at pixel centres, would spread over
// two half-bright pixels (a line's middle too). Without them every shape is
// one colour and takes exactly the pixels GL gives it.
void adapt_style_to_software_painter(ImGuiStyle& style);

// Paints `data` on the renderer's current target, whose size in pixels is
// data.DisplaySize * data.FramebufferScale. The renderer's viewport, clip
// rectangle, scale, draw colour and blend mode are put back as they were
// afterwards.
GeometryStats paint_draw_data(SDL_Renderer* renderer, const ImDrawData& data,
                              const PaintOptions& options = PaintOptions{});

}  // namespace corvane
