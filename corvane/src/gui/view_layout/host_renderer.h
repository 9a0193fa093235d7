// The two drawing back-ends of the window host: OpenGL 3 (one GL context,
// created on the main window and made current on each window in turn) and the
// GPU layer through SDL's renderer. Internal to the window host.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>

#include "gui/view_layout/glyph_cache.h"
#include "gui/view_layout/present_gate.h"
#include "gui/view_layout/renderer_choice.h"
#include "support/result.h"

namespace corvane {

// One native window with its renderer and ImGui context.
struct NativeSurface {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  // The main window owns the GL context; the others borrow it.
  bool owns_gl = false;
  SDL_Renderer* renderer = nullptr;
  ImGuiContext* imgui = nullptr;
  // The font texture of this window's back-end: each back-end uploads its own
  // copy of the shared atlas and writes its id into the atlas, so the id is
  // kept here and put back before every frame of the window.
  ImTextureID font_tex = nullptr;
  bool font_tex_known = false;
  // The software path keeps the window's last picture in its memory image;
  // another image (a new size) is painted whole.
  const SDL_Surface* painted_image = nullptr;
  int painted_w = 0;
  int painted_h = 0;
  // Pixels painted by the last present (the software path), for tests.
  long long painted_pixels = 0;
};

class HostRenderer {
 public:
  explicit HostRenderer(RendererKind kind, bool software = false)
      : kind_(kind), software_(kind == RendererKind::Gpu && software) {}
  ~HostRenderer();
  HostRenderer(const HostRenderer&) = delete;
  HostRenderer& operator=(const HostRenderer&) = delete;
  RendererKind kind() const { return kind_; }
  bool software() const { return software_; }

  // Window flags the back-end needs.
  std::uint32_t window_flags() const;
  // Sets GL attributes or the software path's hints before the main window
  // is created.
  void prepare();
  // Creates the drawing context of a created window and the ImGui back-ends
  // (the window's ImGui context must be current). `main` is the main
  // window's surface for sharing, null for the main window itself.
  Status attach(NativeSurface& surface, const NativeSurface* main);
  // Starts a frame of the current ImGui context on `surface`; `main` is the
  // main window's surface (OpenGL windows share its font texture).
  void new_frame(NativeSurface& surface, const NativeSurface& main);
  // Draws the rendered ImGui frame of `surface` and presents it. The
  // software path paints only `changed` when it keeps the window's last
  // picture; the others paint the whole frame.
  void present(NativeSurface& surface, ImVec4 clear_colour,
               const ChangedArea& changed = ChangedArea{});
  void detach(NativeSurface& surface);
  // After the atlas of the current ImGui context was replaced between two
  // frames: uploads the new one in place of the window's font texture (the
  // main window first; the OpenGL and software paths share its copy).
  void replace_font_texture(NativeSurface& surface, const NativeSurface& main);

  bool update_texture(NativeSurface& surface, void*& id, int& width, int& height, int new_width,
                      int new_height, const std::uint32_t* pixels);
  void release_texture(NativeSurface& surface, void* id);

 private:
  // The software path: one renderer paints every window on a canvas of
  // its own, from which each window's picture is copied into the window's
  // memory image; the font atlas and the images exist once.
  Status attach_software(NativeSurface& surface);
  void present_software(NativeSurface& surface, const ChangedArea& changed);

  RendererKind kind_;
  bool software_;
  SDL_Surface* shared_base_ = nullptr;
  SDL_Renderer* shared_ = nullptr;
  SDL_Texture* shared_font_ = nullptr;
  std::unique_ptr<GlyphCache> glyphs_;
  SDL_Texture* canvas_ = nullptr;
  int canvas_w_ = 0;
  int canvas_h_ = 0;
  int attached_ = 0;
};

}  // namespace corvane
