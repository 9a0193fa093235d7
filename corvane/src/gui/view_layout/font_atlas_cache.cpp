/*
 * Keeps a built ImGui font atlas in a file, so that a later start can take glyphs and pixels from
 * it and skip rasterising. font_atlas_key describes the inputs of the build, store_cached_atlas
 * writes that key with the result, and load_cached_atlas accepts the file only if the key matches
 * byte for byte. A refused file gives nullopt, leaving the caller to build the atlas. The writer
 * and the loader list the same fields in the same order, so a change to one needs the same change
 * in the other.
 */
#include "gui/view_layout/font_atlas_cache.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>

namespace corvane {
namespace {

// Plain little-endian-agnostic byte writer and bounded reader for the cache
// file (read back only on the machine that wrote it).
class ByteWriter {
 public:
  template <typename T>
  void put(const T& v) {
    // The raw bytes are the stored form, so a type that owns memory through pointers must not get
    // in.
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
  }
  void put_bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    out.insert(out.end(), p, p + n);
  }
  // The length goes first, so that "ab" then "c" and "a" then "bc" give different bytes.
  void put_text(std::string_view text) {
    put<std::uint64_t>(text.size());
    put_bytes(text.data(), text.size());
  }
  std::vector<unsigned char> out;
};

// Reads from memory it does not own, so the buffer must outlive the reader and the views from
// take. A read that asks for too much fails without moving the position.
class ByteReader {
 public:
  ByteReader(const unsigned char* data, std::size_t size) : p_(data), left_(size) {}
  template <typename T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (left_ < sizeof(T)) return false;
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    left_ -= sizeof(T);
    return true;
  }
  // A view of the next `n` bytes, when that many remain.
  const unsigned char* take(std::size_t n) {
    if (left_ < n) return nullptr;
    const unsigned char* at = p_;
    p_ += n;
    left_ -= n;
    return at;
  }
  std::size_t left() const { return left_; }

 private:
  const unsigned char* p_;
  std::size_t left_;
};

// A file starting with other bytes is refused, so changing these retires the files written before
// a change of layout.
constexpr char kCacheMagic[8] = {'C', 'V', 'F', 'A', 'T', 'L', 'S', '1'};
// Caps on what a cache file may declare, far above what the program builds.
constexpr std::uint64_t kMaxKeyBytes = 1u << 22;
// With both sides at this cap the texture is 268,435,456 bytes.
constexpr std::int32_t kMaxTexSide = 16384;
constexpr std::uint32_t kMaxFonts = 1024;
constexpr std::uint32_t kMaxGlyphs = 0x10000;

// Guards against damaged or cut files. The length is mixed into the start value, then whole 8-byte
// words, then the rest singly: 20 bytes are two words and four single bytes.
std::uint64_t checksum(const unsigned char* data, std::size_t n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, data + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace

// Opening at the end makes tellg return the size. A missing file, an empty one and a failed read
// all give an empty vector, so callers cannot tell them apart.
std::vector<unsigned char> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::vector<unsigned char> out(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(out.data()), size)) return {};
  return out;
}

// The key is raw bytes, zeros included, and has to be compared by length and content, not as a C
// string.
std::string font_atlas_key(const ImFontAtlas& atlas, const std::vector<AtlasFont>& fonts,
                           const std::vector<FontFileIdentity>& files, std::string_view extra) {
  ByteWriter w;
  w.put_text(IMGUI_VERSION);
  w.put<std::uint32_t>(sizeof(ImFontGlyph));
  w.put(atlas.Flags);
  w.put(atlas.TexDesiredWidth);
  w.put(atlas.TexGlyphPadding);
  for (const ImFontConfig& c : atlas.ConfigData) {
    const FontFileIdentity* file = nullptr;
    for (const auto& f : files) {
      // Fonts are matched to their files by the address of the loaded data. One without a match is
      // written as "?" with size and time 0.
      if (f.bytes == c.FontData) file = &f;
    }
    w.put_text(file ? file->path : std::string("?"));
    w.put<std::uint64_t>(file ? file->size : 0);
    w.put<std::int64_t>(file ? file->modified : 0);
    w.put(c.FontNo);
    w.put(c.SizePixels);
    w.put(c.OversampleH);
    w.put(c.OversampleV);
    w.put(c.PixelSnapH);
    w.put(c.GlyphExtraSpacing);
    w.put(c.GlyphOffset);
    w.put(c.GlyphMinAdvanceX);
    w.put(c.GlyphMaxAdvanceX);
    w.put(c.MergeMode);
    w.put(c.FontBuilderFlags);
    w.put(c.RasterizerMultiply);
    w.put(c.EllipsisChar);
    // The index is written because a pointer would differ from run to run and the key would not
    // match again.
    int font_index = -1;
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
      if (atlas.Fonts[i] == c.DstFont) font_index = i;
    }
    w.put(font_index);
    // Ranges are pairs ended by a zero. The zero written after the loop marks the end in the key
    // too, also when there are no ranges.
    for (const ImWchar* r = c.GlyphRanges; r && r[0] != 0; r += 2) {
      w.put(r[0]);
      w.put(r[1]);
    }
    w.put<ImWchar>(0);
  }
  for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
    w.put(r.Width);
    w.put(r.Height);
    w.put(r.GlyphID);
    w.put(r.GlyphAdvanceX);
    w.put(r.GlyphOffset);
    int font_index = -1;
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
      if (atlas.Fonts[i] == r.Font) font_index = i;
    }
    w.put(font_index);
  }
  w.put_text(extra);
  for (const AtlasFont& f : fonts) {
    w.put(f.kind);
    w.put(f.size);
  }
  return std::string(w.out.begin(), w.out.end());
}

std::optional<CachedAtlas> load_cached_atlas(const std::string& path, const std::string& key) {
  const std::vector<unsigned char> bytes = read_file_bytes(path);
  // The least possible file is the 8-byte mark plus the 8-byte checksum; anything shorter would
  // make the subtraction below meaningless.
  if (bytes.size() < sizeof(kCacheMagic) + 8) return std::nullopt;
  const std::size_t body = bytes.size() - 8;
  std::uint64_t sum = 0;
  std::memcpy(&sum, bytes.data() + body, 8);
  if (std::memcmp(bytes.data(), kCacheMagic, sizeof(kCacheMagic)) != 0) return std::nullopt;
  if (checksum(bytes.data(), body) != sum) return std::nullopt;
  ByteReader r(bytes.data() + sizeof(kCacheMagic), body - sizeof(kCacheMagic));

  std::uint64_t key_size = 0;
  if (!r.get(key_size) || key_size > kMaxKeyBytes || key_size != key.size()) return std::nullopt;
  const unsigned char* stored_key = r.take(key_size);
  if (!stored_key || std::memcmp(stored_key, key.data(), key.size()) != 0) return std::nullopt;

  CachedAtlas out;
  out.atlas = std::make_unique<ImFontAtlas>();
  ImFontAtlas& atlas = *out.atlas;
  // The file holds no mouse cursor shapes, and this flag tells ImGui not to look for them in the
  // texture.
  atlas.Flags |= ImFontAtlasFlags_NoMouseCursors;
  std::int32_t tex_w = 0, tex_h = 0;
  if (!r.get(tex_w) || !r.get(tex_h)) return std::nullopt;
  if (tex_w <= 0 || tex_h <= 0 || tex_w > kMaxTexSide || tex_h > kMaxTexSide) return std::nullopt;
  if (!r.get(atlas.TexUvWhitePixel)) return std::nullopt;
  for (ImVec4& uv : atlas.TexUvLines) {
    if (!r.get(uv)) return std::nullopt;
  }
  std::uint32_t font_count = 0;
  if (!r.get(font_count) || font_count == 0 || font_count > kMaxFonts) return std::nullopt;
  for (std::uint32_t i = 0; i < font_count; ++i) {
    AtlasFont lf{};
    float font_size = 0.0f, ascent = 0.0f, descent = 0.0f;
    ImWchar fallback = 0, ellipsis = 0, dot = 0;
    std::int32_t surface = 0;
    std::uint32_t glyph_count = 0;
    if (!r.get(lf.kind) || !r.get(lf.size) || !r.get(font_size) || !r.get(ascent) ||
        !r.get(descent) || !r.get(fallback) || !r.get(ellipsis) || !r.get(dot) || !r.get(surface) ||
        !r.get(glyph_count)) {
      return std::nullopt;
    }
    constexpr std::size_t kGlyphBytes = 4 + 9 * sizeof(float);
    // A glyph takes 40 bytes, so 400 bytes left allow at most 10. Checking this before the resize
    // bounds the allocation and lets the glyph loop read without testing each result. Dividing
    // avoids an overflowing product.
    if (glyph_count > kMaxGlyphs || r.left() / kGlyphBytes < glyph_count) return std::nullopt;
    ImFont* font = IM_NEW(ImFont)();
    // The atlas owns the font from here on, so an early return below frees it along with the
    // atlas.
    atlas.Fonts.push_back(font);
    font->ContainerAtlas = &atlas;
    font->FontSize = font_size;
    font->Ascent = ascent;
    font->Descent = descent;
    font->FallbackChar = fallback;
    font->EllipsisChar = ellipsis;
    font->DotChar = dot;
    font->MetricsTotalSurface = surface;
    font->Glyphs.resize(static_cast<int>(glyph_count));
    for (ImFontGlyph& g : font->Glyphs) {
      std::uint32_t code = 0;
      r.get(code);
      // Code points index ImGui's lookup tables: 16-bit characters only.
      if ((code & 0x3FFFFFFFu) > 0xFFFFu) return std::nullopt;
      // The word holds the character in its low 30 bits, visibility in bit 30 and colour in bit
      // 31: a visible 'A' is 0x40000041.
      g.Codepoint = code & 0x3FFFFFFFu;
      g.Visible = (code >> 30) & 1u;
      g.Colored = (code >> 31) & 1u;
      r.get(g.AdvanceX);
      r.get(g.X0);
      r.get(g.Y0);
      r.get(g.X1);
      r.get(g.Y1);
      r.get(g.U0);
      r.get(g.V0);
      r.get(g.U1);
      r.get(g.V1);
    }
    font->DirtyLookupTables = true;
    // The lookup tables are not stored, so they are rebuilt here, after the glyphs they index are
    // filled in.
    font->BuildLookupTable();
    lf.font = font;
    out.fonts.push_back(lf);
  }
  const std::size_t pixel_count = static_cast<std::size_t>(tex_w) * static_cast<std::size_t>(tex_h);
  const unsigned char* pixels = r.take(pixel_count);
  // The pixels must end exactly where the body ends; leftover bytes mean the fields were not read
  // as they were written.
  if (!pixels || r.left() != 0) return std::nullopt;
  atlas.TexWidth = tex_w;
  atlas.TexHeight = tex_h;
  atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(tex_w), 1.0f / static_cast<float>(tex_h));
  // ImGui frees this buffer with its own allocator, so it has to come from IM_ALLOC.
  atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixel_count));
  std::memcpy(atlas.TexPixelsAlpha8, pixels, pixel_count);
  atlas.TexReady = true;
  return out;
}

void store_cached_atlas(const std::string& path, const std::string& key, ImFontAtlas& atlas,
                        const std::vector<AtlasFont>& fonts) {
  unsigned char* pixels = nullptr;
  int tex_w = 0, tex_h = 0;
  // Builds the atlas first if that has not been done, which is why it is not const. The pixels
  // remain the atlas's property.
  atlas.GetTexDataAsAlpha8(&pixels, &tex_w, &tex_h);
  if (!pixels) return;
  ByteWriter w;
  w.put_bytes(kCacheMagic, sizeof(kCacheMagic));
  w.put<std::uint64_t>(key.size());
  w.put_bytes(key.data(), key.size());
  w.put<std::int32_t>(tex_w);
  w.put<std::int32_t>(tex_h);
  w.put(atlas.TexUvWhitePixel);
  for (const ImVec4& uv : atlas.TexUvLines) w.put(uv);
  w.put<std::uint32_t>(static_cast<std::uint32_t>(fonts.size()));
  for (const AtlasFont& lf : fonts) {
    const ImFont& f = *lf.font;
    w.put(lf.kind);
    w.put(lf.size);
    w.put(f.FontSize);
    w.put(f.Ascent);
    w.put(f.Descent);
    w.put(f.FallbackChar);
    w.put(f.EllipsisChar);
    w.put(f.DotChar);
    w.put<std::int32_t>(f.MetricsTotalSurface);
    w.put<std::uint32_t>(static_cast<std::uint32_t>(f.Glyphs.Size));
    for (const ImFontGlyph& g : f.Glyphs) {
      w.put<std::uint32_t>(g.Codepoint | (g.Visible ? 1u << 30 : 0u) | (g.Colored ? 1u << 31 : 0u));
      for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1}) w.put(v);
    }
  }
  w.put_bytes(pixels, static_cast<std::size_t>(tex_w) * static_cast<std::size_t>(tex_h));
  // The sum is computed before put appends it, so it covers everything from the mark to the last
  // pixel, as the loader expects.
  w.put(checksum(w.out.data(), w.out.size()));

  namespace fs = std::filesystem;
  // File errors are collected here and not thrown: failing to write the cache just ends the
  // function.
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // Two programs starting together each write a file of their own.
  const fs::path tmp = target.string() + ".tmp" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(reinterpret_cast<const char*>(w.out.data()),
              static_cast<std::streamsize>(w.out.size()));
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return;
    }
  }
  // The stream was closed at the end of the block above, since Windows does not rename an open
  // file. The target's name is only taken once the writing is over.
  fs::rename(tmp, target, ec);
  if (ec) fs::remove(tmp, ec);
}

}  // namespace corvane
