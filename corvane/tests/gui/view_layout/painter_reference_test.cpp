// The software path's painter against a reference painting of the same draw
// data made as a GL driver makes it: every pixel whose centre lies inside a
// triangle, colours and texture coordinates interpolated there, the atlas
// sampled between its four nearest texels, blended over what is below. Small
// and slanted text and a window's rounded frame must come out whole, with no
// letter torn or moved and no corner cut, antialiasing aside.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/sdl_geometry.h"
#include "gui/view_layout/text_draw.h"

namespace corvane {
namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 150;
constexpr Rgba kBackground{18, 18, 22, 255};
constexpr Rgba kFill{33, 33, 38, 255};
constexpr Rgba kGreen{0, 230, 118, 255};
constexpr Rgba kWhite{235, 235, 240, 255};

using Pixels = std::vector<std::array<float, 3>>;

// The atlas's coverage between its four nearest texels, as GL's linear filter
// reads it (coordinates past the edge take the edge texel).
float atlas_alpha(const unsigned char* alpha, int w, int h, float u, float v) {
  const float x = u * static_cast<float>(w) - 0.5f;
  const float y = v * static_cast<float>(h) - 0.5f;
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0);
  const float fy = y - static_cast<float>(y0);
  auto at = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, w - 1);
    ty = std::clamp(ty, 0, h - 1);
    return static_cast<float>(alpha[ty * w + tx]) / 255.0f;
  };
  const float top = at(x0, y0) * (1.0f - fx) + at(x0 + 1, y0) * fx;
  const float bottom = at(x0, y0 + 1) * (1.0f - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1.0f - fy) + bottom * fy;
}

// The draw data painted as a GL driver paints it, with the atlas as the only
// texture (every command of these scenes uses it).
Pixels reference_painting(const ImDrawData& data, const ImFontAtlas& atlas) {
  Pixels out(static_cast<std::size_t>(kWidth) * kHeight,
             {kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f});
  unsigned char* alpha = nullptr;
  int tw = 0;
  int th = 0;
  const_cast<ImFontAtlas&>(atlas).GetTexDataAsAlpha8(&alpha, &tw, &th);
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      const int cx0 = std::max(0, static_cast<int>(cmd.ClipRect.x));
      const int cy0 = std::max(0, static_cast<int>(cmd.ClipRect.y));
      const int cx1 = std::min(kWidth, static_cast<int>(cmd.ClipRect.z));
      const int cy1 = std::min(kHeight, static_cast<int>(cmd.ClipRect.w));
      for (unsigned int k = 0; k + 3 <= cmd.ElemCount; k += 3) {
        const ImDrawVert* v[3];
        for (int c = 0; c < 3; ++c) {
          v[c] = &list.VtxBuffer[static_cast<int>(cmd.VtxOffset) +
                                 list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k) + c]];
        }
        const float area = (v[1]->pos.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                           (v[2]->pos.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y);
        if (area == 0.0f) continue;
        const float sign = area > 0.0f ? 1.0f : -1.0f;
        // Edge i runs from corner i+1 to corner i+2; a pixel centre on an edge
        // belongs to the triangle when the edge is a top or a left one.
        auto edge = [&](int i, float px, float py) {
          const ImVec2 a = v[(i + 1) % 3]->pos;
          const ImVec2 b = v[(i + 2) % 3]->pos;
          return sign * ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x));
        };
        auto owns_edge = [&](int i) {
          const ImVec2 a = v[(i + 1) % 3]->pos;
          const ImVec2 b = v[(i + 2) % 3]->pos;
          const float dy = sign * (b.y - a.y);
          const float dx = sign * (b.x - a.x);
          return dy < 0.0f || (dy == 0.0f && dx > 0.0f);
        };
        float x_min = kWidth, y_min = kHeight, x_max = 0, y_max = 0;
        for (const ImDrawVert* c : v) {
          x_min = std::min(x_min, c->pos.x);
          y_min = std::min(y_min, c->pos.y);
          x_max = std::max(x_max, c->pos.x);
          y_max = std::max(y_max, c->pos.y);
        }
        const int px0 = std::max(cx0, static_cast<int>(std::floor(x_min)));
        const int py0 = std::max(cy0, static_cast<int>(std::floor(y_min)));
        const int px1 = std::min(cx1, static_cast<int>(std::ceil(x_max)) + 1);
        const int py1 = std::min(cy1, static_cast<int>(std::ceil(y_max)) + 1);
        for (int py = py0; py < py1; ++py) {
          for (int px = px0; px < px1; ++px) {
            const float x = static_cast<float>(px) + 0.5f;
            const float y = static_cast<float>(py) + 0.5f;
            float w[3];
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
              w[i] = edge(i, x, y);
              inside = w[i] > 0.0f || (w[i] == 0.0f && owns_edge(i));
            }
            if (!inside) continue;
            const float sum = w[0] + w[1] + w[2];
            float rgba[4] = {0, 0, 0, 0};
            float u = 0.0f, vv = 0.0f;
            for (int i = 0; i < 3; ++i) {
              const float f = w[i] / sum;
              const ImU32 col = v[i]->col;
              for (int ch = 0; ch < 4; ++ch) {
                rgba[ch] += f * static_cast<float>((col >> (8 * ch)) & 0xff) / 255.0f;
              }
              u += f * v[i]->uv.x;
              vv += f * v[i]->uv.y;
            }
            const float a = rgba[3] * atlas_alpha(alpha, tw, th, u, vv);
            auto& dst = out[static_cast<std::size_t>(py) * kWidth + px];
            for (int ch = 0; ch < 3; ++ch) dst[ch] = rgba[ch] * a + dst[ch] * (1.0f - a);
          }
        }
      }
    }
  }
  return out;
}

// A scene: a window-sized fill, then whatever `draw` adds inside a window
// without decorations or padding.
class PainterReference : public ::testing::Test {
 protected:
  void SetUp() override {
    atlas_ = shared_font_atlas();
    if (!atlas_) GTEST_SKIP() << "no system font";
    context_ = ImGui::CreateContext(atlas_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60.0f;
    declare_sdl_geometry_backend(io);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    font_ = create_atlas_texture(renderer_, *atlas_);
    ASSERT_NE(font_, nullptr) << SDL_GetError();
    atlas_->SetTexID(font_);
    glyphs_ = std::make_unique<GlyphCache>(renderer_);
    adapt_style_to_software_painter(ImGui::GetStyle());
  }

  void TearDown() override {
    glyphs_.reset();
    if (font_) SDL_DestroyTexture(font_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (context_) ImGui::DestroyContext(context_);
  }

  // Paints the scene with the software path's options and by reference;
  // returns how many pixels differ by more than kTolerance levels in a
  // channel where the reference shows one of the scene's `flat` colours.
  // Smoothed edges, which the reference paints part-way between two colours,
  // are left out: a torn letter, a letter a pixel away or a corner cut still
  // counts.
  // The reference's colours at `flat_points` count as flat colours too.
  int differing_pixels(const std::function<void()>& draw, std::vector<Rgba> flat,
                       const std::vector<ImVec2>& flat_points = {}) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("scene", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    draw();
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::Render();
    const ImDrawData& data = *ImGui::GetDrawData();
    SDL_SetRenderDrawColor(renderer_, kBackground.r, kBackground.g, kBackground.b, 255);
    SDL_RenderClear(renderer_);
    const GeometryStats stats =
        paint_draw_data(renderer_, data, software_paint_options(*atlas_, font_, glyphs_.get()));
    EXPECT_EQ(stats.failures, 0);
    SDL_RenderPresent(renderer_);
    const Pixels reference = reference_painting(data, *atlas_);
    for (const ImVec2& p : flat_points) {
      const auto& r =
          reference[static_cast<std::size_t>(p.y) * kWidth + static_cast<std::size_t>(p.x)];
      flat.push_back(Rgba{static_cast<std::uint8_t>(std::lround(r[0] * 255.0f)),
                          static_cast<std::uint8_t>(std::lround(r[1] * 255.0f)),
                          static_cast<std::uint8_t>(std::lround(r[2] * 255.0f)), 255});
    }
    int differing = 0;
    worst_ = 0;
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
      for (int x = 0; x < kWidth; ++x) {
        Uint32 value = 0;
        std::memcpy(&value, row + x * 4, 4);
        std::uint8_t c[3];
        SDL_GetRGB(value, surface_->format, &c[0], &c[1], &c[2]);
        const auto& r = reference[static_cast<std::size_t>(y) * kWidth + x];
        int expected[3];
        for (int ch = 0; ch < 3; ++ch) expected[ch] = static_cast<int>(std::lround(r[ch] * 255.0f));
        const bool decided = std::any_of(flat.begin(), flat.end(), [&](const Rgba& f) {
          return std::abs(expected[0] - f.r) <= kFlat && std::abs(expected[1] - f.g) <= kFlat &&
                 std::abs(expected[2] - f.b) <= kFlat;
        });
        if (!decided) continue;
        int most = 0;
        for (int ch = 0; ch < 3; ++ch) {
          most = std::max(most, std::abs(static_cast<int>(c[ch]) - expected[ch]));
        }
        worst_ = std::max(worst_, most);
        if (most > kTolerance) ++differing;
      }
    }
    return differing;
  }

  // A pixel within kFlat levels of a flat colour shows that colour; the
  // painter may miss it by kTolerance.
  static constexpr int kFlat = 24;
  static constexpr int kTolerance = 96;

  // The painter's picture.
  Rgba painted(int x, int y) const {
    Uint32 value = 0;
    std::memcpy(&value,
                static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4,
                4);
    Rgba c;
    SDL_GetRGB(value, surface_->format, &c.r, &c.g, &c.b);
    return c;
  }

  ImFontAtlas* atlas_ = nullptr;
  ImGuiContext* context_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* font_ = nullptr;
  std::unique_ptr<GlyphCache> glyphs_;
  int worst_ = 0;
};

struct TextCase {
  const char* text;
  FontKind kind;
  float size;
  bool italic;
};

TEST_F(PainterReference, SmallAndSlantedTextIsPaintedWhole) {
  const TextCase cases[] = {
      {"ACTIF", FontKind::Proportional, 10.0f, true},
      {"Modifiez info.txt dans le dossier", FontKind::Proportional, 11.0f, true},
      {"Pas : 10 Hz", FontKind::Proportional, 11.0f, false},
      {"Réglages des couleurs de la cascade", FontKind::Proportional, 13.0f, false},
      {"Fill il lI1 |i| ffi", FontKind::Proportional, 12.0f, false},
      {"14.074.000 MHz", FontKind::Monospace, 13.0f, false},
      {"[USB / FIL1]", FontKind::Strong, 15.0f, true},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    // At whole and part-pixel positions.
    for (const float x : {6.0f, 9.37f, 13.75f}) {
      SCOPED_TRACE(x);
      const int differing = differing_pixels(
          [&] {
            paint_text(ImVec2(x, 20.0f + x), c.text, c.kind, c.size, kGreen, TextLook{c.italic});
            paint_text(ImVec2(x, 80.0f), c.text, c.kind, c.size, kWhite, TextLook{c.italic});
          },
          {kBackground, kGreen, kWhite});
      EXPECT_EQ(differing, 0) << "worst " << worst_;
    }
  }
}

// A texture of ready glyphs too small for one frame's glyphs is emptied and
// filled again while painting: the glyphs already painted from it stay as
// they were.
TEST_F(PainterReference, AFullGlyphTextureIsRefilledWithoutChangingWhatWasPainted) {
  glyphs_ = std::make_unique<GlyphCache>(renderer_, 48);
  const int differing = differing_pixels(
      [] {
        paint_text(ImVec2(6.0f, 20.0f), "Modifiez info.txt dans le dossier", FontKind::Proportional,
                   11.0f, kGreen, TextLook{true});
        paint_text(ImVec2(6.0f, 60.0f), "Réglages des couleurs de la cascade",
                   FontKind::Proportional, 13.0f, kWhite);
      },
      {kBackground, kGreen, kWhite});
  EXPECT_EQ(differing, 0) << "worst " << worst_;
}

// The texture of ready glyphs starts short and grows while painting: the
// glyphs painted from the shorter one stay as they were, and no ready glyph
// is lost but by the growth itself.
TEST_F(PainterReference, AGrowingGlyphTextureKeepsWhatWasPainted) {
  ASSERT_EQ(glyphs_->texture_rows(), GlyphCache::kFirstRows);
  // Thirty sizes, upright and slanted: each glyph of each is a cell of its
  // own, more than the first rows hold.
  const int differing = differing_pixels(
      [] {
        for (int i = 0; i < 30; ++i) {
          const float y = 4.0f + 20.0f * static_cast<float>(i % 6);
          paint_text(ImVec2(4.0f, y), "Réglages des couleurs", FontKind::Proportional,
                     11.0f + static_cast<float>(i), kWhite, TextLook{i % 2 == 1});
        }
        // The first size again, from the grown texture.
        paint_text(ImVec2(200.0f, 130.0f), "Réglages", FontKind::Proportional, 11.0f, kWhite);
      },
      {kBackground, kWhite});
  EXPECT_EQ(differing, 0) << "worst " << worst_;
  EXPECT_GT(glyphs_->texture_rows(), GlyphCache::kFirstRows) << "the glyphs fitted: nothing grew";
}

TEST_F(PainterReference, RoundedFramesKeepTheirCorners) {
  struct FrameCase {
    float radius;
    float stroke;
  };
  const FrameCase cases[] = {{4.0f, 1.0f}, {8.0f, 1.5f}, {6.0f, 3.0f}, {4.0f, 2.0f}};
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.radius);
    SCOPED_TRACE(c.stroke);
    const int differing = differing_pixels(
        [&] {
          ImGui::SetCursorScreenPos(ImVec2(10.0f, 10.0f));
          draw_box(BoxStyle{8, 6, c.radius, c.stroke, kGreen, kFill}, 300.0f,
                   [](float) { ImGui::Dummy(ImVec2(200.0f, 40.0f)); });
        },
        {kBackground, kGreen, kFill});
    EXPECT_EQ(differing, 0) << "worst " << worst_;
  }
}

// Filled shapes are painted by rows of the pixels whose centres they hold,
// lines and their smoothed edges by SDL: both meet without a seam, and a
// see-through fill is blended once (no seam where ImGui's fan triangles meet).
TEST_F(PainterReference, ShapesMatchTheReference) {
  const int differing = differing_pixels(
      [] {
        ImDrawList& d = *ImGui::GetWindowDrawList();
        d.AddRectFilled(ImVec2(4, 4), ImVec2(116, 60), IM_COL32(30, 60, 90, 255), 6.0f);
        d.AddRectFilled(ImVec2(10, 10), ImVec2(70, 50), IM_COL32(255, 255, 255, 96), 8.0f);
        d.AddCircleFilled(ImVec2(92, 30), 14.0f, IM_COL32(255, 0, 0, 200));
        d.AddLine(ImVec2(5, 70), ImVec2(115, 95), IM_COL32(0, 255, 0, 255), 1.5f);
        d.AddLine(ImVec2(130, 10.4f), ImVec2(300, 10.4f), IM_COL32(0, 255, 0, 255), 1.0f);
        d.AddRectFilled(ImVec2(20, 75), ImVec2(40, 90), IM_COL32(255, 128, 0, 255));
        d.AddCircle(ImVec2(200, 80), 30.0f, IM_COL32(0, 230, 118, 255), 0, 2.0f);
        d.AddTriangleFilled(ImVec2(250, 40), ImVec2(330, 60), ImVec2(260, 130),
                            IM_COL32(200, 200, 40, 255));
      },
      {kBackground, Rgba{30, 60, 90, 255}, Rgba{255, 128, 0, 255}, Rgba{0, 255, 0, 255},
       Rgba{0, 230, 118, 255}, Rgba{200, 200, 40, 255}},
      {ImVec2(40, 30), ImVec2(92, 30)});
  EXPECT_EQ(differing, 0) << "worst " << worst_;
  const Rgba inside = painted(40, 30);
  for (int y = 14; y < 46; ++y) {
    for (int x = 14; x < 66; ++x) ASSERT_EQ(painted(x, y), inside) << x << "," << y;
  }
}

}  // namespace
}  // namespace corvane
