#include "gui/view_layout/sdl_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "support/text.h"

namespace corvane {
namespace {

// ImGui packs a colour as R | G << 8 | B << 16 | A << 24: on a little-endian
// machine its bytes are R, G, B, A in memory, which is SDL_Color. The vertex
// colours are handed to SDL in place, so this layout is required.
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "vertex colours are read as SDL_Color in place");
static_assert(sizeof(SDL_Color) == sizeof(ImU32));

constexpr int kVertexStride = static_cast<int>(sizeof(ImDrawVert));

float usable_scale(float s) { return std::isfinite(s) && s > 0.0f ? s : 1.0f; }

// The renderer state that painting changes, put back by the destructor (the
// software path clears each changed part with the draw colour it set).
class RendererStateGuard {
 public:
  explicit RendererStateGuard(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RenderGetViewport(renderer_, &viewport_);
    clip_enabled_ = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    SDL_RenderGetClipRect(renderer_, &clip_);
    SDL_RenderGetScale(renderer_, &scale_x_, &scale_y_);
    SDL_GetRenderDrawColor(renderer_, &colour_.r, &colour_.g, &colour_.b, &colour_.a);
    SDL_GetRenderDrawBlendMode(renderer_, &blend_);
  }
  ~RendererStateGuard() {
    // The viewport and clip rectangle are stored scaled: the scale goes back first.
    SDL_RenderSetScale(renderer_, scale_x_, scale_y_);
    SDL_RenderSetViewport(renderer_, &viewport_);
    SDL_RenderSetClipRect(renderer_, clip_enabled_ ? &clip_ : nullptr);
    SDL_SetRenderDrawColor(renderer_, colour_.r, colour_.g, colour_.b, colour_.a);
    SDL_SetRenderDrawBlendMode(renderer_, blend_);
  }
  RendererStateGuard(const RendererStateGuard&) = delete;
  RendererStateGuard& operator=(const RendererStateGuard&) = delete;

 private:
  SDL_Renderer* renderer_;
  SDL_Rect viewport_{};
  SDL_Rect clip_{};
  bool clip_enabled_ = false;
  float scale_x_ = 1.0f;
  float scale_y_ = 1.0f;
  SDL_Color colour_{};
  SDL_BlendMode blend_ = SDL_BLENDMODE_NONE;
};

// A command's clip rectangle in points of the target, cut to the target;
// empty when nothing of it is visible.
SDL_Rect clip_rect_of(const ImDrawCmd& cmd, ImVec2 origin, ImVec2 size) {
  const float x0 = std::max(cmd.ClipRect.x - origin.x, 0.0f);
  const float y0 = std::max(cmd.ClipRect.y - origin.y, 0.0f);
  const float x1 = std::min(cmd.ClipRect.z - origin.x, size.x);
  const float y1 = std::min(cmd.ClipRect.w - origin.y, size.y);
  if (!(x1 > x0) || !(y1 > y0)) return SDL_Rect{0, 0, 0, 0};
  const int left = static_cast<int>(std::floor(x0));
  const int top = static_cast<int>(std::floor(y0));
  return SDL_Rect{left, top, static_cast<int>(std::ceil(x1)) - left,
                  static_cast<int>(std::ceil(y1)) - top};
}

// A vertex's position in a strided array.
ImVec2 exact_position_at(const float* xy, int stride, std::size_t i) {
  const auto* p = reinterpret_cast<const float*>(reinterpret_cast<const char*>(xy) +
                                                 i * static_cast<std::size_t>(stride));
  return ImVec2(p[0], p[1]);
}

// SDL's software rasteriser cuts each corner to the whole pixel toward zero,
// then paints the pixels whose centres are inside. GL paints the pixels whose
// centres are inside the exact triangle. A corner moved to the nearest pixel
// edge first, ties toward the top-left, gives both the same pixels along
// straight edges: the edge ImGui places at 9.9999995 for 10 no longer takes
// the row above, nor one at 10.6 the pixel left of it.
float on_pixel_edge(float p) { return std::ceil(p - 0.5f); }

// Two triangles at `indices` that are a glyph as ImGui draws it: corners
// top-left, top-right, bottom-right, bottom-left in a row, one colour, the
// atlas rectangle laid straight on a quad whose top and bottom are
// horizontal (slanted for italic or not).
bool glyph_quad_at(const ImDrawIdx* indices, int vertex_count, const ImDrawVert* corners,
                   const float* xy, int xy_stride, GlyphQuad& quad) {
  const ImDrawIdx i = indices[0];
  if (indices[1] != i + 1 || indices[2] != i + 2 || indices[3] != i || indices[4] != i + 2 ||
      indices[5] != i + 3 || i + 3 >= vertex_count) {
    return false;
  }
  const ImDrawVert* v = corners + i;
  if (v[1].col != v[0].col || v[2].col != v[0].col || v[3].col != v[0].col) return false;
  if (v[1].uv.y != v[0].uv.y || v[2].uv.x != v[1].uv.x || v[3].uv.y != v[2].uv.y ||
      v[3].uv.x != v[0].uv.x || !(v[2].uv.x > v[0].uv.x) || !(v[2].uv.y > v[0].uv.y)) {
    return false;
  }
  const ImVec2 a = exact_position_at(xy, xy_stride, i);
  const ImVec2 b = exact_position_at(xy, xy_stride, i + 1u);
  const ImVec2 c = exact_position_at(xy, xy_stride, i + 2u);
  const ImVec2 d = exact_position_at(xy, xy_stride, i + 3u);
  const float width = b.x - a.x;
  if (a.y != b.y || c.y != d.y || !(c.y > a.y) || !(width > 0.0f) ||
      !(std::fabs((c.x - d.x) - width) <= 1e-3f)) {
    return false;
  }
  quad = GlyphQuad{a.y, c.y, a.x, d.x, width, v[0].uv, v[2].uv};
  return true;
}

// Fills a convex polygon of one colour with horizontal runs of pixels, those
// whose centres lie inside it (left and top edges included), GL's rule; rows
// with the same run are merged into one rectangle. A filled shape (a rounded
// rectangle, a circle, a line's segment) comes from ImGui as a fan of
// triangles; SDL's software rasteriser would go over each of them in full and
// would cut a thin slanted segment's corners to whole pixels.
void fill_convex(SDL_Renderer* renderer, const std::vector<ImVec2>& polygon, ImU32 colour,
                 std::vector<SDL_Rect>& rects) {
  float top = polygon[0].y;
  float bottom = polygon[0].y;
  for (const ImVec2& p : polygon) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  rects.clear();
  const std::size_t n = polygon.size();
  const int first_row = static_cast<int>(std::ceil(top - 0.5f));
  const int end_row = static_cast<int>(std::ceil(bottom - 0.5f));
  for (int row = first_row; row < end_row; ++row) {
    const float y = static_cast<float>(row) + 0.5f;
    float left = std::numeric_limits<float>::infinity();
    float right = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
      const ImVec2 a = polygon[i];
      const ImVec2 b = polygon[(i + 1) % n];
      if ((a.y <= y) == (b.y <= y)) continue;  // the edge does not cross this row
      const float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (!(right > left)) continue;
    const int x0 = static_cast<int>(std::ceil(left - 0.5f));
    const int x1 = static_cast<int>(std::ceil(right - 0.5f));
    if (x1 <= x0) continue;
    if (!rects.empty()) {
      SDL_Rect& last = rects.back();
      if (last.x == x0 && last.w == x1 - x0 && last.y + last.h == row) {
        ++last.h;
        continue;
      }
    }
    rects.push_back(SDL_Rect{x0, row, x1 - x0, 1});
  }
  if (rects.empty()) return;
  SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(colour >> IM_COL32_R_SHIFT),
                         static_cast<Uint8>(colour >> IM_COL32_G_SHIFT),
                         static_cast<Uint8>(colour >> IM_COL32_B_SHIFT),
                         static_cast<Uint8>(colour >> IM_COL32_A_SHIFT));
  // An opaque colour replaces what is under it: no blending to compute.
  const bool opaque = (colour & IM_COL32_A_MASK) == IM_COL32_A_MASK;
  if (opaque) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_RenderFillRects(renderer, rects.data(), static_cast<int>(rects.size()));
  if (opaque) SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

}  // namespace

Uint8 colour_byte(float unit) { return saturate_cast<Uint8>(unit * 255.0f + 0.5f); }

void declare_sdl_geometry_backend(ImGuiIO& io) {
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

SDL_Texture* create_atlas_texture(SDL_Renderer* renderer, ImFontAtlas& atlas) {
  unsigned char* alpha = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
  if (!alpha || width <= 0 || height <= 0) return nullptr;
  // White glyphs whose coverage is their alpha, written straight into the
  // texture's own pixels in the renderer's layout (ARGB): no copy of a few
  // million pixels is made and copied again, and each page of memory is
  // touched once. The atlas keeps its 8-bit pixels, a quarter of the size,
  // for windows opened later.
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture) return nullptr;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0 || !pixels || pitch < width * 4) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * pitch);
    const unsigned char* from = alpha + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[x] = (static_cast<std::uint32_t>(from[x]) << 24) | 0x00ffffffu;
    }
  }
  SDL_UnlockTexture(texture);
  return texture;
}

bool upload_rgba_texture(SDL_Renderer* renderer, SDL_Texture*& texture, int width, int height,
                         const std::uint32_t* pixels) {
  if (!renderer || width <= 0 || height <= 0 || !pixels) return false;
  if (texture) {
    int w = 0;
    int h = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0 || w != width || h != height) {
      SDL_DestroyTexture(texture);
      texture = nullptr;
    }
  }
  if (!texture) {
    // The layout of SDL's own surfaces and windows: the software renderer
    // copies such a texture without converting each pixel.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width,
                                height);
    if (!texture) return false;
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint32_t> argb(count);
  std::uint32_t alpha_and = 0xffffffffu;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];  // A B G R from the top byte down
    alpha_and &= p;
    argb[i] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
  }
  // An image with no transparent pixel is copied, not blended (the painter
  // blends it again when it is drawn see-through).
  const bool opaque = (alpha_and & IM_COL32_A_MASK) == IM_COL32_A_MASK;
  SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return SDL_UpdateTexture(texture, nullptr, argb.data(), width * 4) == 0;
}

void adapt_style_to_software_painter(ImGuiStyle& style) {
  style.AntiAliasedLines = false;
  style.AntiAliasedFill = false;
}

PaintOptions software_paint_options(const ImFontAtlas& atlas, const SDL_Texture* atlas_texture,
                                    GlyphCache* glyphs) {
  PaintOptions options;
  options.glyphs = glyphs;
  options.atlas = &atlas;
  options.software_rasteriser = true;
  if (atlas.TexWidth > 0 && atlas.TexHeight > 0) {
    options.uv_nudge = ImVec2(0.5f / static_cast<float>(atlas.TexWidth),
                              0.5f / static_cast<float>(atlas.TexHeight));
  }
  options.solid_texture = atlas_texture;
  options.solid_uv = atlas.TexUvWhitePixel;
  return options;
}

GeometryStats paint_draw_data(SDL_Renderer* renderer, const ImDrawData& data,
                              const PaintOptions& options) {
  const ImVec2 uv_nudge = options.uv_nudge;
  GeometryStats stats;
  const float scale_x = usable_scale(data.FramebufferScale.x);
  const float scale_y = usable_scale(data.FramebufferScale.y);
  if (!renderer || !(data.DisplaySize.x * scale_x >= 1.0f) ||
      !(data.DisplaySize.y * scale_y >= 1.0f)) {
    return stats;
  }
  const RendererStateGuard guard(renderer);
  // Vertices stay in points; SDL scales them (and the clip rectangles) to pixels.
  SDL_RenderSetScale(renderer, scale_x, scale_y);
  SDL_RenderSetViewport(renderer, nullptr);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

  const ImVec2 origin = data.DisplayPos;
  const bool shifted = origin.x != 0.0f || origin.y != 0.0f;
  std::vector<float> moved;   // positions relative to the target, only when shifted
  std::vector<float> placed;  // on pixel edges, for SDL's rasteriser
  const bool nudged = uv_nudge.x != 0.0f || uv_nudge.y != 0.0f;
  std::vector<float> nudged_uv;
  std::vector<ImVec2> polygon;
  const bool unit_scale = scale_x == 1.0f && scale_y == 1.0f;
  std::vector<SDL_Rect> rects;
  // The painted rectangle in points, widened to whole points.
  const bool limited = options.limit != nullptr;
  SDL_Rect limit{};
  if (limited) {
    const SDL_Rect& px = *options.limit;
    const int left = static_cast<int>(std::floor(static_cast<float>(px.x) / scale_x));
    const int top = static_cast<int>(std::floor(static_cast<float>(px.y) / scale_y));
    limit = SDL_Rect{left, top,
                     static_cast<int>(std::ceil(static_cast<float>(px.x + px.w) / scale_x)) - left,
                     static_cast<int>(std::ceil(static_cast<float>(px.y + px.h) / scale_y)) - top};
  }
  std::vector<ImDrawIdx> kept;  // the triangles of a run that reach the painted rectangle
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    if (!list || list->VtxBuffer.Size == 0) continue;
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const float* xy = &vertices->pos.x;
    int xy_stride = kVertexStride;
    if (shifted) {
      moved.resize(static_cast<std::size_t>(list->VtxBuffer.Size) * 2);
      for (int i = 0; i < list->VtxBuffer.Size; ++i) {
        moved[2 * i] = vertices[i].pos.x - origin.x;
        moved[2 * i + 1] = vertices[i].pos.y - origin.y;
      }
      xy = moved.data();
      xy_stride = static_cast<int>(2 * sizeof(float));
    }
    // What SDL is given; exact positions still serve glyphs and the limit.
    const float* sdl_xy = xy;
    int sdl_stride = xy_stride;
    if (unit_scale && options.software_rasteriser) {
      placed.resize(static_cast<std::size_t>(list->VtxBuffer.Size) * 2);
      for (int i = 0; i < list->VtxBuffer.Size; ++i) {
        const ImVec2 p = exact_position_at(xy, xy_stride, static_cast<std::size_t>(i));
        placed[2 * i] = on_pixel_edge(p.x);
        placed[2 * i + 1] = on_pixel_edge(p.y);
      }
      sdl_xy = placed.data();
      sdl_stride = static_cast<int>(2 * sizeof(float));
    }
    const auto* colours = reinterpret_cast<const SDL_Color*>(&vertices->col);
    const float* uv = &vertices->uv.x;
    int uv_stride = kVertexStride;
    if (nudged) {
      nudged_uv.resize(static_cast<std::size_t>(list->VtxBuffer.Size) * 2);
      for (int i = 0; i < list->VtxBuffer.Size; ++i) {
        // SDL refuses a mesh with a coordinate outside the texture.
        nudged_uv[2 * i] = std::clamp(vertices[i].uv.x + uv_nudge.x, 0.0f, 1.0f);
        nudged_uv[2 * i + 1] = std::clamp(vertices[i].uv.y + uv_nudge.y, 0.0f, 1.0f);
      }
      uv = nudged_uv.data();
      uv_stride = static_cast<int>(2 * sizeof(float));
    }
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        // The reset marker asks for the state set above, which painting keeps.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        continue;
      }
      const std::size_t first_index = cmd.IdxOffset;
      const std::size_t index_count = cmd.ElemCount;
      const std::size_t first_vertex = cmd.VtxOffset;
      SDL_Rect clip = clip_rect_of(cmd, origin, data.DisplaySize);
      if (limited && SDL_IntersectRect(&clip, &limit, &clip) == SDL_FALSE) clip = SDL_Rect{};
      if (index_count == 0 || clip.w <= 0 || clip.h <= 0 ||
          first_vertex >= static_cast<std::size_t>(list->VtxBuffer.Size) ||
          first_index + index_count > static_cast<std::size_t>(list->IdxBuffer.Size)) {
        ++stats.skipped;
        continue;
      }
      SDL_RenderSetClipRect(renderer, &clip);
      const int vertex_count = list->VtxBuffer.Size - static_cast<int>(first_vertex);
      const std::size_t xy_step = first_vertex * static_cast<std::size_t>(xy_stride);
      const auto* xy_at =
          reinterpret_cast<const float*>(reinterpret_cast<const char*>(xy) + xy_step);
      const auto* sdl_xy_at =
          reinterpret_cast<const float*>(reinterpret_cast<const char*>(sdl_xy) +
                                         first_vertex * static_cast<std::size_t>(sdl_stride));
      const std::size_t step = first_vertex * sizeof(ImDrawVert);
      const auto* colours_at =
          reinterpret_cast<const SDL_Color*>(reinterpret_cast<const char*>(colours) + step);
      const auto* uv_at = reinterpret_cast<const float*>(
          reinterpret_cast<const char*>(uv) + first_vertex * static_cast<std::size_t>(uv_stride));
      bool painted = true;
      // Whether a triangle can touch a pixel of the clip rectangle (which
      // holds the painted rectangle): its corners' box meets it.
      const float clip_x0 = static_cast<float>(clip.x);
      const float clip_y0 = static_cast<float>(clip.y);
      const float clip_x1 = static_cast<float>(clip.x + clip.w);
      const float clip_y1 = static_cast<float>(clip.y + clip.h);
      auto reaches = [&](const ImDrawIdx* t) {
        float x0 = std::numeric_limits<float>::infinity();
        float y0 = x0;
        float x1 = -x0;
        float y1 = -x0;
        for (int c = 0; c < 3; ++c) {
          const auto* p = reinterpret_cast<const float*>(reinterpret_cast<const char*>(xy_at) +
                                                         static_cast<std::size_t>(t[c]) *
                                                             static_cast<std::size_t>(xy_stride));
          x0 = std::min(x0, p[0]);
          x1 = std::max(x1, p[0]);
          y0 = std::min(y0, p[1]);
          y1 = std::max(y1, p[1]);
        }
        return x1 >= clip_x0 - 1.0f && x0 <= clip_x1 + 1.0f && y1 >= clip_y0 - 1.0f &&
               y0 <= clip_y1 + 1.0f;
      };
      auto paint = [&](SDL_Texture* texture, const ImDrawIdx* indices, std::size_t count) {
        if (limited) {
          kept.clear();
          for (std::size_t t = 0; t + 3 <= count; t += 3) {
            // An index past the list is left to SDL, which refuses the mesh.
            const bool inside = indices[t] < vertex_count && indices[t + 1] < vertex_count &&
                                indices[t + 2] < vertex_count;
            if (!inside || reaches(indices + t)) {
              kept.insert(kept.end(), indices + t, indices + t + 3);
            } else {
              ++stats.left_out;
            }
          }
          if (kept.empty()) return;
          indices = kept.data();
          count = kept.size();
        }
        painted = SDL_RenderGeometryRaw(
                      renderer, texture, sdl_xy_at, sdl_stride, colours_at, kVertexStride,
                      texture ? uv_at : nullptr, texture ? uv_stride : 0, vertex_count, indices,
                      static_cast<int>(count), static_cast<int>(sizeof(ImDrawIdx))) == 0 &&
                  painted;
      };
      auto count_command = [&] {
        if (painted) {
          ++stats.commands;
        } else {
          ++stats.failures;
        }
      };
      auto* texture = static_cast<SDL_Texture*>(cmd.GetTexID());
      const ImDrawIdx* indices = list->IdxBuffer.Data + first_index;
      if (!texture || texture != options.solid_texture || index_count < 3) {
        // An opaque image is copied unless a vertex asks for it see-through.
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        bool see_through = false;
        if (texture && SDL_GetTextureBlendMode(texture, &mode) == 0 && mode == SDL_BLENDMODE_NONE) {
          for (std::size_t k = 0; k < index_count && !see_through; ++k) {
            const ImDrawIdx i = indices[k];
            see_through = i < vertex_count &&
                          (vertices[first_vertex + i].col & IM_COL32_A_MASK) != IM_COL32_A_MASK;
          }
        }
        if (see_through) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        paint(texture, indices, index_count);
        if (see_through) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        count_command();
        continue;
      }
      // Runs of shape triangles and of textured ones, in their order.
      const ImDrawVert* corners = vertices + first_vertex;
      auto solid = [&](std::size_t t) {
        for (std::size_t c = 0; c < 3; ++c) {
          const ImDrawIdx i = indices[t + c];
          // An index past the list is left to SDL, which refuses the mesh.
          if (i >= vertex_count) return false;
          const ImVec2 uv_c = corners[i].uv;
          if (uv_c.x != options.solid_uv.x || uv_c.y != options.solid_uv.y) return false;
        }
        return true;
      };
      // A run of shape triangles: fans of one colour filled by rows, the rest
      // handed to SDL without the texture.
      auto paint_solid = [&](std::size_t begin, std::size_t end) {
        std::size_t pending = begin;  // start of triangles not painted yet
        std::size_t t = begin;
        while (t < end) {
          const ImDrawIdx hub = indices[t];
          const ImU32 colour = corners[hub].col;
          std::size_t fan_end = t;
          while (fan_end < end && indices[fan_end] == hub &&
                 (fan_end == t || indices[fan_end + 1] == indices[fan_end - 1]) &&
                 corners[indices[fan_end + 1]].col == colour &&
                 corners[indices[fan_end + 2]].col == colour) {
            fan_end += 3;
          }
          // At another scale SDL would stretch the rows, not cut the
          // triangles the same way. Unless its corners would be moved, a
          // lone triangle is left to SDL.
          if (fan_end - t < (options.software_rasteriser ? 3u : 6u) || !unit_scale) {
            t += 3;
            continue;
          }
          if (pending < t) paint(nullptr, indices + pending, t - pending);
          if (limited) {
            bool near = false;
            for (std::size_t k = t; k < fan_end && !near; k += 3) near = reaches(indices + k);
            if (!near) {
              stats.left_out += static_cast<int>((fan_end - t) / 3);
              t = fan_end;
              pending = fan_end;
              continue;
            }
          }
          polygon.clear();
          polygon.push_back(exact_position_at(xy_at, xy_stride, hub));
          polygon.push_back(exact_position_at(xy_at, xy_stride, indices[t + 1]));
          for (std::size_t k = t; k < fan_end; k += 3) {
            polygon.push_back(exact_position_at(xy_at, xy_stride, indices[k + 2]));
          }
          fill_convex(renderer, polygon, colour, rects);
          t = fan_end;
          pending = fan_end;
        }
        if (pending < end) paint(nullptr, indices + pending, end - pending);
      };
      // A run of atlas triangles: glyphs through the glyph cache, the rest
      // handed to SDL.
      auto paint_textured = [&](std::size_t begin, std::size_t end) {
        if (!options.glyphs || !options.atlas || !unit_scale) {
          paint(texture, indices + begin, end - begin);
          return;
        }
        std::size_t pending = begin;
        GlyphQuad quad;
        for (std::size_t t = begin; t + 6 <= end;) {
          if (!glyph_quad_at(indices + t, vertex_count, corners, xy_at, xy_stride, quad)) {
            t += 3;
            continue;
          }
          if (limited && !reaches(indices + t) && !reaches(indices + t + 3)) {
            if (pending < t) paint(texture, indices + pending, t - pending);
            stats.left_out += 2;
          } else {
            if (pending < t) paint(texture, indices + pending, t - pending);
            if (!options.glyphs->paint(quad, *options.atlas, corners[indices[t]].col)) {
              paint(texture, indices + t, 6);
            }
          }
          t += 6;
          pending = t;
        }
        if (pending < end) paint(texture, indices + pending, end - pending);
      };
      auto paint_run = [&](bool is_solid, std::size_t begin, std::size_t end) {
        if (is_solid) {
          paint_solid(begin, end);
        } else {
          paint_textured(begin, end);
        }
      };
      std::size_t run_start = 0;
      bool run_solid = solid(0);
      for (std::size_t t = 3; t + 3 <= index_count; t += 3) {
        const bool s = solid(t);
        if (s == run_solid) continue;
        paint_run(run_solid, run_start, t);
        run_start = t;
        run_solid = s;
      }
      paint_run(run_solid, run_start, index_count - index_count % 3);
      count_command();
    }
  }
  return stats;
}

}  // namespace corvane
