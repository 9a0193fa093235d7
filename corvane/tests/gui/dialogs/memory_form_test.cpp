// The memory manager's form: what its frequency field accepts, and the store,
// capture and cancel actions against a real memories.db in a temporary folder.
#include "gui/dialogs/memory_form.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "csv_test_support.h"
#include "fixtures/imgui_harness.h"
#include "fixtures/keyed_text_matchers.h"
#include "gui/app/app_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Frequencies are typed in MHz, and a single comma reads as the decimal point: "14,074" gives
// 14.074 MHz, so 14'074'000 Hz. Two separators do not read, nor do surrounding blanks, a unit or
// hexadecimal. Words such as nan and inf do read as numbers, and it is the conversion to Hz that
// brings them into range.
TEST(FormFrequencyTest, ParsesTheDecimalFormOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> hz;  // none: the text does not read
  };
  // Anything above the range, including infinity and an exponent too large for a double, comes out
  // as this value, while NaN, negative and vanishingly small inputs come out as 0.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"14,074", 14'074'000},
      {"7.0745", 7'074'500},
      {"1.000001", 1'000'000},  // the product falls just short and is truncated
      {"1e1", 10'000'000},
      {"+3.5", 3'500'000},
      {".5", 500'000},
      {"5.", 5'000'000},
      {"2E-1", 200'000},
      {"-7.1", 0},
      {"nan", 0},
      {"NaN", 0},
      {"inf", kMax},
      {"Infinity", kMax},
      {"1e400", kMax},
      {"1e-400", 0},
      {"7,074,000", std::nullopt},
      {"7.074.000", std::nullopt},
      {" 7.074", std::nullopt},
      {"7.074 ", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      {"7 MHz", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> mhz = parse_form_frequency(c.text);
    // Asserting that both sides agree on having a value comes first, because c.hz is dereferenced
    // below on the strength of mhz alone.
    ASSERT_EQ(mhz.has_value(), c.hz.has_value()) << c.text;
    if (mhz) {
      EXPECT_EQ(form_frequency_hz(*mhz), *c.hz) << c.text;
    }
  }
}

// Each test starts from an empty memories table, an empty list in the App and a form that is
// already valid, so a test sets only the fields it is about.
class MemoryFormTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    db = app->database_path().string();
    // The table and the App's list are emptied separately: tests read the file through
    // load_memories and the list through a().memories, and compare both exactly, so a leftover row
    // in either would fail them.
    exec_sql(db, "DELETE FROM memories");
    app->memories.clear();
    app->form_category = "Cat";
    app->form_name = "Name";
    app->form_frequency_text = "7,074";
    app->form_mode = RadioMode::Usb;
    app->form_is_data = true;
    app->form_filter = 2;
    app->form_preamp = 1;
  }
  App& a() { return *app; }

  std::optional<App> app;
  std::string db;
};

// Category and name must hold something other than white space, though padding around them is
// accepted. The frequency gets no such tolerance: " 7.074" makes the form invalid, as in the
// parser's own cases.
TEST_F(MemoryFormTest, ValidityNeedsFrequencyCategoryAndName) {
  struct Case {
    std::string category, name, frequency;
    bool valid;
  };
  const Case cases[] = {
      {"Cat", "Name", "7,074", true},      {"  Cat  ", "Name", "7.074", true},
      {"   ", "Name", "7.074", false},     {"Cat", "\t", "7.074", false},
      {"Cat", "Name", "7,074,000", false}, {"Cat", "Name", " 7.074", false},
      {"Cat", "Name", "", false},
  };
  for (const Case& c : cases) {
    a().form_category = c.category;
    a().form_name = c.name;
    a().form_frequency_text = c.frequency;
    EXPECT_EQ(memory_form_valid(a()), c.valid) << c.category << "|" << c.name << "|" << c.frequency;
  }
}

// After an add, only the name and the frequency are emptied. Category, mode, data flag, filter and
// preamp stay, ready for another memory of the same kind, and the category is stored with its
// padding untrimmed.
TEST_F(MemoryFormTest, AddStoresTheFormAndKeepsCategoryForTheNextEntry) {
  a().form_category = "  Cat  ";
  store_memory_form(a());
  // The id is 0 here because without_ids takes the ids given by the database out of the
  // comparison.
  const MemoryEntry expected{0, "  Cat  ", "Name", 7'074'000, RadioMode::Usb, true, 2, 1};
  ASSERT_EQ(without_ids(load_memories(db)), std::vector<MemoryEntry>{expected});
  EXPECT_EQ(without_ids(a().memories), std::vector<MemoryEntry>{expected});
  EXPECT_EQ(a().form_category, "  Cat  ");
  EXPECT_TRUE(a().form_name.empty());
  EXPECT_TRUE(a().form_frequency_text.empty());
  EXPECT_EQ(a().form_mode, RadioMode::Usb);
  EXPECT_TRUE(a().form_is_data);
  EXPECT_EQ(a().form_filter, 2);
  EXPECT_EQ(a().form_preamp, 1);
  EXPECT_FALSE(a().editing_memory_id.has_value());
}

TEST_F(MemoryFormTest, InvalidFormStoresNothing) {
  a().form_frequency_text = "7,074,000";
  store_memory_form(a());
  // The frequency is made valid again so that the blank name is the only thing left to stop the
  // second store.
  a().form_frequency_text = "7.074";
  a().form_name = " ";
  store_memory_form(a());
  EXPECT_TRUE(load_memories(db).empty());
  EXPECT_EQ(a().form_name, " ");  // nothing was reset either
}

TEST_F(MemoryFormTest, ModifySavesOverTheEditedMemoryAndReturnsToAdding) {
  ASSERT_TRUE(add_memory({0, "Cat", "Old", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  // The second row is there to show that the save touches the edited memory alone.
  ASSERT_TRUE(add_memory({0, "Cat", "Other", 6'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  const std::vector<MemoryEntry> before = load_memories(db);
  // A set editing_memory_id is what makes store_memory_form update that row instead of inserting a
  // new one.
  a().editing_memory_id = before[0].id;
  a().form_name = "New";
  a().form_frequency_text = "5.5";
  store_memory_form(a());
  const std::vector<MemoryEntry> after = load_memories(db);
  ASSERT_EQ(after.size(), 2u);
  // Same id, but every other value comes from the form: the old row's Am, false, 1, 0 gives way to
  // the Usb, true, 2, 1 put there by SetUp.
  EXPECT_THAT(after, Contains(MemoryEntry{before[0].id, "Cat", "New", 5'500'000, RadioMode::Usb,
                                          true, 2, 1}));
  EXPECT_THAT(after, Contains(before[1]));
  EXPECT_FALSE(a().editing_memory_id.has_value());
  EXPECT_EQ(a().form_category, "Cat");
  EXPECT_TRUE(a().form_name.empty());
}

// The memory being edited was deleted elsewhere (another program on the same
// file): the save changes no row and says so; the form leaves editing but keeps
// what was typed, so that it can be added as a new memory.
TEST_F(MemoryFormTest, SavingOverAMemoryDeletedMeanwhileSaysSoAndKeepsTheTypedMemory) {
  ASSERT_TRUE(add_memory({0, "Cat", "Kept", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  const std::vector<MemoryEntry> before = load_memories(db);
  // The table holds a single row, so an id 100 above it matches nothing.
  const std::int32_t gone = before[0].id + 100;
  a().editing_memory_id = gone;
  a().form_name = "Typed name";
  a().form_frequency_text = "7,074";
  store_memory_form(a());
  EXPECT_EQ(load_memories(db), before);
  // SetUp emptied the App's list and add_memory wrote straight to the file, so finding the row
  // here shows that the list was read again even though the save failed.
  EXPECT_EQ(a().memories, before);
  EXPECT_THAT(in_french(a().status_line), StartsWith("Erreur : mémoire non enregistrée ("));
  EXPECT_THAT(a().status_line, HasSubstr(fmt::format("aucune mémoire n° {}", gone)));
  // Leaving editing is what turns the next store into an insert; with the id still set, it would
  // look for the missing row again.
  EXPECT_FALSE(a().editing_memory_id.has_value());
  EXPECT_EQ(a().form_name, "Typed name");
  EXPECT_EQ(a().form_frequency_text, "7,074");

  store_memory_form(a());  // now an add
  EXPECT_EQ(load_memories(db).size(), 2u);
  EXPECT_TRUE(a().form_name.empty());
}

// When the write itself fails, the table, the App's list, the typed text and the editing state all
// stay as they were, so the user can try again. This differs from saving over a missing row, which
// does leave editing.
TEST_F(MemoryFormTest, RefusedWritesKeepTheFormAndSayWhy) {
  ASSERT_TRUE(add_memory({0, "Cat", "Kept", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  a().memories = load_memories(db);
  const std::vector<MemoryEntry> before = a().memories;
  // The triggers come after the "Kept" row, which they would otherwise refuse too. RAISE(ABORT)
  // makes SQLite fail the statement with the given text, which must then turn up in the status
  // line.
  exec_sql(db,
           "CREATE TRIGGER refuse_add BEFORE INSERT ON memories BEGIN SELECT RAISE(ABORT, "
           "'disque plein'); END;");
  exec_sql(db,
           "CREATE TRIGGER refuse_edit BEFORE UPDATE ON memories BEGIN SELECT RAISE(ABORT, "
           "'disque plein'); END;");
  struct Case {
    const char* what;
    std::optional<std::int32_t> editing;
    const char* frequency;
    const char* reason;  // in the status line
  };
  // "inf" passes the form's check because it parses, then converts to the largest unsigned 64-bit
  // value, 18446744073709551615, while an SQLite integer stops at 9223372036854775807.
  const Case cases[] = {
      {"add refused", std::nullopt, "7,074", "disque plein"},
      {"edit refused", before[0].id, "7,074", "disque plein"},
      {"frequency the table cannot hold", std::nullopt, "inf", "hors de la plage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A known text is put back for each case, so a message left by the previous one cannot satisfy
    // the checks below.
    a().status_line = "avant";
    a().editing_memory_id = c.editing;
    a().form_name = "Typed name";
    a().form_frequency_text = c.frequency;
    // The form has to be valid here, or the store would stop before reaching the database and the
    // case would prove nothing about refused writes.
    ASSERT_TRUE(memory_form_valid(a()));
    store_memory_form(a());
    EXPECT_EQ(load_memories(db), before);
    EXPECT_EQ(a().memories, before);
    EXPECT_EQ(a().form_name, "Typed name");
    EXPECT_EQ(a().form_frequency_text, c.frequency);
    EXPECT_EQ(a().form_category, "Cat");
    EXPECT_EQ(a().editing_memory_id, c.editing);
    EXPECT_THAT(in_french(a().status_line), StartsWith("Erreur : mémoire non enregistrée ("));
    EXPECT_THAT(a().status_line, HasSubstr(c.reason));
  }
}

TEST_F(MemoryFormTest, CaptureCopiesTheActiveVfoAndCancelLeavesEditing) {
  a().settings.frequency = 7'074'000;
  a().settings.mode = RadioMode::Lsb;
  a().settings.is_data_mode = false;
  a().settings.filter = 3;
  a().settings.preamp = 2;
  // No row has this id. It only has to survive the capture, which refills the radio fields without
  // ending an edit in progress.
  a().editing_memory_id = 42;
  capture_current_state(a());
  // Hz are written as MHz with six decimals, one digit for each Hz, so no part of the frequency is
  // lost in the text.
  EXPECT_EQ(a().form_frequency_text, "7.074000");
  EXPECT_EQ(a().form_mode, RadioMode::Lsb);
  EXPECT_FALSE(a().form_is_data);
  EXPECT_EQ(a().form_filter, 3);
  EXPECT_EQ(a().form_preamp, 2);
  EXPECT_EQ(a().form_category, "Cat");
  EXPECT_EQ(a().form_name, "Name");
  EXPECT_EQ(a().editing_memory_id, 42);

  cancel_memory_edit(a());
  EXPECT_FALSE(a().editing_memory_id.has_value());
  EXPECT_TRUE(a().form_name.empty());
  EXPECT_TRUE(a().form_frequency_text.empty());
  // Cancelling empties the name and the frequency but does not go back to the mode held before the
  // capture.
  EXPECT_EQ(a().form_mode, RadioMode::Lsb);
  EXPECT_TRUE(load_memories(db).empty());

  // The captured text stores the same frequency back.
  a().form_name = "FT8";
  a().form_frequency_text = "7.074000";
  store_memory_form(a());
  ASSERT_EQ(load_memories(db).size(), 1u);
  // The conversion to Hz truncates, so this also checks that 7.074000 does not come back as
  // 7'073'999.
  EXPECT_EQ(load_memories(db)[0].frequency, 7'074'000u);
}

// The button is clicked at its place on screen, so its disabled state is tested along with the
// store action behind it.
TEST_F(MemoryFormTest, ButtonRowStoresOnlyWhileValid) {
  HeadlessGui gui(ImVec2(700, 200));
  ImVec2 store_centre;
  const auto draw = [&] {
    // The cursor is read before the buttons are drawn, since drawing them moves it on.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    memory_form_buttons(a());
    // A point 8 pixels in from the left and half a frame height down falls inside the first button
    // of the row.
    store_centre = ImVec2(start.x + 8.0f, start.y + ImGui::GetFrameHeight() * 0.5f);
  };
  // One frame is drawn first because store_centre is only set by drawing, and the click below
  // needs it beforehand.
  gui.window_frame(draw);
  a().form_frequency_text = "7 074";  // not a number: the button is disabled
  gui.click(store_centre, draw);
  EXPECT_TRUE(load_memories(db).empty());
  a().form_frequency_text = "7.074";
  gui.click(store_centre, draw);
  ASSERT_EQ(load_memories(db).size(), 1u);
  EXPECT_EQ(load_memories(db)[0].frequency, 7'074'000u);
  EXPECT_TRUE(a().form_frequency_text.empty());
}

}  // namespace
}  // namespace corvane::testing
