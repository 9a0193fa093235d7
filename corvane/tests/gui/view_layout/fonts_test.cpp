#include "gui/view_layout/fonts.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "fixtures/imgui_harness.h"

namespace corvane {
namespace {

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
    EXPECT_GE(emoji_glyph_code(cp), 0xE000u) << std::hex << static_cast<unsigned>(cp);
  }
  // The green circle has no picture in the symbol face: a plain disc.
  EXPECT_EQ(emoji_glyph_code(0x1F7E2), 0x25CFu);
  EXPECT_EQ(emoji_glyph_code(U'A'), 0u);
}

class AtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    atlas_ = shared_font_atlas();
    if (!atlas_) GTEST_SKIP() << "no system font (fonts-dejavu-core)";
  }
  ImFontAtlas* atlas_ = nullptr;
};

TEST_F(AtlasTest, TextAndSymbolsOfTheProgramHaveGlyphs) {
  ImFont* font = atlas_->Fonts[0];
  // Latin-1, French, Cyrillic, symbols from DejaVu and from Symbola.
  for (ImWchar c : {u'é', u'Œ', u'œ', u'’', u'…',   u'—',   u'€', u'Ж', u'я', u'⚙', u'ℹ',
                    u'▶', u'■', u'✖', u'✔', u'⏹', u'⏺', u'⏰', u'⏳', u'⚠', u'⚡', u'≥'}) {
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
    const int x0 = static_cast<int>(g->U0 * w), x1 = static_cast<int>(g->U1 * w);
    const int y0 = static_cast<int>(g->V0 * h), y1 = static_cast<int>(g->V1 * h);
    int inked = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) inked += pixels[(y * w + x) * 4 + 3] > 128 ? 1 : 0;
    }
    EXPECT_GT(inked, 10) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST_F(AtlasTest, EveryFontWithEmojiDrawsThemWithoutTheFallbackGlyph) {
  const std::string text = display_text("📂 🎛 📊 📋 📈 ⏰ ⚠️ 🔍 🟢 🔴 Menu");
  for (ImFont* font : atlas_->Fonts) {
    if (!font->FindGlyphNoFallback(u'Ж')) continue;  // digits-only large faces
    const char* p = text.c_str();
    while (*p) {
      unsigned int c = 0;
      p += ImTextCharFromUtf8(&c, p, nullptr);
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << "size " << font->FontSize << " char " << std::hex << c;
    }
  }
}

TEST_F(AtlasTest, FontsAreFoundByKindAndNearestSize) {
  HeadlessGui gui;
  gui.window_frame([&] {
    EXPECT_FLOAT_EQ(gui_font(FontKind::Proportional, 11.0f)->FontSize, 11.0f);
    EXPECT_FLOAT_EQ(gui_font(FontKind::Proportional, 40.0f)->FontSize, 36.0f);
    EXPECT_FLOAT_EQ(gui_font(FontKind::Monospace, 15.0f)->FontSize, 14.0f);
    EXPECT_NE(gui_font(FontKind::Strong, 14.0f), gui_font(FontKind::Proportional, 14.0f));
  });
}

TEST(FontFiles, MissingRegularFaceIsAnError) {
  auto files = find_font_files({"/nonexistent-font-folder"});
  ASSERT_FALSE(files.ok());
  EXPECT_NE(files.error().find("DejaVuSans.ttf"), std::string::npos);
}

}  // namespace
}  // namespace corvane
