#include "gui/view_layout/host_renderer.h"

#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gui/view_layout/sdl_geometry.h"
#include "support/text.h"

namespace corvane {
namespace {

GLuint gl_name(void* id) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id)); }

void* gl_id(GLuint name) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name)); }

void make_current(NativeSurface& s) {
  if (s.gl) SDL_GL_MakeCurrent(s.window, s.gl);
}

}  // namespace

std::uint32_t HostRenderer::window_flags() const {
  return kind_ == RendererKind::OpenGl ? SDL_WINDOW_OPENGL : 0;
}

void HostRenderer::prepare() {
  if (software_) {
    // The window's picture stays a shared memory image of the display: SDL
    // would otherwise draw it as a GL texture, loading the GL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return;
  }
  if (kind_ != RendererKind::OpenGl) return;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

Status HostRenderer::attach(NativeSurface& s, const NativeSurface* main) {
  if (kind_ == RendererKind::OpenGl) {
    if (main && main->gl) {
      // One GL context draws every window, made current on each in turn: a
      // window costs its framebuffer, not a context, and textures exist once.
      s.gl = main->gl;
      s.owns_gl = false;
    } else {
      s.gl = SDL_GL_CreateContext(s.window);
      if (!s.gl) return make_error(std::string("contexte OpenGL : ") + SDL_GetError());
      s.owns_gl = true;
    }
    if (SDL_GL_MakeCurrent(s.window, s.gl) != 0) {
      if (s.owns_gl) SDL_GL_DeleteContext(s.gl);
      s.gl = nullptr;
      return make_error(std::string("contexte OpenGL : ") + SDL_GetError());
    }
    // With one swap per window and per frame, waiting for the vertical
    // blank would stall the whole desktop (the interval belongs to the
    // window's drawable on some systems: set for each).
    SDL_GL_SetSwapInterval(0);
    ImGui_ImplSDL2_InitForOpenGL(s.window, s.gl);
    ImGui_ImplOpenGL3_Init("#version 150");
    return ok_status();
  }
  if (software_) return attach_software(s);
  s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
  if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  if (!s.renderer) return make_error(std::string("rendu SDL : ") + SDL_GetError());
  ImGui_ImplSDL2_InitForSDLRenderer(s.window);
  declare_sdl_geometry_backend(ImGui::GetIO());
  // Textures belong to one renderer: each window has its copy of the atlas.
  SDL_Texture* font = create_atlas_texture(s.renderer, *ImGui::GetIO().Fonts);
  if (!font) {
    const std::string error = std::string("texture des polices : ") + SDL_GetError();
    ImGui_ImplSDL2_Shutdown();
    SDL_DestroyRenderer(s.renderer);
    s.renderer = nullptr;
    return make_error(error);
  }
  s.font_tex = font;
  s.font_tex_known = true;
  return ok_status();
}

HostRenderer::~HostRenderer() {
  glyphs_.reset();
  if (canvas_) SDL_DestroyTexture(canvas_);
  if (shared_font_) SDL_DestroyTexture(shared_font_);
  if (shared_) SDL_DestroyRenderer(shared_);
  if (shared_base_) SDL_FreeSurface(shared_base_);
}

Status HostRenderer::attach_software(NativeSurface& s) {
  if (!shared_) {
    // The renderer's own surface is never drawn on: painting goes to the
    // canvas texture.
    shared_base_ = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    if (shared_base_) shared_ = SDL_CreateSoftwareRenderer(shared_base_);
    if (!shared_) return make_error(std::string("rendu SDL : ") + SDL_GetError());
    glyphs_ = std::make_unique<GlyphCache>(shared_);
  }
  if (!shared_font_) {
    shared_font_ = create_atlas_texture(shared_, *ImGui::GetIO().Fonts);
    if (!shared_font_) return make_error(std::string("texture des polices : ") + SDL_GetError());
  }
  s.renderer = shared_;
  s.font_tex = shared_font_;
  s.font_tex_known = true;
  ++attached_;
  ImGui_ImplSDL2_InitForSDLRenderer(s.window);
  declare_sdl_geometry_backend(ImGui::GetIO());
  return ok_status();
}

namespace {

// The pixels of a changed rectangle, those it touches; empty when it holds
// none. The painter paints no pixel outside a triangle's box: shapes have no
// smoothed edges there, and a pixel is painted when its centre is inside a
// triangle (SDL's corners are first moved to the nearest pixel edge, within
// the box).
SDL_Rect pixels_of(const ImVec4& r, ImVec2 scale, const SDL_Rect& whole) {
  if (!(r.z > r.x) || !(r.w > r.y)) return SDL_Rect{};
  const float sx = scale.x > 0.0f ? scale.x : 1.0f;
  const float sy = scale.y > 0.0f ? scale.y : 1.0f;
  const int x0 = saturate_cast<int>(std::floor(r.x * sx));
  const int y0 = saturate_cast<int>(std::floor(r.y * sy));
  const int x1 = saturate_cast<int>(std::ceil(r.z * sx));
  const int y1 = saturate_cast<int>(std::ceil(r.w * sy));
  SDL_Rect part{x0, y0, x1 - x0, y1 - y0};
  if (SDL_IntersectRect(&part, &whole, &part) == SDL_FALSE) return SDL_Rect{};
  return part;
}

}  // namespace

void HostRenderer::present_software(NativeSurface& s, const ChangedArea& changed) {
  s.painted_pixels = 0;
  SDL_Surface* target = SDL_GetWindowSurface(s.window);
  if (!target || target->w <= 0 || target->h <= 0) return;
  if (!canvas_ || canvas_w_ < target->w || canvas_h_ < target->h) {
    const int w = std::max(canvas_w_, target->w);
    const int h = std::max(canvas_h_, target->h);
    SDL_SetRenderTarget(shared_, nullptr);
    if (canvas_) SDL_DestroyTexture(canvas_);
    canvas_ = SDL_CreateTexture(shared_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    canvas_w_ = canvas_ ? w : 0;
    canvas_h_ = canvas_ ? h : 0;
    if (!canvas_) return;
  }
  ImDrawData* data = ImGui::GetDrawData();
  const SDL_Rect area{0, 0, target->w, target->h};
  // The window's image still shows its last picture: only the changed parts
  // are painted on the canvas, copied into the image and sent.
  const bool kept = s.painted_image == target && s.painted_w == target->w &&
                    s.painted_h == target->h && !changed.whole;
  std::array<SDL_Rect, ChangedArea::kMaxRects> parts{};
  int part_count = 0;
  if (kept) {
    const ImVec2 scale = data ? data->FramebufferScale : ImVec2(1.0f, 1.0f);
    for (int i = 0; i < changed.count; ++i) {
      const SDL_Rect part = pixels_of(changed.rects[static_cast<std::size_t>(i)], scale, area);
      if (part.w > 0 && part.h > 0) parts[static_cast<std::size_t>(part_count++)] = part;
    }
  } else {
    parts[0] = area;
    part_count = 1;
  }
  s.painted_image = nullptr;
  if (part_count == 0) {
    s.painted_image = target;
    return;
  }
  PaintOptions options = software_paint_options(*ImGui::GetIO().Fonts, shared_font_, glyphs_.get());
  SDL_SetRenderTarget(shared_, canvas_);
  SDL_RenderSetViewport(shared_, &area);
  long long painted = 0;
  for (int i = 0; i < part_count; ++i) {
    const SDL_Rect& part = parts[static_cast<std::size_t>(i)];
    SDL_RenderSetClipRect(shared_, &part);
    // The frame's background over the part (a clear would take the whole canvas).
    SDL_SetRenderDrawBlendMode(shared_, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(shared_, &part);
    SDL_RenderSetClipRect(shared_, nullptr);
    if (data) {
      options.limit = part.w < area.w || part.h < area.h ? &part : nullptr;
      paint_draw_data(shared_, *data, options);
    }
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    auto* at = static_cast<unsigned char*>(target->pixels) +
               static_cast<std::ptrdiff_t>(part.y) * target->pitch +
               static_cast<std::ptrdiff_t>(part.x) * target->format->BytesPerPixel;
    const int read =
        SDL_RenderReadPixels(shared_, &part, target->format->format, at, target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (read != 0) return;
    painted += static_cast<long long>(part.w) * part.h;
  }
  if (SDL_UpdateWindowSurfaceRects(s.window, parts.data(), part_count) != 0) return;
  s.painted_image = target;
  s.painted_w = target->w;
  s.painted_h = target->h;
  s.painted_pixels = painted;
}

void HostRenderer::new_frame(NativeSurface& s, const NativeSurface& main) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (s.font_tex_known) atlas->SetTexID(s.font_tex);
  if (kind_ == RendererKind::OpenGl) {
    // The context goes to a window only when GL work is done for it: here on
    // its first frame, when the back-end makes its GL objects; later at its
    // present and its texture updates. Binding it to another window costs
    // round trips to the display (and on a software GL driver a new shared
    // memory image), so a frame that presents one window binds at most that
    // window, and nothing when it is the one bound already.
    if (!s.font_tex_known) make_current(s);
    ImGui_ImplOpenGL3_NewFrame();
    // The GL texture holds the atlas now. ImGui makes the white RGBA form
    // again from the 8-bit pixels, a quarter of its size, when a window
    // opened later asks for it.
    if (atlas->TexPixelsRGBA32) {
      IM_FREE(atlas->TexPixelsRGBA32);
      atlas->TexPixelsRGBA32 = nullptr;
    }
  }
  if (!s.font_tex_known) {
    if (kind_ == RendererKind::OpenGl && &s != &main && main.font_tex_known) {
      // Every window draws with the one GL context: one copy of the atlas
      // serves them all.
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      s.font_tex = main.font_tex;
      atlas->SetTexID(s.font_tex);
    } else {
      s.font_tex = atlas->TexID;
    }
    s.font_tex_known = true;
  }
  if (software_) adapt_style_to_software_painter(ImGui::GetStyle());
  // The pointer's position is the window host's to set (from each window's
  // own events), after this.
  ImGui_ImplSDL2_NewFrame();
}

void HostRenderer::present(NativeSurface& s, ImVec4 c, const ChangedArea& changed) {
  ImDrawData* data = ImGui::GetDrawData();
  if (kind_ == RendererKind::OpenGl) {
    make_current(s);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s.window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(c.x, c.y, c.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (data) ImGui_ImplOpenGL3_RenderDrawData(data);
    SDL_GL_SwapWindow(s.window);
    return;
  }
  SDL_SetRenderDrawColor(s.renderer, colour_byte(c.x), colour_byte(c.y), colour_byte(c.z), 255);
  if (software_) {
    present_software(s, changed);
    return;
  }
  SDL_RenderClear(s.renderer);
  if (data) paint_draw_data(s.renderer, *data);
  SDL_RenderPresent(s.renderer);
}

void HostRenderer::detach(NativeSurface& s) {
  if (!s.imgui) return;
  ImGui::SetCurrentContext(s.imgui);
  if (kind_ == RendererKind::OpenGl) {
    make_current(s);
    // The back-end deletes its font texture and clears the shared atlas id.
    ImGui_ImplOpenGL3_Shutdown();
  } else if (software_) {
    // The shared renderer and its textures go with the last window.
    s.font_tex = nullptr;
    s.font_tex_known = false;
    if (s.renderer && --attached_ == 0) {
      glyphs_.reset();
      if (canvas_) SDL_DestroyTexture(canvas_);
      if (shared_font_) SDL_DestroyTexture(shared_font_);
      SDL_DestroyRenderer(shared_);
      SDL_FreeSurface(shared_base_);
      canvas_ = nullptr;
      shared_font_ = nullptr;
      shared_ = nullptr;
      shared_base_ = nullptr;
      canvas_w_ = canvas_h_ = 0;
    }
    s.renderer = nullptr;
  } else if (s.font_tex) {
    SDL_DestroyTexture(static_cast<SDL_Texture*>(s.font_tex));
    s.font_tex = nullptr;
    s.font_tex_known = false;
  }
  ImGui_ImplSDL2_Shutdown();
  if (s.gl && s.owns_gl) SDL_GL_DeleteContext(s.gl);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  s.gl = nullptr;
  s.renderer = nullptr;
}

void HostRenderer::replace_font_texture(NativeSurface& s, const NativeSurface& main) {
  // A window whose back-end has not taken a texture yet takes the new atlas
  // at its first frame.
  if (!s.font_tex_known) return;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (kind_ == RendererKind::OpenGl) {
    if (&s == &main) {
      make_current(s);
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
      s.font_tex = atlas.TexID;
    } else {
      s.font_tex = main.font_tex;
    }
    return;
  }
  if (software_) {
    if (&s == &main) {
      if (shared_font_) SDL_DestroyTexture(shared_font_);
      shared_font_ = create_atlas_texture(shared_, atlas);
    }
    s.font_tex = shared_font_;
    return;
  }
  if (s.font_tex) SDL_DestroyTexture(static_cast<SDL_Texture*>(s.font_tex));
  s.font_tex = create_atlas_texture(s.renderer, atlas);
}

bool HostRenderer::update_texture(NativeSurface& s, void*& id, int& width, int& height,
                                  int new_width, int new_height, const std::uint32_t* pixels) {
  if (new_width <= 0 || new_height <= 0 || !pixels) return false;
  if (kind_ == RendererKind::OpenGl) {
    make_current(s);
    GLuint name = gl_name(id);
    const bool fresh = name == 0 || width != new_width || height != new_height;
    if (name == 0) {
      glGenTextures(1, &name);
      id = gl_id(name);
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (fresh) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, new_width, new_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels);
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, new_width, new_height, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels);
    }
    width = new_width;
    height = new_height;
    return true;
  }
  auto* tex = static_cast<SDL_Texture*>(id);
  const bool done = upload_rgba_texture(s.renderer, tex, new_width, new_height, pixels);
  id = tex;
  if (done) {
    width = new_width;
    height = new_height;
  }
  return done;
}

void HostRenderer::release_texture(NativeSurface& s, void* id) {
  if (!id) return;
  if (kind_ == RendererKind::OpenGl) {
    make_current(s);
    GLuint name = gl_name(id);
    glDeleteTextures(1, &name);
    return;
  }
  SDL_DestroyTexture(static_cast<SDL_Texture*>(id));
}

}  // namespace corvane
