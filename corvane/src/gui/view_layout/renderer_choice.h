// Which renderer draws the windows. The operator's stored choice wins, then
// the command-line option; with neither, the program looks at the GL driver:
// on a software GL driver (no graphics card, or a remote or virtual display)
// SDL's own software renderer, writing straight into the window's shared
// memory image, costs several times less than rasterising through GL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class RendererKind { OpenGl, Gpu };

struct RendererChoice {
  RendererKind kind = RendererKind::OpenGl;
  // The GPU-layer path on SDL's software renderer, its picture put on the
  // window's memory image rather than drawn through GL.
  bool software = false;
  friend bool operator==(const RendererChoice&, const RendererChoice&) = default;
};

// The choice made by the operator: the stored `graphics_renderer` ("Gpu" or
// "OpenGl"; any other value counts as none), else the command-line option;
// nothing when neither chooses.
std::optional<RendererKind> chosen_renderer(const std::optional<std::string>& stored,
                                            bool gpu_option);

// What tells a software GL driver apart, each sign optional.
struct GlDriverSigns {
  // The environment variables with which Mesa is told to rasterise in
  // software (empty: not set).
  std::string libgl_always_software;
  std::string gallium_driver;
  // The GL_RENDERER text, when something read it.
  std::optional<std::string> gl_renderer;
  // Whether the display offers direct GL rendering on a graphics card
  // (X11: the DRI2, DRI3 or a vendor GLX extension); nothing when unknown.
  std::optional<bool> display_direct_gl;
};

// A GL_RENDERER text that names a software rasteriser.
bool names_software_rasteriser(std::string_view gl_renderer);

bool software_gl_driver(const GlDriverSigns& signs);

// The renderer the program starts with.
RendererChoice choose_renderer(const std::optional<std::string>& stored, bool gpu_option,
                               const GlDriverSigns& signs);

// The signs this machine gives without loading a GL driver: the environment
// and the display's extensions.
GlDriverSigns gather_gl_driver_signs();

}  // namespace corvane
