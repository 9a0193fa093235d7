// The wiki window: reloading info.txt replaces the text only when the file
// reads as UTF-8, the button does it, and the window hides with its close.
#include "gui/dialogs/wiki_window.h"

#include <gtest/gtest.h>

#include <fstream>

#include "config_test_support.h"
#include "gui/app/window_rules.h"

namespace corvane::testing {
namespace {

// Binary mode keeps the bytes exactly as given, without newline translation on Windows, which the
// comparisons and the invalid UTF-8 case depend on.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class WikiWindowTest : public DialogFixture {
 protected:
  std::filesystem::path wiki() { return a().wiki_path(); }
};

// An empty file counts as a successful read and empties the text, unlike a missing one. In the
// legacy case the byte F4 announces a four-byte UTF-8 sequence, but the letter "l" follows it, so
// the file is refused.
TEST_F(WikiWindowTest, ReloadReplacesTheTextOnlyWhenTheFileReadsAsUtf8) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    bool replaced;
    std::string expected;
  } cases[] = {
      {"new text", [&] { write_file(wiki(), "Antenne : dipôle 40 m\nЖурнал\n"); }, true,
       "Antenne : dipôle 40 m\nЖурнал\n"},
      {"empty file", [&] { write_file(wiki(), ""); }, true, ""},
      {"legacy code page", [&] { write_file(wiki(), "Antenne : dip\xF4le"); }, false, "kept"},
      {"deleted", [&] { std::filesystem::remove(wiki()); }, false, "kept"},
      {"a folder",
       [&] {
         // The placeholder file has to go first, as a directory cannot be created over an existing
         // file.
         std::filesystem::remove(wiki());
         std::filesystem::create_directory(wiki());
       },
       false, "kept"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each case starts from a plain file, whatever the one before left behind. The last case
    // leaves a folder, over which write_file could not open a file.
    std::filesystem::remove_all(wiki(), ec);
    write_file(wiki(), "placeholder");
    c.prepare();
    // This text shows whether a failed reload left the caller's string alone.
    std::string text = "kept";
    EXPECT_EQ(reload_wiki_text(wiki(), text), c.replaced);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(WikiWindowTest, ReloadButtonReadsTheFileAgain) {
  const auto draw = [&] { wiki_reload_row(a().language_config, wiki(), a().wiki_text); };
  a().wiki_text = "ancien";
  write_file(wiki(), "nouveau");
  // A first frame lays out the row before it is clicked.
  frame(draw);
  // Half a frame height below 8 is the middle of the row, where the reload button stands.
  const float y = 8.0f + ImGui::GetFrameHeight() * 0.5f;
  click(ImVec2(20.0f, y), draw);
  EXPECT_EQ(a().wiki_text, "nouveau");

  // Deleted since: the text on screen stays.
  std::filesystem::remove(wiki());
  click(ImVec2(20.0f, y), draw);
  EXPECT_EQ(a().wiki_text, "nouveau");
}

// Compares where the button lands under a one-line text and under one far too long to fit, without
// reading the text area's own size.
TEST_F(WikiWindowTest, TextAreaShrinksToAShortTextAndStopsAt350Points) {
  // The reload button sits right under the text area: its top tells the
  // area's height.
  const auto button_top = [&] {
    float top = 0.0f;
    frame([&] {
      wiki_view(a(), gui);
      top = ImGui::GetItemRectMin().y;  // the note, on the button's line
    });
    return top;
  };
  a().wiki_text = "Une ligne.";
  const float short_top = button_top();
  std::string long_text;
  // 200 lines need far more than 350 points, so the limit decides the height and not the text.
  for (int i = 0; i < 200; ++i) long_text += "Ligne du wiki\n";
  a().wiki_text = long_text;
  const float long_top = button_top();
  EXPECT_LT(short_top, 100.0f);
  EXPECT_GT(long_top, 350.0f);
  // The 60 points leave room for what surrounds the text area, such as spacing above the button.
  EXPECT_LT(long_top, 350.0f + 60.0f);
}

TEST_F(WikiWindowTest, OwnCloseHidesTheWindow) {
  a().settings.show_info_window = true;
  // Stands for the user closing the window; the request is handled when wiki_viewport runs in the
  // next frame.
  gui.state(window_key(WindowId::Wiki)).close_requested = true;
  gui.frame([&](GuiContext& g) {
    g.show_viewport(window_key(WindowId::Wiki), ViewportOptions{},
                    [&](GuiContext& vg) { wiki_viewport(vg, a(), false); });
  });
  // Both flags must drop: with the show flag still set, the window would open again on a later
  // frame.
  EXPECT_FALSE(a().settings.show_info_window);
  EXPECT_FALSE(window_state(a(), WindowId::Wiki).open);
}

}  // namespace
}  // namespace corvane::testing
