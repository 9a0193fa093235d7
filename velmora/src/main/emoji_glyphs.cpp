/*
 * Puts coloured discs into the ImGui font atlas and rewrites texts to use them. Reserving books
 * one rectangle per disc and keeps its id in a shared list; painting walks that list once the
 * atlas has placed the rectangles. The ids mean something only to the atlas that gave them, so
 * both steps need the same one.
 */
#include "emoji_glyphs.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {
namespace {

struct Disc {
  const char* utf8;     // the character in the program's texts
  ImWchar private_use;  // where the atlas keeps it
  const char* private_utf8;
  unsigned char r, g, b;
};

// Each private_utf8 must stay the UTF-8 form of its private_use (U+E000 is EE 80 80), or rewritten
// text asks for a glyph that was not painted.
constexpr Disc kDiscs[] = {
    {"\xF0\x9F\x9F\xA2", 0xE000, "\xEE\x80\x80", 120, 177, 89},  // large green circle
    {"\xF0\x9F\x94\xB4", 0xE001, "\xEE\x80\x81", 221, 46, 68},   // large red circle
};

struct Reserved {
  int rect_id;
  const Disc* disc;
};
std::vector<Reserved>& reserved() {
  static std::vector<Reserved> list;
  return list;
}

}  // namespace

void reserve_disc_glyphs(ImFontAtlas& atlas, ImFont* font, float font_size) {
  // A 20-pixel font gives an 18-pixel square, advancing 19 and set 2 down.
  const int size = std::max(1, static_cast<int>(std::lround(font_size * 0.9f)));
  for (const auto& disc : kDiscs) {
    const int id = atlas.AddCustomRectFontGlyph(font, disc.private_use, size, size,
                                                static_cast<float>(size) + 1.0f,
                                                ImVec2(0.0f, std::round(font_size * 0.1f)));
    reserved().push_back({id, &disc});
  }
}

void paint_disc_glyphs(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // These pixels belong to the atlas, so painting in place must come before the texture is
  // uploaded.
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  for (const auto& entry : reserved()) {
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(entry.rect_id);
    if (rect == nullptr || !rect->IsPacked()) continue;
    const float radius = rect->Width * 0.45f;
    const float centre_x = rect->Width * 0.5f;
    const float centre_y = rect->Height * 0.5f;
    for (int y = 0; y < rect->Height; ++y) {
      for (int x = 0; x < rect->Width; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - centre_x;
        const float dy = static_cast<float>(y) + 0.5f - centre_y;
        // One pixel of soft edge.
        const float coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
        unsigned char* p = pixels + ((rect->Y + y) * width + (rect->X + x)) * 4;
        p[0] = entry.disc->r;
        p[1] = entry.disc->g;
        p[2] = entry.disc->b;
        // Only alpha shapes the disc: the corners keep its colour, so filtering brings no dark
        // fringe.
        p[3] = static_cast<unsigned char>(std::lround(coverage * 255.0f));
      }
    }
  }
}

std::string displayable(std::string_view text) {
  std::string out(text);
  for (const auto& disc : kDiscs) {
    const std::string_view from(disc.utf8);
    // The replacement never contains the original, so searching again from its start still ends.
    for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at)) {
      out.replace(at, from.size(), disc.private_utf8);
    }
  }
  return out;
}

}  // namespace velmora
