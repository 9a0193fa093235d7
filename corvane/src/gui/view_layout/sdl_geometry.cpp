#include "gui/view_layout/sdl_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace corvane {
namespace {

// ImGui packs a colour as R | G << 8 | B << 16 | A << 24: on a little-endian
// machine its bytes are R, G, B, A in memory, which is SDL_Color. The vertex
// colours are handed to SDL in place, so this layout is required.
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "vertex colours are read as SDL_Color in place");
static_assert(sizeof(SDL_Color) == sizeof(ImU32));

constexpr int kVertexStride = static_cast<int>(sizeof(ImDrawVert));

float usable_scale(float s) { return std::isfinite(s) && s > 0.0f ? s : 1.0f; }

// The renderer state that painting changes, put back by the destructor.
class RendererStateGuard {
 public:
  explicit RendererStateGuard(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RenderGetViewport(renderer_, &viewport_);
    clip_enabled_ = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    SDL_RenderGetClipRect(renderer_, &clip_);
    SDL_RenderGetScale(renderer_, &scale_x_, &scale_y_);
  }
  ~RendererStateGuard() {
    // The viewport and clip rectangle are stored scaled: the scale goes back first.
    SDL_RenderSetScale(renderer_, scale_x_, scale_y_);
    SDL_RenderSetViewport(renderer_, &viewport_);
    SDL_RenderSetClipRect(renderer_, clip_enabled_ ? &clip_ : nullptr);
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

}  // namespace

void declare_sdl_geometry_backend(ImGuiIO& io) {
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

SDL_Texture* create_atlas_texture(SDL_Renderer* renderer, ImFontAtlas& atlas) {
  unsigned char* alpha = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
  if (!alpha || width <= 0 || height <= 0) return nullptr;
  // The white RGBA form lives only for the upload: the atlas keeps its 8-bit
  // pixels, a quarter of the size, for windows opened later.
  std::vector<std::uint32_t> rgba(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = IM_COL32(255, 255, 255, alpha[i]);
  SDL_Texture* texture = nullptr;
  if (!upload_rgba_texture(renderer, texture, width, height, rgba.data())) {
    if (texture) SDL_DestroyTexture(texture);
    return nullptr;
  }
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
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width,
                                height);
    if (!texture) return false;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  }
  return SDL_UpdateTexture(texture, nullptr, pixels, width * 4) == 0;
}

GeometryStats paint_draw_data(SDL_Renderer* renderer, const ImDrawData& data, ImVec2 uv_nudge) {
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
  std::vector<float> moved;  // positions relative to the target, only when shifted
  const bool nudged = uv_nudge.x != 0.0f || uv_nudge.y != 0.0f;
  std::vector<float> nudged_uv;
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
      const SDL_Rect clip = clip_rect_of(cmd, origin, data.DisplaySize);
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
      const std::size_t step = first_vertex * sizeof(ImDrawVert);
      const auto* colours_at =
          reinterpret_cast<const SDL_Color*>(reinterpret_cast<const char*>(colours) + step);
      const auto* uv_at = reinterpret_cast<const float*>(
          reinterpret_cast<const char*>(uv) + first_vertex * static_cast<std::size_t>(uv_stride));
      const int rc = SDL_RenderGeometryRaw(
          renderer, static_cast<SDL_Texture*>(cmd.GetTexID()), xy_at, xy_stride, colours_at,
          kVertexStride, uv_at, uv_stride, vertex_count, list->IdxBuffer.Data + first_index,
          static_cast<int>(index_count), static_cast<int>(sizeof(ImDrawIdx)));
      if (rc == 0) {
        ++stats.commands;
      } else {
        ++stats.failures;
      }
    }
  }
  return stats;
}

}  // namespace corvane
