// The SQL memory manager window: grouping by category, the row texts and the
// highlight near the VFO, the delete and edit buttons, and the window drawn in
// the headless GUI (sections opened by the expand button's request, a row click
// recalls, a delete click does not).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <initializer_list>

#include "csv_test_support.h"
#include "fixtures/imgui_harness.h"
#include "fixtures/keyed_text_matchers.h"
#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/csv_backups.h"
#include "gui/dialogs/mem_manager_actions.h"
#include "gui/dialogs/mem_manager_window.h"
#include "gui/dialogs/memory_form.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/widgets.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Only the fields that grouping depends on vary; the name, mode, filter and preamp are fixed.
MemoryEntry entry(std::int32_t id, std::string category, std::uint64_t hz) {
  return {id, std::move(category), "n", hz, RadioMode::Am, false, 1, 0};
}

TEST(MemManagerActionsTest, CategoriesInByteOrderOnceEach) {
  const std::vector<MemoryEntry> list = {
      entry(1, "b", 1),          entry(2, "a", 2),  entry(3, "b", 3),
      entry(4, "B", 4),          entry(5, " a", 5), entry(6, "✈️ AVIATION", 6),
      entry(7, "✈ AVIATION", 7), entry(8, "é", 8),  entry(9, "a", 9),
  };
  // Order follows the UTF-8 bytes: space (20), B (42), a (61), b (62), then é (C3) and the plane
  // (E2). The two planes differ after the sign: a space (20) sorts before the selector (EF), so
  // they stay separate categories.
  EXPECT_THAT(memory_categories(list),
              ElementsAre(" a", "B", "a", "b", "é", "✈ AVIATION", "✈️ AVIATION"));
  EXPECT_TRUE(memory_categories({}).empty());

  // The result holds pointers, not copies, in list order: ids 1 and 3. The match is exact, so "A"
  // finds nothing although "a" exists.
  const std::vector<const MemoryEntry*> b = memories_of_category(list, "b");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]->id, 1);
  EXPECT_EQ(b[1]->id, 3);
  EXPECT_TRUE(memories_of_category(list, "A").empty());
}

TEST(MemManagerActionsTest, RowTextsAndHighlight) {
  // Megahertz are padded to three digits and followed by three decimals: 14'074'000 Hz is 14 and
  // 074, while 500'000 Hz is 0 and 500.
  EXPECT_EQ(memory_row_frequency(14'074'000), "014.074 MHz");
  EXPECT_EQ(memory_row_frequency(145'500'000), "145.500 MHz");
  EXPECT_EQ(memory_row_frequency(500'000), "000.500 MHz");
  MemoryEntry m{1, "c", "n", 7'074'000, RadioMode::Usb, false, 2, 1};
  EXPECT_EQ(memory_row_mode(m), "[USB / FIL2 / AMP1]");
  // The data flag adds "-D" to the mode alone; filter and preamp keep their places.
  m.is_data = true;
  EXPECT_EQ(memory_row_mode(m), "[USB-D / FIL2 / AMP1]");

  EXPECT_EQ(form_mode_name(RadioMode::Usb), "Usb");
  EXPECT_EQ(form_mode_item(RadioMode::Usb), "USB");

  // Near means within 1000 Hz on either side, ends included: 7'075'000 is in and 7'075'001 is out.
  // Memories below the VFO are checked too, where a plain unsigned subtraction would wrap to a
  // huge distance.
  EXPECT_TRUE(memory_near_vfo(7'074'000, 7'074'000));
  EXPECT_TRUE(memory_near_vfo(7'075'000, 7'074'000));
  EXPECT_TRUE(memory_near_vfo(7'073'000, 7'074'000));
  EXPECT_FALSE(memory_near_vfo(7'075'001, 7'074'000));
  EXPECT_FALSE(memory_near_vfo(7'072'999, 7'074'000));
}

class MemManagerTest : public AppFixture {
 protected:
  void SetUp() override {
    // The app comes first because the database path is taken from it.
    app.emplace(make_app());
    db = app->database_path().string();
    // Clears the table, so that the counts and positions used by the tests come from the two
    // memories added below.
    exec_sql(db, "DELETE FROM memories");
    ASSERT_TRUE(add_memory({0, "Cat", "Near", 7'074'500, RadioMode::Usb, true, 2, 1}, db).ok());
    ASSERT_TRUE(add_memory({0, "Cat", "Far", 9'500'000, RadioMode::Am, false, 1, 0}, db).ok());
    // add_memory writes to the database alone, so the app's list is loaded again by hand.
    app->memories = load_memories(db);
    // "Near" is 500 Hz from this and gets the highlight; "Far" is more than 2 MHz away and does
    // not. near_row() relies on there being just one such row.
    app->settings.frequency = 7'074'000;
  }
  App& a() { return *app; }

  void frame() {
    gui.frame([&](GuiContext& g) {
      ViewportOptions options;
      // The window is 749 wide; tests that check whether text fits, or that click by x, depend on
      // this size.
      options.inner_size = Vec2f{749, 486};
      g.show_viewport(window_key(WindowId::MemManager), options,
                      [&](GuiContext& vg) { mem_manager_viewport(vg, a(), false); });
    });
  }
  // Three frames: the pointer arrives, the button goes down, the button goes up. ImGui compares
  // the button between frames, so a press and release within one frame's state would not be seen
  // as a click.
  void click(ImVec2 pos) {
    gui.set_mouse(pos, false, window_key(WindowId::MemManager));
    frame();
    gui.set_mouse(pos, true, window_key(WindowId::MemManager));
    frame();
    gui.set_mouse(pos, false, window_key(WindowId::MemManager));
    frame();
  }
  // The row near the VFO, found by its fill.
  std::optional<Rect> near_row() {
    // The colour has to equal the highlight as it is stored in the vertices; a change of the row's
    // fill in the window must be repeated here, or no row is found.
    const ImU32 fill = straight_colour(Rgba{14, 50, 16, 40});
    const ImDrawData* data = gui.draw_data(window_key(WindowId::MemManager));
    if (data == nullptr) return std::nullopt;
    // An inside-out box: the first matching vertex replaces all four sides, and later ones widen
    // it.
    Rect r{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
    bool found = false;
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        if (v.col != fill) continue;
        found = true;
        r.min.x = std::min(r.min.x, v.pos.x);
        r.min.y = std::min(r.min.y, v.pos.y);
        r.max.x = std::max(r.max.x, v.pos.x);
        r.max.y = std::max(r.max.y, v.pos.y);
      }
    }
    // Without a match the box is still inside out, so nothing is returned instead of a senseless
    // rectangle.
    if (!found) return std::nullopt;
    return r;
  }

  // Clicks over the form, at each of `xs` down the rows, until a click puts
  // the keyboard into the field that `field` holds (a typed mark reaches it).
  bool focus_form_field(std::string& field, std::initializer_list<float> xs) {
    const std::string_view window = window_key(WindowId::MemManager);
    for (float y = 10.0f; y < 120.0f; y += 4.0f) {
      for (const float x : xs) {
        // Both texts are kept because a trial click may land in the other field, or on a button
        // that fills the form; a failed try puts them back.
        const std::string name = a().form_name;
        const std::string category = a().form_category;
        // Emptied first, so that the field equals "Z" only if the typed mark went into it.
        field.clear();
        click(ImVec2(x, y));
        gui.input(window).text.assign(1, 'Z');
        frame();
        if (field == "Z") {
          // Takes the mark out again with a key press and release, so the caller gets a field that
          // is empty and still has the keyboard.
          gui.input(window).keys = {{static_cast<std::int32_t>(Key::Backspace), true, false},
                                    {static_cast<std::int32_t>(Key::Backspace), false, false}};
          frame();
          frame();
          if (field.empty()) return true;
        }
        a().form_name = name;
        a().form_category = category;
      }
    }
    // No position worked; the callers assert on this, so a moved form fails there and not in a
    // later comparison.
    return false;
  }

  // Declared before the app, so it is destroyed after it.
  HeadlessGui gui{ImVec2(900, 45)};
  std::optional<App> app;
  std::string db;
};

TEST_F(MemManagerTest, DeleteReloadsAndTheLastDeleteBringsTheReferencesBack) {
  // The form is set to edit the very memory that is about to be deleted, the case where clearing
  // the form would be most tempting.
  a().editing_memory_id = a().memories[0].id;
  a().form_name = "being edited";
  delete_memory_row(a(), a().memories[0].id);
  ASSERT_EQ(a().memories.size(), 1u);
  EXPECT_EQ(a().memories, load_memories(db));
  // The form is left alone, also for the memory it was editing.
  EXPECT_TRUE(a().editing_memory_id.has_value());
  EXPECT_EQ(a().form_name, "being edited");

  // The list was reloaded, so index 0 is now the one memory left. Once it goes, the list has the
  // size of the reference memories instead of being empty.
  delete_memory_row(a(), a().memories[0].id);
  EXPECT_EQ(a().memories.size(), reference_memories().size());
}

TEST_F(MemManagerTest, RefusedDeleteKeepsTheListAndSaysWhy) {
  const std::vector<MemoryEntry> before = a().memories;
  // The trigger makes SQLite abort each delete with this text, a refusal that leaves the row in
  // place and has a reason the test can look for.
  exec_sql(db,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON memories BEGIN SELECT RAISE(ABORT, "
           "'base en lecture seule'); END;");
  delete_memory_row(a(), before[0].id);
  EXPECT_EQ(a().memories, before);
  EXPECT_EQ(load_memories(db), before);
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this text.
  EXPECT_EQ(in_french(a().status_line).rfind("Erreur : mémoire non supprimée (", 0), 0u)
      << a().status_line;
  EXPECT_NE(a().status_line.find("base en lecture seule"), std::string::npos);
}

// The main bar has room for the start of a reason only: the window where the
// store or the delete was refused shows it whole, wrapped to its width, until
// an action of the form succeeds.
TEST_F(MemManagerTest, RefusedActionsShowTheirWholeReasonUnderTheForm) {
  const std::vector<MemoryEntry> before = a().memories;
  // The two quotes in a row are SQL's way to write one apostrophe inside a string. The reason is
  // made long so that it has to wrap.
  exec_sql(db,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON memories BEGIN SELECT RAISE(ABORT, "
           "'base en lecture seule : le support est monté sans droit d''écriture'); END;");
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a delete", [&] { delete_memory_row(a(), before[0].id); }},
      {"a store over a memory deleted meanwhile",
       [&] {
         // No memory has this id, so the store has nothing to update. Name and frequency are
         // filled in so that the form itself is not what stops it.
         a().editing_memory_id = before[0].id + 100;
         a().form_name = "Typed";
         a().form_frequency_text = "7.1";
         store_memory_form(a());
       }},
  };
  const std::string_view window = window_key(WindowId::MemManager);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    ASSERT_THAT(in_french(a().status_line), ::testing::StartsWith("Erreur : mémoire non "));
    frame();
    // The status line holds a keyed text, so it is put into the app's language before it is looked
    // for among the drawn text.
    const std::optional<Rect> shown =
        text_rect(gui, window, worded_text(a().language_config, a().status_line));
    ASSERT_TRUE(shown.has_value()) << a().status_line;
    // Both sides must lie within the window's 749 points: a reason on a single unwrapped line
    // would run past the right edge.
    EXPECT_GE(shown->min.x, 0.0f);
    EXPECT_LE(shown->max.x, 749.0f);
  }
  exec_sql(db, "DROP TRIGGER refuse_delete");
  // Taken before the next delete, which replaces the status line; the old wording is needed to
  // check that it is gone from the window.
  const std::string refused = worded_text(a().language_config, a().status_line);
  // The refused delete left both memories stored, so the second one can still be deleted here.
  delete_memory_row(a(), before[1].id);
  frame();
  EXPECT_FALSE(text_rect(gui, window, refused).has_value()) << "gone once a delete succeeds";
  EXPECT_THAT(a().status_line, IsKeyed("status_memory_deleted")) << "the bar's newest outcome";
}

TEST_F(MemManagerTest, EditPutsTheMemoryIntoTheForm) {
  const MemoryEntry m = a().memories[0];
  edit_memory_row(a(), m);
  EXPECT_EQ(a().editing_memory_id, m.id);
  EXPECT_EQ(a().form_category, "Cat");
  EXPECT_EQ(a().form_name, "Near");
  // The frequency goes into the form in MHz with six decimals, so 7'074'500 Hz is kept to the last
  // hertz.
  EXPECT_EQ(a().form_frequency_text, "7.074500");
  EXPECT_EQ(a().form_mode, RadioMode::Usb);
  EXPECT_TRUE(a().form_is_data);
  EXPECT_EQ(a().form_filter, 2);
  EXPECT_EQ(a().form_preamp, 1);
}

TEST_F(MemManagerTest, SectionsOpenOnRequestAndTheRequestIsOneShot) {
  frame();
  // Closed the first time: no row drawn.
  EXPECT_FALSE(near_row().has_value());
  // The request has three states: true opens the sections, false closes them, and empty leaves
  // them as they are. The frame that applies it empties it, or the operator could not fold a
  // section by hand afterwards.
  a().expand_request = true;
  frame();
  EXPECT_FALSE(a().expand_request.has_value());
  EXPECT_TRUE(near_row().has_value());
  frame();  // the open state is remembered
  EXPECT_TRUE(near_row().has_value());
  a().expand_request = false;
  frame();
  EXPECT_FALSE(near_row().has_value());
}

TEST_F(MemManagerTest, RowClickRecallsAndDeleteClickDoesNot) {
  a().expand_request = true;
  frame();
  std::optional<Rect> row = near_row();
  ASSERT_TRUE(row.has_value());
  // 30 points in from the left and at mid height: on the row, but away from the buttons at its
  // right end.
  click(ImVec2(row->min.x + 30.0f, (row->min.y + row->max.y) * 0.5f));
  EXPECT_EQ(a().settings.frequency, 7'074'500u);
  EXPECT_EQ(a().settings.mode, RadioMode::Usb);
  EXPECT_TRUE(a().settings.is_data_mode);
  EXPECT_EQ(a().settings.filter, 2);
  EXPECT_EQ(a().settings.preamp, 1);

  // The delete button sits at the row's right end.
  frame();
  // Measured again after the recall. The VFO now stands on the memory itself, so the row keeps its
  // highlight and can still be found.
  row = near_row();
  ASSERT_TRUE(row.has_value());
  const std::size_t before = a().memories.size();
  // Set 500 Hz off the memory again, so that an unwanted recall would show as 7'074'500.
  a().settings.frequency = 7'074'000;
  click(ImVec2(row->max.x - 8.0f, (row->min.y + row->max.y) * 0.5f));
  EXPECT_EQ(a().memories.size(), before - 1);
  EXPECT_EQ(a().settings.frequency, 7'074'000u);  // not recalled
  // The file is checked as well as the list, so a row dropped from the screen alone would not
  // pass.
  EXPECT_EQ(load_memories(db).size(), before - 1);
}

// The longest texts the form's fields take, typed or pasted, are stored, and
// come back from the memories backup the program writes: whatever the form
// takes, a restore reads. Quotes are the longest to write (each is doubled).
TEST_F(MemManagerTest, TheLongestTextsTheFormTakesComeBackFromABackup) {
  const std::string_view window = window_key(WindowId::MemManager);
  frame();
  // The name field is looked for in the right part of the form and the category, further down, in
  // the left part.
  ASSERT_TRUE(focus_form_field(a().form_name, {450.0f, 550.0f, 650.0f}));
  // Far more than the field holds, given in one go like a paste: the text is cut at the limit, not
  // refused.
  gui.input(window).text = std::string(20'000, '"');
  frame();
  EXPECT_EQ(a().form_name, std::string(kMemoryFormTextMaxChars, '"'));
  gui.input(window).text = "more";
  frame();
  EXPECT_EQ(a().form_name, std::string(kMemoryFormTextMaxChars, '"')) << "full: nothing added";
  ASSERT_TRUE(focus_form_field(a().form_category, {60.0f, 150.0f, 240.0f}));
  const std::string categories = repeated("é\"", 20'000);
  gui.input(window).text = categories;
  frame();
  // The limit counts characters, not bytes. Each pair is two characters but three bytes, so a
  // limit of 100 would keep 50 pairs, or 150 bytes: 3 * 100 / 2.
  EXPECT_EQ(a().form_category, categories.substr(0, 3 * kMemoryFormTextMaxChars / 2));

  // Copied before the store, because a successful store empties the form.
  const MemoryEntry typed{0, a().form_category, a().form_name, 7'074'000, RadioMode::Usb, false, 1,
                          0};
  a().form_frequency_text = "7.074";
  store_memory_form(a());
  ASSERT_TRUE(a().memory_manager_notice.empty()) << a().memory_manager_notice;
  const auto backup = dir.path() / "memories_backup.csv";
  ASSERT_TRUE(export_memories_backup(db, backup).ok());
  // Emptied so that the memory found at the end can only have come out of the backup.
  exec_sql(db, "DELETE FROM memories");
  const Result<ImportCount> restored = import_memories_backup(db, backup);
  ASSERT_TRUE(restored.ok()) << restored.error();
  const std::vector<MemoryEntry> back = load_memories(db);
  // The id is left out of the comparison; the texts and the frequency are what has to survive.
  EXPECT_TRUE(std::any_of(back.begin(), back.end(), [&](const MemoryEntry& m) {
    return m.category == typed.category && m.name == typed.name && m.frequency == typed.frequency;
  }));
}

// The store takes no text a backup could not give back, nor a NUL byte,
// whatever writes it; the form shows why.
TEST_F(MemManagerTest, TheStoreRefusesTextsPastItsCapAndNulBytes) {
  const std::vector<MemoryEntry> before = load_memories(db);
  struct Case {
    const char* what;
    std::string category;
    std::string name;
    std::string_view why;
  };
  // The cap counts bytes: with a cap of 100, 51 times "é" is 102 bytes and refused, although it is
  // only 51 characters. The NUL case passes its length of 3, as the string would otherwise end at
  // the NUL.
  const Case cases[] = {
      {"a name past the cap", "Cat", std::string(kMemoryTextMaxBytes + 1, 'x'), "nom trop long"},
      {"a category past the cap", repeated("é", kMemoryTextMaxBytes / 2 + 1), "n",
       "catégorie trop longue"},
      {"a NUL in the name", "Cat", std::string("a\0b", 3), "nom : caractère nul"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MemoryEntry m{0, c.category, c.name, 7'074'000, RadioMode::Usb, false, 1, 0};
    const Status added = add_memory(m, db);
    ASSERT_FALSE(added.ok());
    EXPECT_THAT(added.error(), ::testing::HasSubstr(std::string(c.why)));
    // The same texts go through an update of a memory that does exist, so the refusal is not due
    // to an unknown id.
    EXPECT_FALSE(
        update_memory({before[0].id, c.category, c.name, 1, RadioMode::Am, false, 1, 0}, db).ok());
    EXPECT_EQ(load_memories(db), before);
  }
  // Exactly at the cap, in both fields at once, is still accepted.
  const std::string longest(kMemoryTextMaxBytes, 'x');
  EXPECT_TRUE(add_memory({0, longest, longest, 7'074'000, RadioMode::Usb, false, 1, 0}, db).ok());
}

TEST_F(MemManagerTest, ViewportClosesOnItsButton) {
  a().settings.show_mem_manager = true;
  frame();
  EXPECT_TRUE(window_state(a(), WindowId::MemManager).open);
  // The request is handled during the next frame, which has to clear both the setting and the
  // window's open state; if the setting stayed on, the window would be asked for again.
  gui.state(window_key(WindowId::MemManager)).close_requested = true;
  frame();
  EXPECT_FALSE(a().settings.show_mem_manager);
  EXPECT_FALSE(window_state(a(), WindowId::MemManager).open);
}

}  // namespace
}  // namespace corvane::testing

namespace corvane::testing {
namespace {

TEST(DisplayEditTest, UntouchedPartsKeepTheirEmojiAndSelectors) {
  struct Case {
    std::string original;
    std::string typed_after;  // appended to the display text
    std::string expected;
  };
  const Case cases[] = {
      {"📻 RADIODIFFUSION (SWL)", " 2", "📻 RADIODIFFUSION (SWL) 2"},
      {"✈️ AVIATION & VOLMET", "!", "✈️ AVIATION & VOLMET!"},
      {"plain", "er", "plainer"},
      {"🔴", "x", "🔴x"},
  };
  // The display form differs: emoji become private glyphs, selectors go.
  ASSERT_NE(display_text("📻"), "📻");
  // This plane stays an ordinary character and loses only its selector, while the radio above is
  // replaced by a glyph. The cases below thus cover both kinds of difference.
  ASSERT_EQ(display_text("✈️"), "✈");
  for (const Case& c : cases) {
    // The operator edits the display form, so the function gets the original and the edited
    // display text and has to carry the edit back. "✈ AVIATION & VOLMET!" must give the original
    // with its selector, plus "!".
    const std::string shown = display_text(c.original);
    EXPECT_EQ(text_after_display_edit(c.original, shown + c.typed_after), c.expected) << c.original;
    // Typing in front keeps the whole original behind it.
    EXPECT_EQ(text_after_display_edit(c.original, "A" + shown), "A" + c.original) << c.original;
    // No edit at all must return the original unchanged, or merely opening a memory in the form
    // would alter its text.
    EXPECT_EQ(text_after_display_edit(c.original, shown), c.original);
  }
  // Deleting the emoji's glyph removes the emoji with its selector.
  const std::string shown = display_text("✈️ AVIATION");
  // Cutting at the first space removes the glyph. The selector was not visible in the field, so it
  // has to go along with its emoji and not be left at the front of " AVIATION".
  EXPECT_EQ(text_after_display_edit("✈️ AVIATION", shown.substr(shown.find(' '))), " AVIATION");
  EXPECT_EQ(text_after_display_edit("📻 A", ""), "");
}

}  // namespace
}  // namespace corvane::testing
