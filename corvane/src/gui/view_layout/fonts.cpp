#include "gui/view_layout/fonts.h"

#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "gui/view_layout/font_atlas_cache.h"
#include "support/text.h"

namespace corvane {
namespace {

// Emoji that the program's texts use, and a few more that operators' texts
// may bring; each gets the private-use slot 0xE000 + its index.
constexpr std::array<char32_t, 67> kEmoji = {
    0x1F399, 0x1F39A, 0x1F39B, 0x1F3A8, 0x1F464, 0x1F4BB, 0x1F4C2, 0x1F4C8, 0x1F4CA, 0x1F4CB,
    0x1F4D5, 0x1F4D6, 0x1F4E5, 0x1F4FB, 0x1F504, 0x1F50C, 0x1F50D, 0x1F534, 0x1F5D1, 0x1F6E0,
    0x1F4C1, 0x1F4BE, 0x1F4E1, 0x1F4E4, 0x1F50A, 0x1F507, 0x1F508, 0x1F3A4, 0x1F3A7, 0x1F310,
    0x1F4DD, 0x1F527, 0x1F4F6, 0x1F5A5, 0x1F4A1, 0x1F512, 0x1F513, 0x1F4C5, 0x1F4C4, 0x1F4CC,
    0x1F6D1, 0x1F535, 0x1F4E2, 0x1F514, 0x1F503, 0x1F3AF, 0x1F680, 0x1F4E6, 0x1F5C2, 0x1F5C3,
    0x1F4BF, 0x1F3B5, 0x1F3B6, 0x1F4F0, 0x1F4F1, 0x1F4E3, 0x1F4AC, 0x1F44D, 0x1F50E, 0x1F517,
    0x1F525, 0x1F6A8, 0x1F4CD, 0x1F30D, 0x1F4DA, 0x1F4CE, 0x1F4C6,
};

// Newer emoji that the symbol face lacks, drawn with the nearest shape of the
// text fonts.
struct Alias {
  char32_t emoji;
  char32_t shape;
};
constexpr std::array<Alias, 9> kAliases = {{
    {0x1F7E0, 0x25CF},  // orange circle
    {0x1F7E1, 0x25CF},  // yellow circle
    {0x1F7E2, 0x25CF},  // green circle
    {0x1F7E3, 0x25CF},  // purple circle
    {0x1F7E4, 0x25CF},  // brown circle
    {0x1F7E5, 0x25A0},  // red square
    {0x1F7E7, 0x25A0},  // orange square
    {0x1F7E8, 0x25A0},  // yellow square
    {0x1F7E9, 0x25A0},  // green square
}};
constexpr unsigned kEmojiBase = 0xE000;

std::mutex g_registry_mu;
std::map<const ImFontAtlas*, std::vector<AtlasFont>> g_registry;

enum class Coverage { Latin, Text, Full };

// ImGui keeps pointers to the ranges until the atlas is built: static storage.
const ImWchar* ranges_for(Coverage coverage) {
  // Large faces show frequencies, times and short words.
  static const ImWchar kLatin[] = {0x0020, 0x007E, 0x00B0, 0x00B0, 0x00E9,
                                   0x00E9, 0x2212, 0x2212, 0};
  auto build = [](bool symbols) {
    ImFontAtlas scratch;
    ImFontGlyphRangesBuilder b;
    b.AddRanges(scratch.GetGlyphRangesDefault());
    // Cyrillic and its supplement; the historic and combining letters of
    // the extended blocks are left out.
    static const ImWchar kCyrillic[] = {0x0400, 0x052F, 0};
    b.AddRanges(kCyrillic);
    static const ImWchar kText[] = {
        0x0100, 0x024F,  // Latin Extended-A and -B
        0x2010, 0x205E,  // general punctuation (’ … —)
        0x20AC, 0x20AC,  // €
        0x2100, 0x214F,  // letter-like symbols (ℹ)
        0x2212, 0x2212, 0x2260, 0x2260, 0x2264,
        0x2265, 0x221E, 0x221E, 0xFFFD, 0xFFFD,  // replacement character
        0,
    };
    b.AddRanges(kText);
    if (symbols) {
      static const ImWchar kSymbols[] = {
          0x2190, 0x2199,  // arrows
          0x2300, 0x231F,  // technical (⌊ ⌋ ⌚ ⌛)
          0x23E9, 0x23FA,  // media and clocks (⏰ ⏳ ⏸ ⏹ ⏺)
          0x25A0, 0x25FF,  // geometric shapes (▶ ■ ▼ ● ○)
          0x2600, 0x27BF,  // symbols and dingbats (⚙ ⚠ ⚡ ★ ✔ ✖ ✈ ✏)
          0x2B05, 0x2B1C,  // arrows and squares
          0,
      };
      b.AddRanges(kSymbols);
    }
    ImVector<ImWchar> out;
    b.BuildRanges(&out);
    return out;
  };
  static ImVector<ImWchar> text = build(false);
  static ImVector<ImWchar> full = build(true);
  switch (coverage) {
    case Coverage::Latin:
      return kLatin;
    case Coverage::Text:
      return text.Data;
    case Coverage::Full:
      return full.Data;
  }
  return kLatin;
}

// One font file read once; every face made from it points at these bytes.
struct FontFile {
  std::string path;
  std::vector<unsigned char> bytes;
  std::uintmax_t size = 0;
  std::int64_t modified = 0;
};

class FontFileSet {
 public:
  // The file's bytes, read on first use; null when it cannot be read.
  FontFile* get(const std::string& path) {
    for (auto& f : files_) {
      if (f->path == path) return f->bytes.empty() ? nullptr : f.get();
    }
    auto f = std::make_unique<FontFile>();
    f->path = path;
    f->bytes = read_file_bytes(path);
    std::error_code ec;
    f->size = std::filesystem::file_size(path, ec);
    const auto when = std::filesystem::last_write_time(path, ec);
    if (!ec) f->modified = static_cast<std::int64_t>(when.time_since_epoch().count());
    files_.push_back(std::move(f));
    return files_.back()->bytes.empty() ? nullptr : files_.back().get();
  }
  std::vector<FontFileIdentity> identities() const {
    std::vector<FontFileIdentity> out;
    for (const auto& f : files_) out.push_back({f->path, f->size, f->modified, f->bytes.data()});
    return out;
  }

 private:
  std::vector<std::unique_ptr<FontFile>> files_;
};

// ImGui copies font bytes it does not own, and frees those it owns. Each face
// is handed the file's bytes as owned (no copy) and then marked as borrowed,
// so that every face of a file reads the one copy of the FontFileSet.
void share_font_data(ImFontAtlas& atlas) {
  if (!atlas.ConfigData.empty()) atlas.ConfigData.back().FontDataOwnedByAtlas = false;
}

// Rasterises the emoji of one font from the symbol face into custom rects.
struct EmojiFace {
  FontFile* face = nullptr;
  stbtt_fontinfo info{};
  bool ok = false;
};

struct PendingGlyph {
  int rect_id;
  char32_t emoji;
  float scale;
  int x0, y0;
};

bool in_ranges(const ImWchar* ranges, char32_t cp) {
  for (const ImWchar* r = ranges; r[0] != 0; r += 2) {
    if (cp >= r[0] && cp <= r[1]) return true;
  }
  return false;
}

// Characters no face is asked for: beyond ImGui's 16 bits, the private-use
// slots of the emoji, surrogates, and the selectors and joiners that
// display_text drops.
bool never_asked(char32_t cp) {
  return cp < 0x20 || cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xF8FF) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x200D;
}

void say_fallback_missing() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::fprintf(stderr,
                 "Police de secours %s introuvable (paquet fonts-wqy-microhei) : les "
                 "caractères chinois, japonais et coréens des noms s'affichent en cases\n",
                 std::string(kFallbackFontName).c_str());
  });
}

}  // namespace

std::vector<char32_t> extra_glyphs_needed(const std::vector<char32_t>& code_points) {
  const ImWchar* base = ranges_for(Coverage::Full);
  std::vector<char32_t> out;
  for (char32_t cp : code_points) {
    if (!never_asked(cp) && !in_ranges(base, cp)) out.push_back(cp);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > kMaxExtraGlyphs) out.resize(kMaxExtraGlyphs);
  return out;
}

Result<FontFiles> find_font_files(const std::vector<std::string>& roots) {
  FontFiles files;
  std::error_code ec;
  for (const auto& root : roots) {
    std::filesystem::recursive_directory_iterator it(
        root, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (auto end = std::filesystem::recursive_directory_iterator(); it != end; it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      const std::string path = it->path().string();
      if (name == "DejaVuSans.ttf" && files.regular.empty()) files.regular = path;
      if (name == "DejaVuSans-Bold.ttf" && files.bold.empty()) files.bold = path;
      if (name == "DejaVuSansMono.ttf" && files.mono.empty()) files.mono = path;
      if (name.rfind("Symbola", 0) == 0 && name.ends_with(".ttf") && files.symbols.empty()) {
        files.symbols = path;
      }
      // WenQuanYi Micro Hei draws Chinese, kana and every hangul syllable;
      // Droid Sans Fallback, when it is the one there, lacks the hangul.
      if (name == kFallbackFontName) files.fallback = path;
      if (name.starts_with("DroidSansFallback") && name.ends_with(".ttf") &&
          files.fallback.find(kFallbackFontName) == std::string::npos) {
        files.fallback = path;
      }
    }
  }
  if (files.regular.empty()) {
    return make_error("aucun fichier de police DejaVuSans.ttf trouvé (paquet fonts-dejavu-core)");
  }
  if (files.bold.empty()) files.bold = files.regular;
  if (files.mono.empty()) files.mono = files.regular;
  return files;
}

Result<std::unique_ptr<ImFontAtlas>> build_font_atlas(const FontFiles& files,
                                                      const std::string& cache_path,
                                                      const std::vector<char32_t>& extra_glyphs) {
  auto atlas = std::make_unique<ImFontAtlas>();
  // No software mouse cursor is ever drawn: its pictures would only take room.
  atlas->Flags |= ImFontAtlasFlags_NoMouseCursors;
  // The texture as tall as its glyphs, not rounded up to a power of two:
  // every renderer copy of it is that much smaller.
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  std::vector<AtlasFont> loaded;
  FontFileSet data;

  EmojiFace emoji;
  if (!files.symbols.empty()) {
    if (FontFile* f = data.get(files.symbols)) {
      emoji.face = f;
      emoji.ok = stbtt_InitFont(&emoji.info, f->bytes.data(),
                                stbtt_GetFontOffsetForIndex(f->bytes.data(), 0)) != 0;
    }
  }
  FontFile* regular = data.get(files.regular);
  stbtt_fontinfo regular_info{};
  if (!regular || stbtt_InitFont(&regular_info, regular->bytes.data(),
                                 stbtt_GetFontOffsetForIndex(regular->bytes.data(), 0)) == 0) {
    return make_error("police illisible : " + files.regular);
  }

  // The extra glyphs of the data go to the faces that draw names (the
  // proportional and strong text faces; names are never set in monospace):
  // first to the text face, which keeps the look of the rest of the line
  // when it has the character, then to the fallback face, then to the symbol
  // face. ImGui
  // keeps pointers to these ranges until the build below.
  const std::vector<char32_t> extra = extra_glyphs_needed(extra_glyphs);
  ImVector<ImWchar> extra_ranges;
  ImVector<ImWchar> text_and_extra_ranges;
  FontFile* fallback = nullptr;
  if (!extra.empty()) {
    ImFontGlyphRangesBuilder only_extra;
    ImFontGlyphRangesBuilder with_text;
    with_text.AddRanges(ranges_for(Coverage::Full));
    for (char32_t cp : extra) {
      only_extra.AddChar(static_cast<ImWchar>(cp));
      with_text.AddChar(static_cast<ImWchar>(cp));
    }
    only_extra.BuildRanges(&extra_ranges);
    with_text.BuildRanges(&text_and_extra_ranges);
    if (!files.fallback.empty()) fallback = data.get(files.fallback);
    if (!fallback) say_fallback_missing();
  }

  std::vector<PendingGlyph> pending;
  auto add_face = [&](FontKind kind, const std::string& path, float size,
                      Coverage coverage) -> bool {
    FontFile* file = data.get(path);
    if (!file) return false;
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    const bool names = coverage == Coverage::Full && kind != FontKind::Monospace && !extra.empty();
    const ImWchar* ranges = names ? text_and_extra_ranges.Data : ranges_for(coverage);
    ImFont* font = atlas->AddFontFromMemoryTTF(
        file->bytes.data(), static_cast<int>(file->bytes.size()), size, &cfg, ranges);
    if (!font) return false;
    share_font_data(*atlas);
    // Before the symbol face, which has a few ideographs of its own in
    // another design.
    if (names && fallback) {
      ImFontConfig merge;
      merge.MergeMode = true;
      merge.OversampleH = 1;
      merge.OversampleV = 1;
      atlas->AddFontFromMemoryTTF(fallback->bytes.data(), static_cast<int>(fallback->bytes.size()),
                                  size, &merge, extra_ranges.Data);
      share_font_data(*atlas);
    }
    if (coverage != Coverage::Latin && emoji.ok) {
      if (coverage == Coverage::Full) {
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.OversampleH = 1;
        merge.OversampleV = 1;
        atlas->AddFontFromMemoryTTF(emoji.face->bytes.data(),
                                    static_cast<int>(emoji.face->bytes.size()), size, &merge,
                                    ranges);
        share_font_data(*atlas);
      }
      // Same baseline as ImGui gives the main face.
      int ascent = 0, descent = 0, gap = 0;
      stbtt_GetFontVMetrics(&regular_info, &ascent, &descent, &gap);
      const float main_scale = stbtt_ScaleForPixelHeight(&regular_info, size);
      const float baseline = std::floor(static_cast<float>(ascent) * main_scale + 1.0f);
      // Symbola's line is much taller than its em: sizing by the em keeps the
      // pictures as tall as the capitals around them.
      const float scale = stbtt_ScaleForMappingEmToPixels(&emoji.info, size);
      for (std::size_t k = 0; k < kEmoji.size(); ++k) {
        const int glyph = stbtt_FindGlyphIndex(&emoji.info, static_cast<int>(kEmoji[k]));
        if (glyph == 0) continue;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&emoji.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&emoji.info, glyph, &advance, &lsb);
        const int w = std::max(1, x1 - x0);
        const int h = std::max(1, y1 - y0);
        const int id = atlas->AddCustomRectFontGlyph(
            font, static_cast<ImWchar>(kEmojiBase + k), w, h,
            std::ceil(static_cast<float>(advance) * scale),
            ImVec2(static_cast<float>(x0), baseline + static_cast<float>(y0)));
        pending.push_back({id, kEmoji[k], scale, x0, y0});
      }
    }
    loaded.push_back({kind, size, font});
    return true;
  };

  // The first font is ImGui's default font.
  const float proportional[] = {14.0f, 11.0f, 13.0f, 16.0f, 18.0f, 22.0f};
  for (float s : proportional) {
    if (!add_face(FontKind::Proportional, files.regular, s, Coverage::Full)) {
      return make_error("police illisible : " + files.regular);
    }
  }
  for (float s : {28.0f, 36.0f, 48.0f}) {
    add_face(FontKind::Proportional, files.regular, s, Coverage::Latin);
  }
  for (float s : {13.0f, 14.0f, 16.0f, 18.0f, 22.0f}) {
    if (!add_face(FontKind::Strong, files.bold, s, Coverage::Full)) {
      add_face(FontKind::Strong, files.regular, s, Coverage::Full);
    }
  }
  for (float s : {28.0f, 36.0f, 48.0f}) add_face(FontKind::Strong, files.bold, s, Coverage::Latin);
  for (float s : {12.0f, 14.0f, 18.0f}) {
    add_face(FontKind::Monospace, files.mono, s, Coverage::Full);
  }
  for (float s : {28.0f, 36.0f, 48.0f}) {
    add_face(FontKind::Monospace, files.mono, s, Coverage::Latin);
  }

  // Everything above only declared the faces; rasterising them is the slow
  // part. The key describes every input of that work, so an atlas stored
  // under the same key is the one this build would make.
  const std::string key = font_atlas_key(
      *atlas, loaded, data.identities(),
      std::string_view(reinterpret_cast<const char*>(kEmoji.data()), sizeof(kEmoji)));
  if (!cache_path.empty()) {
    if (auto cached = load_cached_atlas(cache_path, key)) {
      std::lock_guard lock(g_registry_mu);
      g_registry[cached->atlas.get()] = std::move(cached->fonts);
      return std::move(cached->atlas);
    }
  }

  if (!atlas->Build()) return make_error("construction de l'atlas de polices impossible");

  // Paint the emoji into their rects of the 8-bit atlas before the renderers
  // ask for the RGBA copy.
  unsigned char* pixels = nullptr;
  int tex_w = 0, tex_h = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &tex_w, &tex_h);
  for (const auto& p : pending) {
    const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(p.rect_id);
    if (!rect || !rect->IsPacked()) continue;
    const int glyph = stbtt_FindGlyphIndex(&emoji.info, static_cast<int>(p.emoji));
    stbtt_MakeGlyphBitmap(&emoji.info, pixels + rect->Y * tex_w + rect->X, rect->Width,
                          rect->Height, tex_w, p.scale, p.scale, glyph);
  }
  // The font files are no longer needed once the glyphs are in the texture.
  atlas->ClearInputData();
  if (!cache_path.empty()) store_cached_atlas(cache_path, key, *atlas, loaded);

  std::lock_guard lock(g_registry_mu);
  g_registry[atlas.get()] = std::move(loaded);
  return atlas;
}

void forget_font_atlas(const ImFontAtlas* atlas) {
  std::lock_guard lock(g_registry_mu);
  g_registry.erase(atlas);
}

std::string default_font_cache_path() {
  namespace fs = std::filesystem;
  fs::path base;
#ifdef _WIN32
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) base = local;
#else
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".cache";
  }
#endif
  if (base.empty()) return {};
  return (base / "corvane" / "font-atlas.bin").string();
}

ImFontAtlas* shared_font_atlas() {
  static std::unique_ptr<ImFontAtlas> atlas = [] {
    std::unique_ptr<ImFontAtlas> out;
    auto files = find_font_files();
    if (!files) return out;
    auto built = build_font_atlas(*files, {});
    if (built) out = std::move(*built);
    return out;
  }();
  return atlas.get();
}

ImFont* gui_font(FontKind kind, float size) {
  if (!ImGui::GetCurrentContext()) return nullptr;
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  std::lock_guard lock(g_registry_mu);
  auto it = g_registry.find(atlas);
  if (it == g_registry.end()) return ImGui::GetFont();
  ImFont* best = nullptr;
  float best_gap = 0.0f;
  for (const auto& f : it->second) {
    if (f.kind != kind) continue;
    const float gap = std::fabs(f.size - size);
    if (!best || gap < best_gap) {
      best = f.font;
      best_gap = gap;
    }
  }
  return best ? best : ImGui::GetFont();
}

unsigned emoji_glyph_code(char32_t emoji) {
  for (std::size_t k = 0; k < kEmoji.size(); ++k) {
    if (kEmoji[k] == emoji) return kEmojiBase + static_cast<unsigned>(k);
  }
  for (const Alias& a : kAliases) {
    if (a.emoji == emoji) return static_cast<unsigned>(a.shape);
  }
  return 0;
}

std::string display_text(std::string_view utf8) {
  // Fast path: only 4-byte sequences and the selectors need work.
  bool needs_work = false;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0xF0) {
      needs_work = true;
      break;
    }
    // EF B8 8E / EF B8 8F: U+FE0E / U+FE0F; E2 80 8D: U+200D.
    if (b == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xB8) {
      needs_work = true;
      break;
    }
    if (b == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
        static_cast<unsigned char>(utf8[i + 2]) == 0x8D) {
      needs_work = true;
      break;
    }
  }
  if (!needs_work) return std::string(utf8);

  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 1;
    char32_t cp = b0;
    if (b0 >= 0xF0 && b0 < 0xF8) {
      len = 4;
      cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
      len = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
      len = 2;
      cp = b0 & 0x1F;
    }
    bool valid = i + len <= utf8.size() && len > 1;
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!valid) {
      // Plain byte (ASCII) or broken sequence: copied as it is.
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    if (cp == 0xFE0E || cp == 0xFE0F || cp == 0x200D) {
      // Presentation selectors and joiners have no glyph of their own.
    } else if (cp > 0xFFFF) {
      const unsigned code = emoji_glyph_code(cp);
      append_utf8(out, code != 0 ? static_cast<char32_t>(code) : char32_t{0xFFFD});
    } else {
      out.append(utf8.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace corvane
