// The font atlas kept between starts: rasterising every face of the atlas
// takes a good part of a second, reading the result back a few milliseconds.
// The file holds the key of the build that made it (every input the
// rasteriser reads), the glyphs of each font and the 8-bit texture; it is read
// back only under the same key and only when it reads back whole.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/view_layout/fonts.h"

namespace corvane {

// The whole file, or nothing when it cannot be read or is empty.
std::vector<unsigned char> read_file_bytes(const std::string& path);

// A font of the atlas with the kind and size it is looked up by.
struct AtlasFont {
  FontKind kind;
  float size;
  ImFont* font;
};

// A font file that faces of the atlas read, and the bytes they were given.
struct FontFileIdentity {
  std::string path;
  std::uintmax_t size = 0;
  std::int64_t modified = 0;
  const void* bytes = nullptr;
};

// The key of an atlas whose faces are declared but not yet built: ImGui's
// version, each face's settings, ranges and file, the custom glyph rects, the
// fonts' kinds and sizes, and `extra` (what the caller paints into the rects).
std::string font_atlas_key(const ImFontAtlas& atlas, const std::vector<AtlasFont>& fonts,
                           const std::vector<FontFileIdentity>& files, std::string_view extra);

struct CachedAtlas {
  std::unique_ptr<ImFontAtlas> atlas;
  std::vector<AtlasFont> fonts;
};

// The atlas stored under `key`, or nothing when the file is missing, was made
// from other inputs, or does not read back whole.
std::optional<CachedAtlas> load_cached_atlas(const std::string& path, const std::string& key);

// Writes a built atlas under `key`, through a temporary file so that a reader
// never sees half a file. A failure only costs the next start its speed.
void store_cached_atlas(const std::string& path, const std::string& key, ImFontAtlas& atlas,
                        const std::vector<AtlasFont>& fonts);

}  // namespace corvane
