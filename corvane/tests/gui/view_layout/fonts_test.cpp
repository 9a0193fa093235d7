/*
 * Checks how program text is mapped to drawable characters, and how the font atlas is built,
 * stored in a cache file and extended with characters from a fallback font. The fixtures build on
 * each other: AtlasTest borrows the shared atlas, AtlasCacheTest adds font files and a cache
 * folder of its own, and FallbackAtlasTest also demands a CJK font. Each SetUp runs its parent's
 * first and stops if that one skipped. The shared atlas is the reference with which freshly built
 * and cached atlases are compared. Tests that need fonts are skipped where the system has none.
 */
#include "gui/view_layout/fonts.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "support/text.h"

namespace corvane {
namespace {

// Encodes one code point for the expected strings. The lead byte holds the top bits and each
// following byte six more: U+25CF becomes E2 97 8F. There is no range check, so pass valid code
// points. A glyph code of 0, meaning no slot, would become a NUL byte and fail the comparison.
std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

struct MappingCase {
  std::string in;
  std::string out;
};

class EmojiMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(EmojiMapping, MapsEmojiAndDropsSelectors) {
  EXPECT_EQ(display_text(GetParam().in), GetParam().out);
}

// The warning sign is followed by the selector U+FE0F, which must vanish, as must the joiner E2 80
// 8D between a and b. That literal is split in two because the b would otherwise be read as part
// of the hex escape. EF BF BD is the replacement mark U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Texts, EmojiMapping,
    ::testing::Values(
        MappingCase{"Double VFO & Modes", "Double VFO & Modes"},
        MappingCase{"Réception é Ж ⏰", "Réception é Ж ⏰"},
        MappingCase{"📂 Menu", utf8(emoji_glyph_code(0x1F4C2)) + " Menu"},
        MappingCase{"🎛 Double VFO", utf8(emoji_glyph_code(0x1F39B)) + " Double VFO"},
        MappingCase{"⚠️ Attention", "⚠ Attention"},
        MappingCase{"a\xE2\x80\x8D"
                    "b",
                    "ab"},
        MappingCase{"🟢🔴", utf8(emoji_glyph_code(0x1F7E2)) + utf8(emoji_glyph_code(0x1F534))},
        // An emoji without a slot shows the replacement mark, never a box of
        // four broken bytes.
        MappingCase{"x🦄y", "x\xEF\xBF\xBDy"},
        // Broken sequences are passed through byte by byte.
        MappingCase{"\xF0\x9F", "\xF0\x9F"}, MappingCase{"", ""}));

TEST(Fonts, EveryEmojiOfTheProgramHasASlot) {
  for (char32_t cp :
       {0x1F399, 0x1F39A, 0x1F39B, 0x1F3A8, 0x1F464, 0x1F4BB, 0x1F4C2, 0x1F4C8, 0x1F4CA, 0x1F4CB,
        0x1F4D5, 0x1F4D6, 0x1F4E5, 0x1F4FB, 0x1F504, 0x1F50C, 0x1F50D, 0x1F534, 0x1F5D1, 0x1F6E0}) {
    // Slots lie in the private use area from U+E000, within reach of a 16-bit ImWchar, which the
    // emoji's own code points are not. A missing slot gives 0 and fails here.
    EXPECT_GE(emoji_glyph_code(cp), 0xE000u) << std::hex << static_cast<unsigned>(cp);
  }
  // The green circle has no picture in the symbol face: a plain disc.
  EXPECT_EQ(emoji_glyph_code(0x1F7E2), 0x25CFu);
  // Zero is the answer for a character that is not an emoji.
  EXPECT_EQ(emoji_glyph_code(U'A'), 0u);
}

class AtlasTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests may use atlas_ without checking
  // it for null.
  void SetUp() override {
    atlas_ = shared_font_atlas();
    if (!atlas_) GTEST_SKIP() << "no system font (fonts-dejavu-core)";
  }
  // Borrowed from shared_font_atlas(); the tests do not free it.
  ImFontAtlas* atlas_ = nullptr;
};

TEST_F(AtlasTest, TextAndSymbolsOfTheProgramHaveGlyphs) {
  ImFont* font = atlas_->Fonts[0];
  // Latin-1, French, Cyrillic, symbols from DejaVu and from Symbola.
  for (ImWchar c : {u'é', u'Œ', u'œ', u'’', u'…',   u'—',   u'€', u'Ж', u'я', u'⚙', u'ℹ',
                    u'▶', u'■', u'✖', u'✔', u'⏹', u'⏺', u'⏰', u'⏳', u'⚠', u'⚡', u'≥'}) {
    // The lookup without fallback returns null for a missing character. FindGlyph() would return
    // the fallback glyph and hide the gap.
    EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << static_cast<int>(c);
  }
}

TEST_F(AtlasTest, EmojiGlyphsArePaintedIntoTheAtlas) {
  ImFont* font = atlas_->Fonts[0];
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas_->GetTexDataAsRGBA32(&pixels, &w, &h);
  ASSERT_NE(pixels, nullptr);
  for (char32_t cp : {0x1F4C2, 0x1F39B, 0x1F4CA, 0x1F50D}) {
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(emoji_glyph_code(cp)));
    ASSERT_NE(g, nullptr) << std::hex << static_cast<unsigned>(cp);
    EXPECT_GT(g->AdvanceX, 4.0f);
    // Glyph corners are stored as fractions of the atlas size, so they are scaled to pixels before
    // the box is scanned.
    const int x0 = static_cast<int>(g->U0 * w), x1 = static_cast<int>(g->U1 * w);
    const int y0 = static_cast<int>(g->V0 * h), y1 = static_cast<int>(g->V1 * h);
    int inked = 0;
    for (int y = y0; y < y1; ++y) {
      // Each pixel has four bytes and the glyph's coverage is in the fourth, alpha. A glyph that
      // was registered but never painted would count 0.
      for (int x = x0; x < x1; ++x) inked += pixels[(y * w + x) * 4 + 3] > 128 ? 1 : 0;
    }
    EXPECT_GT(inked, 10) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST_F(AtlasTest, EveryFontWithEmojiDrawsThemWithoutTheFallbackGlyph) {
  // Goes through display_text() first, because the glyphs sit at the mapped codes and not at those
  // of the emoji.
  const std::string text = display_text("📂 🎛 📊 📋 📈 ⏰ ⚠️ 🔍 🟢 🔴 Menu");
  for (ImFont* font : atlas_->Fonts) {
    if (!font->FindGlyphNoFallback(u'Ж')) continue;  // digits-only large faces
    const char* p = text.c_str();
    while (*p) {
      unsigned int c = 0;
      // Returns the number of bytes read, which moves p on to the next character; the loop ends at
      // the string's terminating zero.
      p += ImTextCharFromUtf8(&c, p, nullptr);
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << "size " << font->FontSize << " char " << std::hex << c;
    }
  }
}

TEST_F(AtlasTest, FontsAreFoundByKindAndNearestSize) {
  HeadlessGui gui;
  // gui_font() picks from the fonts of the current ImGui context, so it is called inside a frame.
  gui.window_frame([&] {
    EXPECT_FLOAT_EQ(gui_font(FontKind::Proportional, 11.0f)->FontSize, 11.0f);
    // Sizes that were not built get the nearest one: 40 falls back to 36, and 15 in monospace to
    // 14.
    EXPECT_FLOAT_EQ(gui_font(FontKind::Proportional, 40.0f)->FontSize, 36.0f);
    EXPECT_FLOAT_EQ(gui_font(FontKind::Monospace, 15.0f)->FontSize, 14.0f);
    // Compares pointers: the strong face must be a font of its own, not the proportional one under
    // another name.
    EXPECT_NE(gui_font(FontKind::Strong, 14.0f), gui_font(FontKind::Proportional, 14.0f));
  });
}

// Two atlases hold the same fonts: same glyphs, metrics and pixels.
void expect_same_atlas(ImFontAtlas& a, ImFontAtlas& b) {
  // The sizes are asserted before the arrays are indexed in step. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
  for (int i = 0; i < a.Fonts.Size; ++i) {
    const ImFont& fa = *a.Fonts[i];
    const ImFont& fb = *b.Fonts[i];
    EXPECT_EQ(fa.FontSize, fb.FontSize);
    EXPECT_EQ(fa.Ascent, fb.Ascent);
    EXPECT_EQ(fa.FallbackChar, fb.FallbackChar);
    ASSERT_EQ(fa.Glyphs.Size, fb.Glyphs.Size) << "font " << i;
    for (int g = 0; g < fa.Glyphs.Size; ++g) {
      // Compares whole glyph records byte by byte, so code, metrics and place in the atlas must
      // all be identical, not merely close.
      ASSERT_EQ(std::memcmp(&fa.Glyphs[g], &fb.Glyphs[g], sizeof(ImFontGlyph)), 0)
          << "font " << i << " glyph " << g;
    }
    const std::string text = display_text("Réception Ж ⚙ 📂 14.074.000");
    // Measuring a text goes through the font's lookup tables, which the glyph array alone does not
    // cover. The huge width limit keeps the text from being cut.
    EXPECT_EQ(fa.CalcTextSizeA(fa.FontSize, 1e9f, 0.0f, text.c_str()).x,
              fb.CalcTextSizeA(fb.FontSize, 1e9f, 0.0f, text.c_str()).x);
  }
  unsigned char *pa = nullptr, *pb = nullptr;
  int wa = 0, ha = 0, wb = 0, hb = 0;
  a.GetTexDataAsAlpha8(&pa, &wa, &ha);
  b.GetTexDataAsAlpha8(&pb, &wb, &hb);
  ASSERT_EQ(wa, wb);
  ASSERT_EQ(ha, hb);
  // One byte per pixel, so width times height is the whole image; the equal sizes asserted above
  // keep the comparison inside both buffers.
  EXPECT_EQ(std::memcmp(pa, pb, static_cast<std::size_t>(wa) * ha), 0);
  // These coordinates serve plain shapes and lines, and are kept in the atlas apart from the
  // glyphs.
  EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
  EXPECT_EQ(a.TexUvLines[3].y, b.TexUvLines[3].y);
}

class AtlasCacheTest : public AtlasTest {
 protected:
  void SetUp() override {
    AtlasTest::SetUp();
    // The parent's skip only returns from the parent's SetUp, so it has to be checked again here
    // before going on.
    if (IsSkipped()) return;
    auto files = find_font_files();
    ASSERT_TRUE(files.ok());
    files_ = *files;
    // Seed and test name keep tests from sharing a folder; whatever an earlier run left under the
    // same name is removed before use.
    dir_ = std::filesystem::temp_directory_path() /
           ("corvane_atlas_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    // Neither the folder nor its subfolder exists yet, so writing the cache also has to create the
    // path.
    cache_ = (dir_ / "sub" / "atlas.bin").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Builds through this test's cache file. On an error it records a failure and returns null,
  // which callers check before they use the atlas.
  std::unique_ptr<ImFontAtlas> build(const FontFiles& files) {
    auto atlas = build_font_atlas(files, cache_);
    EXPECT_TRUE(atlas.ok());
    return atlas.ok() ? std::move(*atlas) : nullptr;
  }

  FontFiles files_;
  std::filesystem::path dir_;
  std::string cache_;
};

TEST_F(AtlasCacheTest, AnAtlasReadBackFromTheCacheIsTheOneBuilt) {
  auto built = build(files_);
  ASSERT_TRUE(std::filesystem::exists(cache_));
  const auto written = std::filesystem::last_write_time(cache_);
  auto cached = build(files_);
  // Both pointers are checked before they are dereferenced below.
  ASSERT_TRUE(built && cached);
  // Read back, not rebuilt and rewritten.
  EXPECT_EQ(std::filesystem::last_write_time(cache_), written);
  expect_same_atlas(*atlas_, *built);
  expect_same_atlas(*atlas_, *cached);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* ctx = ImGui::CreateContext(cached.get());
  ImGui::SetCurrentContext(ctx);
  EXPECT_FLOAT_EQ(gui_font(FontKind::Monospace, 15.0f)->FontSize, 14.0f);
  // The position in the font list must survive the cache too, because gui_font() has to find the
  // same entry again.
  EXPECT_EQ(gui_font(FontKind::Strong, 22.0f), cached->Fonts[13]);
  // Destroying the current context leaves none current, so the previous one is restored
  // afterwards. The atlas was passed in from outside and stays with its unique_ptr.
  ImGui::DestroyContext(ctx);
  ImGui::SetCurrentContext(previous);
}

TEST_F(AtlasCacheTest, ADamagedCacheFileIsRebuiltAndReplaced) {
  build(files_);
  // The size of the intact file, used to place the damage and later to see that a full file was
  // written again.
  const auto size = std::filesystem::file_size(cache_);
  struct Damage {
    const char* what;
    std::function<void()> apply;
  };
  // Each damage hits the file repaired in the round before. The changed byte leaves the length as
  // it was, so a check of the size alone would not notice it.
  const std::vector<Damage> damages = {
      {"cut short", [&] { std::filesystem::resize_file(cache_, size / 2); }},
      {"one byte changed",
       [&] {
         std::fstream f(cache_, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(size - 100));
         f.put('\x5A');
       }},
      {"empty", [&] { std::filesystem::resize_file(cache_, 0); }},
  };
  for (const auto& d : damages) {
    d.apply();
    auto atlas = build(files_);
    ASSERT_TRUE(atlas) << d.what;
    expect_same_atlas(*atlas_, *atlas);
    EXPECT_EQ(std::filesystem::file_size(cache_), size) << d.what;
  }
}

TEST_F(AtlasCacheTest, OtherFontFilesDoNotReadAnotherBuildsCache) {
  build(files_);
  // The monospace face stands in for every face: a stale cache would still
  // answer with the proportional glyphs.
  FontFiles mono_only = files_;
  // The cache path stays the same and only the font files differ, so the stored atlas must be
  // recognised as made from others.
  mono_only.regular = mono_only.bold = mono_only.mono;
  auto atlas = build(mono_only);
  ASSERT_TRUE(atlas);
  const ImFont* font = atlas->Fonts[0];
  // In a monospace face i and M are equally wide; the shared proportional face below shows that
  // the check can tell the two apart.
  EXPECT_EQ(font->FindGlyph(u'i')->AdvanceX, font->FindGlyph(u'M')->AdvanceX);
  EXPECT_NE(atlas_->Fonts[0]->FindGlyph(u'i')->AdvanceX,
            atlas_->Fonts[0]->FindGlyph(u'M')->AdvanceX);
}

TEST(ExtraGlyphs, OnlyCharactersTheTextFacesLackAreAskedFor) {
  struct Case {
    const char* what;
    std::vector<char32_t> in;
    std::vector<char32_t> want;
  };
  // Greek is asked for although the text face can draw it: what counts is being outside the ranges
  // that are always built in. The lists are given unsorted or with repeats to show that the result
  // is ordered and unique.
  const Case cases[] = {
      {"Latin, Cyrillic and symbols are in the fixed ranges",
       {U'A', 0xE9, 0x152, 0x416, 0x2699, 0x20AC, 0x25CF},
       {}},
      {"Greek, kana, ideographs, hangul",
       {0xD55C, 0x4E2D, 0x3042, 0x3B1},
       {0x3B1, 0x3042, 0x4E2D, 0xD55C}},
      {"emoji, selectors, joiners, the emoji slots and controls never",
       {0x1F4FB, 0xFE0F, 0x200D, 0xE001, 0x10, 0x1F},
       {}},
      {"sorted, each once", {0x6587, 0x4E2D, 0x6587}, {0x4E2D, 0x6587}},
  };
  for (const auto& c : cases) EXPECT_EQ(extra_glyphs_needed(c.in), c.want) << c.what;
  std::vector<char32_t> many;
  // Offers twice as many ideographs as allowed; the result must stop at exactly kMaxExtraGlyphs.
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 2 * kMaxExtraGlyphs; ++cp) many.push_back(cp);
  EXPECT_EQ(extra_glyphs_needed(many).size(), kMaxExtraGlyphs);
}

std::vector<char32_t> code_points_of(const std::vector<std::string>& names) {
  std::vector<char32_t> out;
  for (const std::string& name : names) {
    std::size_t i = 0;
    while (i < name.size()) {
      // decode_utf8() has to advance i, as nothing else in the loop does. ASCII is left out, so
      // "NHK ラジオ日本" yields five code points.
      if (auto cp = decode_utf8(name, i); cp && *cp >= 0x80) out.push_back(*cp);
    }
  }
  return out;
}

// Some pixel of the glyph's place in the atlas is inked.
bool glyph_inked(ImFontAtlas& atlas, const ImFontGlyph& g) {
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
  int inked = 0;
  for (int y = static_cast<int>(g.V0 * h); y < static_cast<int>(g.V1 * h); ++y) {
    for (int x = static_cast<int>(g.U0 * w); x < static_cast<int>(g.U1 * w); ++x) {
      inked += pixels[y * w + x] > 128 ? 1 : 0;
    }
  }
  // Asks for at least five pixels above half coverage; a box that was reserved but left blank has
  // none.
  return inked > 4;
}

// Runs `check` with an ImGui context on `atlas` (gui_font reads its fonts).
void with_context(ImFontAtlas& atlas, const std::function<void()>& check) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* ctx = ImGui::CreateContext(&atlas);
  ImGui::SetCurrentContext(ctx);
  // A failed ASSERT inside the callback returns only from the callback, so the context is still
  // destroyed and the previous one restored.
  check();
  ImGui::DestroyContext(ctx);
  ImGui::SetCurrentContext(previous);
}

const std::vector<std::string> kCjkNames = {"中国国际广播电台", "NHK ラジオ日本", "KBS 한국방송"};

class FallbackAtlasTest : public AtlasCacheTest {
 protected:
  void SetUp() override {
    AtlasCacheTest::SetUp();
    if (IsSkipped()) return;
    // Skipped, not failed: the CJK font is optional on the system.
    if (files_.fallback.empty()) GTEST_SKIP() << "no CJK fallback font (fonts-wqy-microhei)";
  }
};

TEST_F(FallbackAtlasTest, CjkNamesGetGlyphsInEveryFaceThatDrawsNames) {
  const std::vector<char32_t> names = code_points_of(kCjkNames);
  auto atlas = build_font_atlas(files_, {}, names);
  ASSERT_TRUE(atlas.ok()) << atlas.error();
  with_context(**atlas, [&] {
    for (FontKind kind : {FontKind::Proportional, FontKind::Strong}) {
      // At each size the advance may differ from the font size by a quarter: at 14 that allows
      // 10.5 to 17.5.
      for (float size : {11.0f, 13.0f, 14.0f, 16.0f, 22.0f}) {
        ImFont* font = gui_font(kind, size);
        for (char32_t cp : names) {
          const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(cp));
          ASSERT_NE(g, nullptr) << "size " << size << " char " << std::hex
                                << static_cast<unsigned>(cp);
          EXPECT_TRUE(glyph_inked(**atlas, *g))
              << "size " << size << " char " << std::hex << static_cast<unsigned>(cp);
          // As wide as tall, like every ideograph, kana or hangul syllable.
          EXPECT_NEAR(g->AdvanceX, font->FontSize, font->FontSize * 0.25f)
              << "size " << size << " char " << std::hex << static_cast<unsigned>(cp);
        }
      }
    }
    // Names are never set in monospace: those faces stay as they were.
    EXPECT_EQ(gui_font(FontKind::Monospace, 14.0f)->FindGlyphNoFallback(u'中'), nullptr);
    // The text faces keep their own glyphs for what they already had.
    EXPECT_EQ(gui_font(FontKind::Proportional, 14.0f)->FindGlyphNoFallback(u'K')->AdvanceX,
              atlas_->Fonts[0]->FindGlyphNoFallback(u'K')->AdvanceX);
  });
  // Without the names' characters the atlas has none of them.
  EXPECT_EQ(atlas_->Fonts[0]->FindGlyphNoFallback(u'中'), nullptr);
}

TEST_F(FallbackAtlasTest, TheCacheIsKeyedOnTheExtraGlyphs) {
  auto first = build_font_atlas(files_, cache_, {U'中'});
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(std::filesystem::exists(cache_));
  // New names bring a new character: a new atlas, not the stored one.
  auto second = build_font_atlas(files_, cache_, {U'中', U'文'});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ((*first)->Fonts[0]->FindGlyphNoFallback(u'文'), nullptr);
  EXPECT_NE((*second)->Fonts[0]->FindGlyphNoFallback(u'文'), nullptr);
  // The same characters again read the stored atlas back.
  const auto written = std::filesystem::last_write_time(cache_);
  // The same two characters in another order and with one repeated must lead to the same key, so
  // the file is read and not rewritten.
  auto third = build_font_atlas(files_, cache_, {U'文', U'中', U'中'});
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(std::filesystem::last_write_time(cache_), written);
  expect_same_atlas(**second, **third);
}

TEST_F(AtlasCacheTest, AMissingFallbackFileLeavesOnlyItsCharactersAsBoxes) {
  FontFiles files = files_;
  // Points into the test's folder, where no such file exists. The build must still succeed, with
  // the kana and the hangul simply absent.
  files.fallback = (dir_ / "wqy-microhei.ttc").string();
  auto atlas = build_font_atlas(files, {}, {U'あ', U'한', 0x3B1});
  ASSERT_TRUE(atlas.ok()) << atlas.error();
  ImFont* font = (*atlas)->Fonts[0];
  EXPECT_EQ(font->FindGlyphNoFallback(u'あ'), nullptr);
  EXPECT_EQ(font->FindGlyphNoFallback(u'한'), nullptr);
  // Greek is drawn by the text face itself.
  EXPECT_NE(font->FindGlyphNoFallback(0x3B1), nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(u'é'), nullptr);
}

TEST(FontFiles, MissingRegularFaceIsAnError) {
  // Searches only a folder that does not exist; the error has to name the face that was not found.
  auto files = find_font_files({"/nonexistent-font-folder"});
  ASSERT_FALSE(files.ok());
  EXPECT_NE(files.error().find("DejaVuSans.ttf"), std::string::npos);
}

}  // namespace
}  // namespace corvane
