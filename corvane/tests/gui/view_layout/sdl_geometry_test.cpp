// The SDL_Renderer painter of ImGui's draw data, on SDL's software renderer
// over a memory surface (no window, no display): colours, textures, clip
// rectangles, large meshes, an offset or scaled target, and the renderer's
// state left as it was.
#include "gui/view_layout/sdl_geometry.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace corvane {
namespace {

// Channels are int, so they print as numbers rather than characters.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// GoogleTest prints the colours of a failed comparison through this operator.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Each test gets its own ImGui context, memory surface, software renderer and font texture. A test
// records shapes through paint() and then reads the surface back with pixel().
class GeometryPainter : public ::testing::Test {
 protected:
  void SetUp() override { make_target(120, 100, 1.0f); }

  // Also run by make_target, so the pointers are cleared to make a second call harmless. The order
  // matters: the texture belongs to the renderer, and the renderer draws into the surface, so each
  // goes before what it depends on.
  void TearDown() override {
    if (font_) SDL_DestroyTexture(font_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (context_) ImGui::DestroyContext(context_);
    font_ = nullptr;
    renderer_ = nullptr;
    surface_ = nullptr;
    context_ = nullptr;
  }

  // A points x points target drawn at `scale` pixels per point.
  void make_target(int width, int height, float scale) {
    // Drops the target made by SetUp, so a test can switch to another size or scale midway.
    TearDown();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing an ini file, which would carry state between runs.
    io.IniFilename = nullptr;
    // The display size is in points while the surface below is in pixels: 60 x 50 points at scale
    // 2 give a 120 x 100 surface.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    io.DeltaTime = 1.0f / 60.0f;
    // ImGui splits large meshes by vertex offset only when the backend declares support for it, so
    // this comes before the first frame.
    declare_sdl_geometry_backend(io);
    // This format stores four bytes a pixel, which pixel() relies on.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width * scale),
                                              static_cast<int>(height * scale), 32,
                                              SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    font_ = create_atlas_texture(renderer_, *io.Fonts);
    ASSERT_NE(font_, nullptr) << SDL_GetError();
    // Text and filled shapes refer to the atlas by this id, so it must be set before anything is
    // drawn.
    io.Fonts->SetTexID(font_);
  }

  // One ImGui frame whose foreground list gets `draw`, painted over black.
  GeometryStats paint(const std::function<void(ImDrawList&)>& draw,
                      const std::function<void(ImDrawData&)>& adjust = {},
                      const PaintOptions& options = PaintOptions{}) {
    ImGui::NewFrame();
    draw(*ImGui::GetForegroundDrawList());
    ImGui::Render();
    ImDrawData& data = *ImGui::GetDrawData();
    // Runs between Render and painting, so a test can inspect or alter the finished draw data,
    // such as its DisplayPos.
    if (adjust) adjust(data);
    // Clearing with full alpha gives kBlack wherever nothing is painted.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const GeometryStats stats = paint_draw_data(renderer_, data, options);
    // SDL may hold draw calls back until the frame is presented; pixel() reads the surface memory
    // directly and needs them carried out.
    SDL_RenderPresent(renderer_);
    return stats;
  }

  // Options that paint shapes from their vertex colours alone.
  PaintOptions shapes_without_texture() const {
    PaintOptions options;
    options.solid_texture = font_;
    options.solid_uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    return options;
  }

  std::vector<Rgba> picture() const {
    std::vector<Rgba> all;
    for (int y = 0; y < surface_->h; ++y) {
      for (int x = 0; x < surface_->w; ++x) all.push_back(pixel(x, y));
    }
    return all;
  }

  // Takes surface pixels, not points, and does no bounds check: x and y must lie inside the
  // surface. Rows are stepped by pitch, in bytes, since a row may be longer than its pixels.
  Rgba pixel(int x, int y) const {
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + x * 4, 4);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(value, surface_->format, &r, &g, &b, &a);
    return {r, g, b, a};
  }

  static constexpr Rgba kBlack{0, 0, 0, 255};

  ImGuiContext* context_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* font_ = nullptr;
};

// Uneven channel values make a swap of red and blue show up.
TEST_F(GeometryPainter, FillsKeepTheirColourChannelsAndPlace) {
  const GeometryStats stats = paint([](ImDrawList& d) {
    d.AddRectFilled(ImVec2(10, 10), ImVec2(30, 30), IM_COL32(255, 128, 0, 255));
    d.AddRectFilled(ImVec2(40, 10), ImVec2(60, 30), IM_COL32(0, 64, 255, 255));
    // Half-transparent white over black.
    d.AddRectFilled(ImVec2(70, 10), ImVec2(90, 30), IM_COL32(255, 255, 255, 128));
  });
  // Neighbouring rectangles may share one command, so only a lower bound holds.
  EXPECT_GE(stats.commands, 1);
  EXPECT_EQ(stats.failures, 0);
  EXPECT_EQ(pixel(20, 20), (Rgba{255, 128, 0, 255}));
  EXPECT_EQ(pixel(50, 20), (Rgba{0, 64, 255, 255}));
  // White at alpha 128 over black gives about 128 in each channel; the tolerance covers blend
  // rounding, but the three must agree.
  const Rgba grey = pixel(80, 20);
  EXPECT_NEAR(grey.r, 128, 2);
  EXPECT_EQ(grey.r, grey.g);
  EXPECT_EQ(grey.g, grey.b);
  EXPECT_EQ(pixel(5, 5), kBlack);
  EXPECT_EQ(pixel(35, 20), kBlack);
  EXPECT_EQ(pixel(20, 35), kBlack);
}

TEST_F(GeometryPainter, TextIsDrawnFromTheAtlasTexture) {
  paint([](ImDrawList& d) { d.AddText(ImVec2(5, 40), IM_COL32(255, 255, 255, 255), "MMMM"); });
  // The box searched is 35 x 15, or 525 pixels, so between 41 and 484 of them must be lit.
  int lit = 0;
  for (int y = 40; y < 55; ++y) {
    for (int x = 5; x < 40; ++x) lit += pixel(x, y).r > 128 ? 1 : 0;
  }
  EXPECT_GT(lit, 40);            // glyph strokes, not a blank box ...
  EXPECT_LT(lit, 35 * 15 - 40);  // ... nor a solid one
  EXPECT_EQ(pixel(60, 47), kBlack);
}

// The green square spans 30 to 70 but its clip only 40 to 50, so the black samples lie inside the
// shape or its bounds and outside the clip.
TEST_F(GeometryPainter, CommandsAreCutToTheirClipRectangle) {
  const GeometryStats stats = paint([](ImDrawList& d) {
    d.PushClipRect(ImVec2(40, 40), ImVec2(50, 50));
    d.AddRectFilled(ImVec2(30, 30), ImVec2(70, 70), IM_COL32(0, 255, 0, 255));
    d.PopClipRect();
    // Wholly outside the target: nothing to paint.
    d.PushClipRect(ImVec2(500, 500), ImVec2(600, 600));
    d.AddRectFilled(ImVec2(0, 0), ImVec2(600, 600), IM_COL32(255, 0, 0, 255));
    d.PopClipRect();
  });
  EXPECT_EQ(pixel(45, 45), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pixel(41, 41), (Rgba{0, 255, 0, 255}));
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{35, 35}, {55, 45}, {45, 55}, {65, 65}})
    EXPECT_EQ(pixel(x, y), kBlack) << x << "," << y;
  // The red rectangle covers the whole target, but its clip lies beyond it: the command must be
  // counted as skipped and leave (10, 10) black.
  EXPECT_GE(stats.skipped, 1);
  EXPECT_EQ(pixel(10, 10), kBlack);
}

TEST_F(GeometryPainter, MeshesPast16BitIndicesUseTheVertexOffset) {
  // 20 000 one-point squares: 80 000 vertices, more than 16-bit indices reach.
  const auto draw = [](ImDrawList& d) {
    for (int i = 0; i < 20000; ++i) {
      d.AddRectFilled(ImVec2(1, 1), ImVec2(2, 2), IM_COL32(40, 40, 40, 255));
    }
    // Drawn last, so its vertices lie past the first 65,536. With the offset ignored, its indices
    // would pick vertices of the small grey squares instead.
    d.AddRectFilled(ImVec2(100, 80), ImVec2(110, 90), IM_COL32(255, 0, 255, 255));
  };
  bool offset_seen = false;
  paint(draw, [&](ImDrawData& data) {
    for (int n = 0; n < data.CmdListsCount; ++n) {
      for (const ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer) offset_seen |= cmd.VtxOffset > 0;
    }
  });
  // Without a command that has an offset, the colour check below would prove nothing.
  ASSERT_TRUE(offset_seen);
  EXPECT_EQ(pixel(105, 85), (Rgba{255, 0, 255, 255}));
  EXPECT_EQ(pixel(95, 85), kBlack);
}

TEST_F(GeometryPainter, TargetOriginAndScaleAreApplied) {
  const auto square = [](ImDrawList& d) {
    d.AddRectFilled(ImVec2(20, 20), ImVec2(40, 40), IM_COL32(255, 0, 0, 255));
  };
  // The target shows the area from (10, 0): everything moves 10 points left.
  paint(square, [](ImDrawData& data) { data.DisplayPos = ImVec2(10, 0); });
  // The square moves from 20..40 to 10..30 across, so x = 15 is now inside and x = 35, inside
  // before, is outside.
  EXPECT_EQ(pixel(15, 30), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(35, 30), kBlack);

  make_target(60, 50, 2.0f);
  paint(square);
  EXPECT_EQ(pixel(45, 45), (Rgba{255, 0, 0, 255}));  // (22.5, 22.5) in points
  // At scale 2 the square covers pixels 40 to 79; the far edge at 80 is excluded.
  EXPECT_EQ(pixel(79, 79), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(85, 85), kBlack);
  EXPECT_EQ(pixel(35, 35), kBlack);
}

// The painter sets clip rectangles of its own for the commands, so the caller's must be restored
// afterwards. The clip drawn with differs from the one set here, so a leftover would be noticed.
TEST_F(GeometryPainter, RendererStateIsPutBack) {
  const SDL_Rect clip{3, 4, 50, 60};
  SDL_RenderSetScale(renderer_, 1.0f, 1.0f);
  SDL_RenderSetClipRect(renderer_, &clip);
  paint([](ImDrawList& d) {
    d.PushClipRect(ImVec2(0, 0), ImVec2(10, 10));
    d.AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32(255, 255, 255, 255));
    d.PopClipRect();
  });
  SDL_Rect after{};
  SDL_RenderGetClipRect(renderer_, &after);
  EXPECT_TRUE(SDL_RenderIsClipEnabled(renderer_));
  EXPECT_EQ(after.x, clip.x);
  EXPECT_EQ(after.y, clip.y);
  EXPECT_EQ(after.w, clip.w);
  EXPECT_EQ(after.h, clip.h);
}

// The texture is passed by reference: null gets a new one, the same size keeps the pointer, and
// another size ends with a texture of that size.
TEST_F(GeometryPainter, ImageTexturesAreReusedOrReplacedBySize) {
  std::vector<std::uint32_t> pixels(8 * 4, IM_COL32(0, 200, 100, 255));
  SDL_Texture* texture = nullptr;
  ASSERT_TRUE(upload_rgba_texture(renderer_, texture, 8, 4, pixels.data()));
  SDL_Texture* first = texture;
  ASSERT_TRUE(upload_rgba_texture(renderer_, texture, 8, 4, pixels.data()));
  EXPECT_EQ(texture, first);
  pixels.resize(16 * 4, IM_COL32(0, 200, 100, 255));
  ASSERT_TRUE(upload_rgba_texture(renderer_, texture, 16, 4, pixels.data()));
  int w = 0, h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 4);
  // A zero width is refused, and the texture already held stays usable, as the drawing below
  // shows.
  EXPECT_FALSE(upload_rgba_texture(renderer_, texture, 0, 4, pixels.data()));

  paint([&](ImDrawList& d) { d.AddImage(texture, ImVec2(10, 10), ImVec2(42, 18)); });
  EXPECT_EQ(pixel(25, 14), (Rgba{0, 200, 100, 255}));
  // The test owns the texture and frees it while the renderer still exists.
  SDL_DestroyTexture(texture);
}

// An opaque image is copied, a see-through one blended, and an opaque one
// drawn with a see-through tint blended too.
TEST_F(GeometryPainter, ImagesBlendOnlyWhereSomethingIsSeeThrough) {
  struct Case {
    ImU32 image;
    ImU32 tint;
    Rgba expected;
  };
  // At alpha 128, 200 becomes 200 * 128 / 255, about 100, and 40 becomes about 20. The result is
  // the same whether the alpha comes from the image or from the tint.
  const Case cases[] = {
      {IM_COL32(200, 40, 0, 255), IM_COL32(255, 255, 255, 255), {200, 40, 0, 255}},
      {IM_COL32(200, 40, 0, 128), IM_COL32(255, 255, 255, 255), {100, 20, 0, 255}},
      {IM_COL32(200, 40, 0, 255), IM_COL32(255, 255, 255, 128), {100, 20, 0, 255}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> pixels(4 * 4, c.image);
    SDL_Texture* texture = nullptr;
    ASSERT_TRUE(upload_rgba_texture(renderer_, texture, 4, 4, pixels.data()));
    paint([&](ImDrawList& d) {
      d.AddImage(texture, ImVec2(10, 10), ImVec2(30, 30), ImVec2(0, 0), ImVec2(1, 1), c.tint);
    });
    const Rgba got = pixel(20, 20);
    EXPECT_NEAR(got.r, c.expected.r, 2) << std::hex << c.image << " " << c.tint;
    EXPECT_NEAR(got.g, c.expected.g, 2) << std::hex << c.image << " " << c.tint;
    EXPECT_EQ(got.b, c.expected.b);
    SDL_DestroyTexture(texture);
  }
}

TEST(ColourByte, UnitChannelsSaturateAndRound) {
  struct Case {
    float unit;
    int byte;
  };
  // Rounding is to nearest: 0.5 * 255 = 127.5 gives 128. Values outside 0..1, infinities included,
  // go to the nearer end, and NaN, which no ordinary comparison catches, must give 0.
  const Case cases[] = {
      {0.0f, 0},
      {1.0f, 255},
      {0.5f, 128},
      {0.2f, 51},
      {-0.3f, 0},
      {1.7f, 255},
      {std::numeric_limits<float>::infinity(), 255},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(colour_byte(c.unit), c.byte) << c.unit;
}

}  // namespace
}  // namespace corvane
