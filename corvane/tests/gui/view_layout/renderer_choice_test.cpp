/*
 * Checks the order in which a renderer is picked: a stored setting first, then the option flag,
 * then what is known of the GL driver. The small builders each make a set of driver signs with one
 * source of evidence filled in, and the first test runs a table of such sets through
 * choose_renderer. The other tests take its two parts alone: the explicit choice, which needs no
 * signs, and the recognition of software renderers by name.
 */
#include "gui/view_layout/renderer_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

const RendererChoice kOpenGl{RendererKind::OpenGl, false};
const RendererChoice kGpu{RendererKind::Gpu, false};
// Software drawing is no kind of its own: it is Gpu with the second member true, so kGpu and
// kSoftware differ only in that flag.
const RendererChoice kSoftware{RendererKind::Gpu, true};

// An unset sign is not the same as false: with no signs the table expects OpenGL, with
// display(false) software.
GlDriverSigns display(bool direct) {
  GlDriverSigns s;
  s.display_direct_gl = direct;
  return s;
}

GlDriverSigns renderer_named(const std::string& name) {
  GlDriverSigns s;
  s.gl_renderer = name;
  return s;
}

GlDriverSigns environment(const std::string& always_software, const std::string& gallium) {
  GlDriverSigns s;
  s.libgl_always_software = always_software;
  s.gallium_driver = gallium;
  return s;
}

struct Case {
  const char* what;
  std::optional<std::string> stored;
  bool gpu_option;
  GlDriverSigns signs;
  RendererChoice expected;
};

// An explicit Gpu, stored or by option, keeps the accelerated path even on a software display; the
// software flag is expected only where the driver signs decide.
TEST(RendererChoice, StoredChoiceThenOptionThenDriver) {
  const std::vector<Case> cases = {
      {"nothing known: OpenGL", std::nullopt, false, {}, kOpenGl},
      {"card on the display: OpenGL", std::nullopt, false, display(true), kOpenGl},
      {"software display: SDL software", std::nullopt, false, display(false), kSoftware},
      {"stored OpenGl kept on a software display", "OpenGl", false, display(false), kOpenGl},
      {"stored Gpu kept, accelerated path", "Gpu", false, display(false), kGpu},
      {"stored OpenGl beats the option", "OpenGl", true, display(false), kOpenGl},
      {"option without stored choice", std::nullopt, true, display(false), kGpu},
      {"unknown stored value counts as none", "Vulkan", false, display(false), kSoftware},
      {"unknown stored value, option decides", "gpu", true, display(false), kGpu},
      {"stored value compared with case", "opengl", false, display(true), kOpenGl},
      {"llvmpipe named", std::nullopt, false, renderer_named("llvmpipe (LLVM 15.0.6, 256 bits)"),
       kSoftware},
      {"softpipe named", std::nullopt, false, renderer_named("softpipe"), kSoftware},
      {"Windows' own GL", std::nullopt, false, renderer_named("GDI Generic"), kSoftware},
      {"card named, display unknown", std::nullopt, false,
       renderer_named("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"), kOpenGl},
      {"LIBGL_ALWAYS_SOFTWARE=1", std::nullopt, false, environment("1", ""), kSoftware},
      {"LIBGL_ALWAYS_SOFTWARE=true", std::nullopt, false, environment("true", ""), kSoftware},
      {"LIBGL_ALWAYS_SOFTWARE=0", std::nullopt, false, environment("0", ""), kOpenGl},
      {"GALLIUM_DRIVER=llvmpipe", std::nullopt, false, environment("", "llvmpipe"), kSoftware},
      {"GALLIUM_DRIVER=softpipe", std::nullopt, false, environment("", "softpipe"), kSoftware},
      {"GALLIUM_DRIVER=zink", std::nullopt, false, environment("", "zink"), kOpenGl},
      {"stored choice beats LIBGL_ALWAYS_SOFTWARE", "OpenGl", false, environment("1", ""), kOpenGl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_renderer(c.stored, c.gpu_option, c.signs), c.expected) << c.what;
  }
}

// chosen_renderer takes no driver signs. An empty result means that neither setting nor option
// decides, so the signs still have to be looked at.
TEST(RendererChoice, ExplicitChoiceNeedsNoDriverLook) {
  EXPECT_EQ(chosen_renderer(std::string("Gpu"), false), RendererKind::Gpu);
  EXPECT_EQ(chosen_renderer(std::string("OpenGl"), true), RendererKind::OpenGl);
  EXPECT_EQ(chosen_renderer(std::nullopt, true), RendererKind::Gpu);
  // The trailing space makes the value unknown, as names are matched whole.
  EXPECT_EQ(chosen_renderer(std::string("Gpu "), false), std::nullopt);
  EXPECT_EQ(chosen_renderer(std::nullopt, false), std::nullopt);
}

// Case does not matter and the name may stand inside a longer string. LLVM alone is no mark of
// software: the Radeon name in the table above contains it too.
TEST(RendererChoice, SoftwareRasteriserNames) {
  for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "LLVMPIPE", "softpipe",
                           "Mesa DRI swrast", "Software Rasterizer", "GDI Generic"}) {
    EXPECT_TRUE(names_software_rasteriser(name)) << name;
  }
  for (const char* name : {"", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
                           "NVIDIA GeForce GTX 1060/PCIe/SSE2", "virgl", "zink"}) {
    EXPECT_FALSE(names_software_rasteriser(name)) << name;
  }
}

}  // namespace
}  // namespace corvane
