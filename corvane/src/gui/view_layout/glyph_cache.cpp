/*
 * Builds each glyph's pixels on the CPU, keeps them as cells of one texture and copies them to the
 * renderer. paint() has ready() check the atlas and texture, splits the position into whole pixels
 * and a remainder, and asks cell_for() to find or build the cell for that shape. The cell map and
 * the shelf cursor together describe what the texture holds, so replacing the texture or starting
 * it afresh empties both through clear().
 */
#include "gui/view_layout/glyph_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "support/text.h"

namespace corvane {
namespace {

// Larger glyphs are left to the caller.
constexpr int kMaxCell = 256;

// The atlas's coverage (0 to 1) at a point in texels, read between the four
// nearest texels as GL's linear filter does; past the edge, the edge texel.
float coverage_at(const unsigned char* alpha, int w, int h, float tx, float ty) {
  // Texel centres lie at half units: tx = 2.0 gives x = 1.5, so x0 = 1 and fx = 0.5, an even mix
  // of texels 1 and 2.
  const float x = tx - 0.5f;
  const float y = ty - 0.5f;
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  const float fx = x - fx0;
  const float fy = y - fy0;
  const int x0 = saturate_cast<int>(fx0);
  const int y0 = saturate_cast<int>(fy0);
  auto at = [&](int cx, int cy) {
    cx = std::clamp(cx, 0, w - 1);
    cy = std::clamp(cy, 0, h - 1);
    return static_cast<float>(alpha[static_cast<std::size_t>(cy) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(cx)]);
  };
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return (top + (bottom - top) * fy) / 255.0f;
}

// Equality and hash both work on the bit pattern, so they always agree: 0.0 and -0.0 are different
// keys, and a NaN matches itself, which a float comparison would deny.
std::uint32_t bits_of(float f) {
  std::uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A position as the whole pixel at or left of it and the part of a pixel
// beyond.
void split_position(float p, int& whole, float& part) {
  // Rounding down rather than towards zero keeps the part from going negative: -0.25 becomes whole
  // -1 and part 0.75.
  const float base = std::floor(p);
  whole = saturate_cast<int>(base);
  part = p - base;
}

}  // namespace

bool GlyphCache::Key::operator==(const Key& o) const {
  return bits_of(uv_min.x) == bits_of(o.uv_min.x) && bits_of(uv_min.y) == bits_of(o.uv_min.y) &&
         bits_of(uv_max.x) == bits_of(o.uv_max.x) && bits_of(uv_max.y) == bits_of(o.uv_max.y) &&
         bits_of(width) == bits_of(o.width) && bits_of(height) == bits_of(o.height) &&
         bits_of(slant) == bits_of(o.slant) && bits_of(phase_x) == bits_of(o.phase_x) &&
         bits_of(phase_y) == bits_of(o.phase_y);
}

std::size_t GlyphCache::KeyHash::operator()(const Key& k) const {
  std::size_t h = 0;
  for (const float f : {k.uv_min.x, k.uv_min.y, k.uv_max.x, k.uv_max.y, k.width, k.height, k.slant,
                        k.phase_x, k.phase_y}) {
    // The multiplication comes before the xor, so a field's place matters and exchanged values,
    // such as width and height, normally hash apart.
    h = h * 1000003u ^ bits_of(f);
  }
  return h;
}

// Must run while the renderer still exists, because SDL destroys a renderer's textures with it;
// HostRenderer resets its cache first for that reason.
GlyphCache::~GlyphCache() {
  if (texture_) SDL_DestroyTexture(texture_);
}

// The texture keeps its old pixels, which later uploads overwrite. Pointers obtained from
// cell_for() dangle after this.
void GlyphCache::clear() {
  cells_.clear();
  shelf_x_ = shelf_y_ = shelf_h_ = 0;
}

bool GlyphCache::ready(const ImFontAtlas& atlas) {
  if (!atlas.TexPixelsAlpha8 || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return false;
  // Another atlas (rebuilt with other glyphs): every ready glyph is stale.
  if (atlas.TexPixelsAlpha8 != atlas_pixels_ || atlas.TexWidth != atlas_w_ ||
      atlas.TexHeight != atlas_h_) {
    atlas_pixels_ = atlas.TexPixelsAlpha8;
    atlas_w_ = atlas.TexWidth;
    atlas_h_ = atlas.TexHeight;
    clear();
  }
  // Reached on first use, and again after grow() failed to create its texture: the retry uses the
  // height grow() had already recorded.
  if (!texture_) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 texture_size_, texture_rows_);
    if (!texture_) return false;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    clear();
  }
  return true;
}

bool GlyphCache::grow(int rows) {
  int next = texture_rows_;
  // Doubles at least once, because the shelves are full even when the glyph alone would fit: from
  // 128 rows, a glyph 20 tall gives 256.
  do {
    next = std::min(texture_size_, next * 2);
  } while (next < rows && next < texture_size_);
  // SDL first finishes the copies already asked for from the old texture.
  SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  texture_rows_ = next;
  clear();
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                               texture_size_, texture_rows_);
  if (!texture_) return false;
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  return true;
}

const SDL_Rect* GlyphCache::cell_for(const Key& key, const ImFontAtlas& atlas) {
  if (auto it = cells_.find(key); it != cells_.end()) return &it->second;
  // The quad in the cell: its left-most corner `phase_x` right of the cell's
  // left edge, its top `phase_y` below the cell's top.
  const float left = key.phase_x;
  const float top = key.phase_y;
  // The slant moves one end right so that neither corner starts left of the phase: phase 0.25,
  // slant -2 and width 6 give top_left 2.25, bottom_left 0.25, right 8.25 and a cell 9 wide.
  const float top_left = left + std::max(0.0f, -key.slant);
  const float bottom_left = left + std::max(0.0f, key.slant);
  const float right = std::max(top_left, bottom_left) + key.width;
  const int w = saturate_cast<int>(std::ceil(right));
  const int h = saturate_cast<int>(std::ceil(top + key.height));
  if (w <= 0 || h <= 0 || w > std::min(kMaxCell, texture_size_) ||
      h > std::min(kMaxCell, texture_size_)) {
    return nullptr;
  }
  // The new shelf starts below the tallest glyph of the current one.
  if (shelf_x_ + w > texture_size_) {
    shelf_y_ += shelf_h_;
    shelf_x_ = 0;
    shelf_h_ = 0;
  }
  // Both ways out empty the cache and put the cursor back at the origin, so `at` may be taken from
  // it only afterwards. The size check above ensures that the glyph then fits.
  if (shelf_y_ + h > texture_rows_) {
    if (texture_rows_ < texture_size_) {
      if (!grow(h)) return nullptr;
    } else {
      clear();
    }
  }
  const SDL_Rect at{shelf_x_, shelf_y_, w, h};

  const float tw = static_cast<float>(atlas.TexWidth);
  const float th = static_cast<float>(atlas.TexHeight);
  const float u0 = key.uv_min.x * tw;
  const float v0 = key.uv_min.y * th;
  const float du = (key.uv_max.x - key.uv_min.x) * tw;
  const float dv = (key.uv_max.y - key.uv_min.y) * th;
  // Transparent white: pixels outside the quad stay invisible, and white lets the colour
  // modulation in paint() give the exact text colour.
  scratch_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0x00ffffffu);
  for (int y = 0; y < h; ++y) {
    const float cy = static_cast<float>(y) + 0.5f;
    // Centres on the top edge are inside, on the bottom edge outside.
    if (cy < top || cy >= top + key.height) continue;
    const float t = (cy - top) / key.height;
    // The left edge slides from the top corner to the bottom one, so each row samples its own
    // shifted span of the same width.
    const float edge = top_left + (bottom_left - top_left) * t;
    const float v = v0 + dv * t;
    for (int x = 0; x < w; ++x) {
      const float cx = static_cast<float>(x) + 0.5f;
      if (cx < edge || cx >= edge + key.width) continue;
      const float u = u0 + du * (cx - edge) / key.width;
      const float a = coverage_at(atlas.TexPixelsAlpha8, atlas.TexWidth, atlas.TexHeight, u, v);
      // Adding 0.5 rounds to the nearest level: 127.6 becomes 128.
      const auto alpha = static_cast<std::uint32_t>(saturate_cast<int>(a * 255.0f + 0.5f));
      scratch_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x)] = std::min(alpha, 255u) << 24 | 0x00ffffffu;
    }
  }
  // SDL finishes the copies already asked for from this texture first.
  if (SDL_UpdateTexture(texture_, &at, scratch_.data(), w * 4) != 0) return nullptr;
  // The cursor moves only after a successful upload, so a refused one leaves the space free for
  // the next glyph.
  shelf_x_ += w;
  shelf_h_ = std::max(shelf_h_, h);
  // The pointer survives later insertions, as unordered_map never moves its elements; only clear()
  // ends its life.
  return &cells_.emplace(key, at).first->second;
}

bool GlyphCache::paint(const GlyphQuad& quad, const ImFontAtlas& atlas, ImU32 colour) {
  const float height = quad.bottom - quad.top;
  // Written as negated comparisons so that NaN sizes are refused too.
  if (!(height > 0.0f) || !(quad.width > 0.0f) || !ready(atlas)) return false;
  int x = 0;
  int y = 0;
  float phase_x = 0.0f;
  float phase_y = 0.0f;
  // The leftmost corner is the origin whichever way the glyph leans. Quads at 10.25 and 14.25 both
  // have part 0.25 and can share one cell.
  split_position(std::min(quad.top_left, quad.bottom_left), x, phase_x);
  split_position(quad.top, y, phase_y);
  const Key key{quad.uv_min, quad.uv_max, quad.width, height, quad.bottom_left - quad.top_left,
                phase_x,     phase_y};
  const SDL_Rect* cell = cell_for(key, atlas);
  if (!cell) return false;
  const SDL_Rect to{x, y, cell->w, cell->h};
  // The key holds no colour, so one cell serves every colour and the modulation must be set before
  // each copy.
  SDL_SetTextureColorMod(texture_, static_cast<Uint8>(colour >> IM_COL32_R_SHIFT),
                         static_cast<Uint8>(colour >> IM_COL32_G_SHIFT),
                         static_cast<Uint8>(colour >> IM_COL32_B_SHIFT));
  SDL_SetTextureAlphaMod(texture_, static_cast<Uint8>(colour >> IM_COL32_A_SHIFT));
  return SDL_RenderCopy(renderer_, texture_, cell, &to) == 0;
}

}  // namespace corvane
