// The shared font atlas of every window: DejaVu Sans (Latin-1, Latin Extended,
// Cyrillic and common symbols) with Symbola merged in for the symbols DejaVu
// lacks, and the emoji above U+FFFF rasterised from Symbola into private-use
// glyphs. ImGui is built with 16-bit characters and cannot address those emoji
// directly, so texts that hold them go through `display_text` before drawing.
//
// Names from the database (memories, EiBi stations) may hold any script. The
// characters they use beyond those ranges are given to the build as extra
// glyphs: the text faces draw them when they can, and a CJK fallback face
// merged behind them draws the ideographs, kana and hangul. Only the
// characters the data holds are rasterised, which keeps the atlas small.
#pragma once

#include <imgui.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace corvane {

struct FontFiles {
  std::string regular;  // required
  std::string bold;     // optional: the regular face stands in
  std::string mono;     // optional: the regular face stands in
  std::string symbols;  // optional: symbols and emoji then show a fallback mark
  // Optional: without it, CJK characters of names show as boxes.
  std::string fallback;
};

// The fallback face that Debian's fonts-wqy-microhei installs (a collection:
// its first face is the proportional one).
inline constexpr std::string_view kFallbackFontName = "wqy-microhei.ttc";

// Looks for the font files under the given folders (recursively). Fails when
// the regular face is not found.
Result<FontFiles> find_font_files(const std::vector<std::string>& roots = {
                                      "/usr/share/fonts", "/usr/local/share/fonts"});

enum class FontKind { Proportional, Strong, Monospace };

// The characters of `code_points` that the atlas draws only when asked for:
// those outside the text faces' fixed ranges that a 16-bit ImGui can hold
// (not the emoji slots, selectors or joiners), sorted, each once, at most
// kMaxExtraGlyphs of them.
std::vector<char32_t> extra_glyphs_needed(const std::vector<char32_t>& code_points);
inline constexpr std::size_t kMaxExtraGlyphs = 4096;

// Builds the atlas (its pixels are ready for any renderer). Fails when a font
// file cannot be read. `extra_glyphs` are characters the data shows (see
// extra_glyphs_needed); a missing fallback face only leaves some of them as
// boxes, said once on standard error. Rasterising every face takes a good
// part of a second, so with a `cache_path` the result is kept in that file
// and later builds from the same fonts, settings and extra glyphs read it
// back instead; an unusable cache file is rebuilt and replaced.
Result<std::unique_ptr<ImFontAtlas>> build_font_atlas(
    const FontFiles& files, const std::string& cache_path = {},
    const std::vector<char32_t>& extra_glyphs = {});

// Forgets the fonts of an atlas about to be destroyed (gui_font no longer
// finds them).
void forget_font_atlas(const ImFontAtlas* atlas);

// Where the program keeps its atlas between starts (the user's cache
// folder); empty when the environment names none.
std::string default_font_cache_path();

// The process-wide atlas built once from the system fonts (headless harness,
// tests). Null when no font file was found.
ImFontAtlas* shared_font_atlas();

// The loaded font of `kind` nearest to `size` in the current ImGui context's
// atlas (the default font when the atlas was not built here).
ImFont* gui_font(FontKind kind, float size);

// Text ready for ImGui: emoji above U+FFFF become their private-use glyphs,
// emoji presentation selectors and zero-width joiners are dropped. Texts
// without such characters come back unchanged.
std::string display_text(std::string_view utf8);

// Code point that draws an emoji: its private-use glyph, or a plain shape of
// the text fonts for the few emoji without a picture; 0 for any other.
unsigned emoji_glyph_code(char32_t emoji);

}  // namespace corvane
