#include "gui/view_layout/renderer_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#if !defined(_WIN32)
#include <X11/Xlib.h>
#endif

namespace corvane {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Mesa reads its boolean variables as "1", "true" or "yes".
bool set_true(std::string_view value) {
  const std::string v = lower(value);
  return v == "1" || v == "true" || v == "yes";
}

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

#if !defined(_WIN32)
// Mesa draws on a graphics card of an X display only through DRI2 or DRI3;
// the proprietary drivers bring GLX extensions of their own. A display with
// none of them (a virtual frame buffer, a remote display) gets its GL drawn
// in software. Asking costs one connection and a few round trips, where
// loading the GL driver to read its name would cost tens of megabytes for
// the rest of the process.
std::optional<bool> x_display_direct_gl() {
  const std::string driver = lower(environment("SDL_VIDEODRIVER"));
  if (!driver.empty() && driver != "x11") return std::nullopt;
  const std::string name = environment("DISPLAY");
  if (name.empty()) return std::nullopt;
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return std::nullopt;
  bool direct = false;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX", "ATIFGLEXTENSION"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, extension, &opcode, &event, &error)) direct = true;
  }
  XCloseDisplay(display);
  return direct;
}
#endif

}  // namespace

std::optional<RendererKind> chosen_renderer(const std::optional<std::string>& stored,
                                            bool gpu_option) {
  if (stored == "Gpu") return RendererKind::Gpu;
  if (stored == "OpenGl") return RendererKind::OpenGl;
  if (gpu_option) return RendererKind::Gpu;
  return std::nullopt;
}

bool names_software_rasteriser(std::string_view gl_renderer) {
  const std::string name = lower(gl_renderer);
  for (const char* word :
       {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

bool software_gl_driver(const GlDriverSigns& signs) {
  if (set_true(signs.libgl_always_software)) return true;
  if (!signs.gallium_driver.empty() &&
      (names_software_rasteriser(signs.gallium_driver) || lower(signs.gallium_driver) == "swr")) {
    return true;
  }
  if (signs.gl_renderer) return names_software_rasteriser(*signs.gl_renderer);
  return signs.display_direct_gl == false;
}

RendererChoice choose_renderer(const std::optional<std::string>& stored, bool gpu_option,
                               const GlDriverSigns& signs) {
  if (const auto kind = chosen_renderer(stored, gpu_option)) return RendererChoice{*kind, false};
  if (software_gl_driver(signs)) return RendererChoice{RendererKind::Gpu, true};
  return RendererChoice{};
}

GlDriverSigns gather_gl_driver_signs() {
  GlDriverSigns signs;
  signs.libgl_always_software = environment("LIBGL_ALWAYS_SOFTWARE");
  signs.gallium_driver = environment("GALLIUM_DRIVER");
#if !defined(_WIN32)
  if (!set_true(signs.libgl_always_software) && signs.gallium_driver.empty()) {
    signs.display_direct_gl = x_display_direct_gl();
  }
#endif
  return signs;
}

}  // namespace corvane
