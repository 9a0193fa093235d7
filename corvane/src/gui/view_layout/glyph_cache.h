// Glyphs for SDL's software renderer, painted as a GL driver paints them.
//
// ImGui draws a glyph as a quad of the font atlas at any place and size: a
// part-pixel position, a size the atlas was not rasterised at, or slanted for
// italic. SDL's software renderer copies such a quad to whole pixels without
// filtering, dropping or doubling columns of texels, and its triangles tear a
// slanted one: "i", "l" and "I" vanish and letters are unevenly spaced. Here
// each glyph is resampled once from the atlas the way GL reads it (every pixel
// whose centre lies inside the quad, the atlas read between its four nearest
// texels there) into a texture of ready glyphs, then copied pixel for pixel
// in the text's colour. A glyph is kept per size, slant and part-pixel
// position: a text drawn again at the same place, or moved by whole pixels,
// reuses its glyphs.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace corvane {

// A glyph's quad: a parallelogram whose top and bottom edges are horizontal,
// in pixels of the target, with the atlas rectangle it shows.
struct GlyphQuad {
  float top = 0.0f;
  float bottom = 0.0f;
  float top_left = 0.0f;     // x of the top-left corner
  float bottom_left = 0.0f;  // x of the bottom-left corner
  float width = 0.0f;
  ImVec2 uv_min;  // at the top-left corner
  ImVec2 uv_max;  // at the bottom-right corner
};

class GlyphCache {
 public:
  // `texture_size`: the largest side of the texture of ready glyphs. It starts
  // as wide but only kFirstRows tall (most screens need no more), doubles its
  // height when full, and once as tall as wide is emptied and filled again.
  static constexpr int kFirstRows = 128;
  explicit GlyphCache(SDL_Renderer* renderer, int texture_size = 1024)
      : renderer_(renderer),
        texture_size_(texture_size),
        texture_rows_(std::min(texture_size, kFirstRows)) {}
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Paints `quad` of `atlas` (its 8-bit pixels) in `colour` on the renderer's
  // target, inside its clip rectangle. False when it cannot (no pixels, a
  // glyph too large for the cache, SDL refused): the caller paints it another
  // way.
  bool paint(const GlyphQuad& quad, const ImFontAtlas& atlas, ImU32 colour);

  // Ready glyphs and the texture's height, for tests.
  std::size_t size() const { return cells_.size(); }
  int texture_rows() const { return texture_rows_; }

 private:
  struct Key {
    ImVec2 uv_min;
    ImVec2 uv_max;
    float width;
    float height;
    float slant;    // bottom-left x minus top-left x
    float phase_x;  // the part of a pixel right of the whole pixel left of the quad
    float phase_y;
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };

  bool ready(const ImFontAtlas& atlas);
  // A taller texture (emptied) with room for a glyph `rows` tall.
  bool grow(int rows);
  const SDL_Rect* cell_for(const Key& key, const ImFontAtlas& atlas);
  void clear();

  SDL_Renderer* renderer_;
  int texture_size_;
  int texture_rows_;
  SDL_Texture* texture_ = nullptr;
  const unsigned char* atlas_pixels_ = nullptr;
  int atlas_w_ = 0;
  int atlas_h_ = 0;
  std::unordered_map<Key, SDL_Rect, KeyHash> cells_;  // where each is in the texture
  // Shelf packing: glyphs left to right on rows as tall as their tallest.
  int shelf_x_ = 0;
  int shelf_y_ = 0;
  int shelf_h_ = 0;
  std::vector<std::uint32_t> scratch_;
};

}  // namespace corvane
