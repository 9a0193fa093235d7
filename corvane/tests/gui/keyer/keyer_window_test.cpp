#include "gui/keyer/keyer_window.h"

#include <gtest/gtest.h>

#include <fstream>

#include "database/settings_table.h"
#include "fixtures/imgui_harness.h"
#include "gui/app/keyer_loop.h"
#include "gui/app/keyer_test_support.h"
#include "gui/keyer/keyer_window_actions.h"
#include "gui/view_layout/translations.h"

namespace corvane::testing {
namespace {

class KeyerWindow : public KeyerFixture {
 public:
  // Loads the settings afresh from the database file, so a passing check proves the value reached
  // the disk and not just memory. The "<absent>" marker keeps a key that was not written apart
  // from one saved as empty text.
  std::string saved(const std::string& key) {
    SettingsMap m = load_settings(app().database_path().string());
    auto it = m.find(key);
    return it == m.end() ? "<absent>" : it->second;
  }
  // Returns a reference that follows the current selection. Tests that need a separate working
  // copy must assign it to a KeyerSlot value, or their edits would land directly in the
  // application.
  KeyerSlot& slot() { return app().keyer.slots[app().keyer.selected_slot]; }
  // Puts the file in "elsewhere", so finding it under "samples" later proves that a copy was made.
  // The temporary stream is destroyed at the end of its statement, which closes the file before
  // the path is returned.
  std::filesystem::path outside_file(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir.path() / "elsewhere");
    const auto path = dir.path() / "elsewhere" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(KeyerWindow, RowsAreNumberedFromOneWithTheirLabels) {
  EXPECT_EQ(keyer_row_text(0, app().keyer.slots[0].label), "01. Slot Mémoire #1");
  // The row number is the index plus one, padded to two digits: index 0 gives 01 and index 19
  // gives 20.
  EXPECT_EQ(keyer_row_text(19, app().keyer.slots[19].label), "20. Slot Mémoire #20");
  EXPECT_EQ(app().keyer.selected_slot, 0u);
}

TEST_F(KeyerWindow, SelectionChangesOnlyWhileTheLoopIsStopped) {
  app().keyer.message = "old";
  keyer_select_slot(app(), 3);
  EXPECT_EQ(app().keyer.selected_slot, 3u);
  // An accepted selection also clears the message left by an earlier action.
  EXPECT_FALSE(app().keyer.message);
  keyer_toggle_loop(app());
  app().keyer.message = "kept";
  // With the loop running the call is refused as a whole: slot 3 stays selected and the message is
  // not cleared either.
  keyer_select_slot(app(), 5);
  EXPECT_EQ(app().keyer.selected_slot, 3u);
  EXPECT_EQ(app().keyer.message, "kept");
  EXPECT_EQ(app().keyer.phase, KeyerPhase::Starting);
  keyer_toggle_loop(app());
  EXPECT_FALSE(app().keyer.running);
}

TEST_F(KeyerWindow, AnEditedCopyIsWrittenBackAndSavedOnlyWhenItDiffers) {
  keyer_select_slot(app(), 2);
  // Copied by value on purpose. Through a reference, the edits below would change the stored slot
  // too and the comparison would find no difference.
  KeyerSlot copy = slot();
  EXPECT_FALSE(keyer_write_back(app(), copy));
  EXPECT_EQ(saved("keyer_label_2"), "<absent>") << "an unchanged copy saves nothing";
  struct Case {
    std::function<void(KeyerSlot&)> edit;
    std::string key, want;
  };
  const Case cases[] = {
      {[](KeyerSlot& s) { s.label = "CQ contest"; }, "keyer_label_2", "CQ contest"},
      {[](KeyerSlot& s) { s.duration = 7.5f; }, "keyer_duration_2", "7.5"},
      {[](KeyerSlot& s) { s.interval = 30; }, "keyer_interval_2", "30"},
      {[](KeyerSlot& s) { s.datamode = false; }, "keyer_datamode_2", "0"},
      {[](KeyerSlot& s) { s.mp3path = "samples\\cq.mp3"; }, "keyer_mp3path_2", "samples\\cq.mp3"},
  };
  for (const Case& c : cases) {
    // The edits pile up in the same copy, but the previous turn has already stored the earlier
    // ones. The copy thus differs from the slot in one field per turn, so a true result shows that
    // this field takes part in the comparison.
    c.edit(copy);
    EXPECT_TRUE(keyer_write_back(app(), copy)) << c.key;
    EXPECT_EQ(saved(c.key), c.want);
  }
  EXPECT_EQ(slot().label, "CQ contest");
}

TEST_F(KeyerWindow, UploadCopiesIntoSamplesStoresTheRelativeTextAndTakesTheLength) {
  std::filesystem::create_directories(dir.path() / "samples");
  // A file of the same name is already in place, so the upload has to replace its content, not
  // just create it.
  std::ofstream(dir.path() / "samples" / "b.mp3") << "older";
  audio->durations["b.mp3"] = 73.5;
  KeyerSlot copy = slot();
  keyer_upload(app(), copy, outside_file("b.mp3", "new sound"));
  std::ifstream in(dir.path() / "samples" / "b.mp3");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "new sound");
  EXPECT_EQ(slot().mp3path, "samples\\b.mp3");
  EXPECT_FLOAT_EQ(slot().duration, 73.5f) << "beyond the slider's range";
  EXPECT_EQ(saved("keyer_mp3path_0"), "samples\\b.mp3");
  EXPECT_EQ(saved("keyer_duration_0"), "73.5");

  // A file the decoder does not know: the path changes, the length stays.
  keyer_upload(app(), copy, outside_file("c.mp3", "x"));
  EXPECT_EQ(slot().mp3path, "samples\\c.mp3");
  EXPECT_FLOAT_EQ(slot().duration, 73.5f);

  // A vanished source or a path without a file name: nothing changes.
  app().keyer.message = "kept";
  keyer_upload(app(), copy, dir.path() / "elsewhere" / "gone.mp3");
  // Appending an empty component leaves a path that ends in a separator, so its file name is
  // empty.
  keyer_upload(app(), copy, dir.path() / "elsewhere" / "");
  EXPECT_EQ(slot().mp3path, "samples\\c.mp3");
  EXPECT_EQ(app().keyer.message, "kept");
}

TEST_F(KeyerWindow, CalculateTakesTheLengthOrReportsAMissingFile) {
  // Fetched by key so that the check does not depend on the wording of the translation.
  const std::string not_found = keyed_text("status_error_file_not_found");
  KeyerSlot copy = slot();
  copy.mp3path = "";
  keyer_calculate(app(), copy);
  EXPECT_EQ(app().keyer.message, not_found);

  copy.mp3path = outside_file("d.mp3", "sound").string();
  keyer_calculate(app(), copy);
  // The previous call left the not-found message, so an empty one here also shows that a new
  // calculation clears it.
  EXPECT_FALSE(app().keyer.message) << "an undecodable file changes nothing, silently";
  EXPECT_FLOAT_EQ(slot().duration, 5.0f);

  audio->durations["d.mp3"] = 4.09;
  keyer_calculate(app(), copy);
  // The length goes into the caller's copy as well as the stored slot; otherwise the next
  // write-back of the copy would restore the old length.
  EXPECT_FLOAT_EQ(copy.duration, 4.09f);
  EXPECT_FLOAT_EQ(slot().duration, 4.09f);
  // A float holds 4.09 as roughly 4.09000015; the saved text is the short form, without those
  // extra digits.
  EXPECT_EQ(saved("keyer_duration_0"), "4.09");
}

TEST_F(KeyerWindow, PickingADeviceResolvesAndSavesOnlyWhenItChanges) {
  // Two devices share the name X and differ in their ids, which is why the choice below carries an
  // index, while the status shows the plain name.
  audio->playback = {device("x1", "X"), device("x2", "X")};
  audio->default_playback = device("x1", "X");
  keyer_choose_device(app(), "Sélection automatique");
  // Automatic selection is already in force, so choosing it again must not create a settings
  // entry.
  EXPECT_EQ(saved("keyer_chosen_device"), "<absent>");
  keyer_choose_device(app(), "X [1]");
  EXPECT_EQ(app().keyer.chosen_device, "X [1]");
  EXPECT_EQ(app().keyer.device_status, "Manuel : X");
  EXPECT_EQ(saved("keyer_chosen_device"), "X [1]");
}

TEST_F(KeyerWindow, ColoursFollowTheThemeAndTheCountdownNeverGoesBelowZero) {
  EXPECT_EQ(keyer_colours(3).transmit.r, 183);
  EXPECT_EQ(keyer_colours(0).transmit.r, 239);
  EXPECT_EQ(keyer_colours(1).row_selected.r, 0);
  slot().duration = 5;
  keyer_toggle_loop(app());
  // This step leaves the starting phase and begins a phase as long as the slot's duration, here 5
  // seconds.
  keyer_step(app());
  PhaseProgress p = keyer_phase_progress(app());
  EXPECT_FLOAT_EQ(p.remaining, 5.0f);
  EXPECT_FLOAT_EQ(p.fraction, 0.0f);
  clock->advance(milliseconds(2500));
  p = keyer_phase_progress(app());
  EXPECT_FLOAT_EQ(p.remaining, 2.5f);
  EXPECT_FLOAT_EQ(p.fraction, 0.5f);
  // 2.5 + 9 = 11.5 seconds have now passed in a 5 second phase. No step runs in between, so the
  // phase is still the same one and both values must be clamped.
  clock->advance(seconds(9));
  p = keyer_phase_progress(app());
  EXPECT_FLOAT_EQ(p.remaining, 0.0f);
  EXPECT_FLOAT_EQ(p.fraction, 1.0f);
}

TEST_F(KeyerWindow, TheWindowDrawsInEveryLoopStateAndItsCloseKeepsTheLoop) {
  HeadlessGui gui(ImVec2(900, 45));
  app().settings.show_keyer_window = true;
  app().keyer.message = "⚠ test";
  // Draws one complete frame with the keyer as a child viewport, as a single call that can be
  // repeated after each change of state.
  auto frame = [&] {
    gui.frame([&](GuiContext& g) {
      ViewportOptions options;
      options.title = "keyer";
      options.inner_size = Vec2f{717, 412};
      g.show_viewport(window_key(WindowId::Keyer), options,
                      [&](GuiContext& vg) { keyer_window_viewport(vg, app(), false); });
    });
  };
  frame();
  EXPECT_TRUE(window_state(app(), WindowId::Keyer).open);
  keyer_toggle_loop(app());
  for (int i = 0; i < 3; ++i) {
    keyer_step(app());
    frame();
    // Six seconds outlast the default 5 second duration, so the following step finds the sound's
    // time used up and the next frame draws a later state.
    clock->advance(seconds(6));
  }
  // The request is just a flag; the next frame reads it and clears the setting that shows the
  // window.
  gui.state(window_key(WindowId::Keyer)).close_requested = true;
  frame();
  EXPECT_FALSE(app().settings.show_keyer_window);
  EXPECT_TRUE(app().keyer.running);
}

}  // namespace
}  // namespace corvane::testing
