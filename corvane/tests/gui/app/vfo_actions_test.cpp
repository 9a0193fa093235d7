// The VFO window's decisions, without drawing: digit texts and the selected
// digit, the step ladder, wheel and knob tuning, the VFO, mode and PTT controls
// and the link conditions under which they send.
#include "gui/app/vfo_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"

namespace corvane::testing {
namespace {

using ::testing::IsEmpty;

// Digits are grouped in threes from the right. Anything below 100 MHz is padded to eight digits,
// so 7'100'000 reads 07.100.000; from there the text widens to nine and ten digits without further
// padding. The table sits on both sides of each width change.
TEST(FrequencyDigitsTest, GroupsDigitsByWidth) {
  struct Case {
    std::uint64_t hz;
    const char* text;
  };
  const Case cases[] = {
      {0, "00.000.000"},
      {7'100'000, "07.100.000"},
      {14'074'000, "14.074.000"},
      {99'999'999, "99.999.999"},
      {100'000'000, "100.000.000"},
      {144'300'000, "144.300.000"},
      {999'999'999, "999.999.999"},
      {1'000'000'000, "1.000.000.000"},
      {1'296'000'000, "1.296.000.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_frequency_digits(c.hz), c.text) << c.hz;
    // The bare digits and the dots rebuild the same text.
    const FrequencyDigits d = frequency_digits(c.hz);
    std::string rebuilt;
    for (std::size_t i = 0; i < d.digits.size(); ++i) {
      // The dot is asked for ahead of its digit, so a window can draw digits and dots one by one.
      // With eight digits the dots fall before indexes 2 and 5, with ten before 1, 4 and 7.
      if (d.dot_before(i)) rebuilt += '.';
      rebuilt += d.digits[i];
    }
    EXPECT_EQ(rebuilt, c.text);
  }
}

// Digit indexes count from the left, so the selected one is digits - 1 minus the rounded power of
// ten of the step. For eight digits and a step of 1'000 that is 8 - 1 - 3 = 4. A step of 0 has no
// logarithm and selects the last digit.
TEST(FrequencyDigitsTest, StepSelectsItsDigitAndADigitSelectsItsStep) {
  struct Case {
    std::size_t digits;
    std::uint64_t step;
    std::optional<std::size_t> selected;
  };
  const Case cases[] = {
      {8, 1, 7},          {8, 10, 6},
      {8, 25, 6},  // log10 25 = 1.4 rounds to 1
      {8, 4, 6},   // log10 4 = 0.6 rounds to 1
      {8, 1'000, 4},      {8, 0, 7},
      {8, 10'000'000, 0}, {8, 100'000'000, std::nullopt},  // above the first digit
      {10, 1, 9},         {9, 1'000'000, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selected_digit(c.digits, c.step), c.selected) << c.digits << " " << c.step;
  }
  // The way back is exact only for powers of ten: digit 4 of eight gives 10^3. A step of 25
  // selects digit 6, and that digit would give 10, not 25.
  EXPECT_EQ(step_for_digit(8, 0), 10'000'000u);
  EXPECT_EQ(step_for_digit(8, 4), 1'000u);
  EXPECT_EQ(step_for_digit(8, 7), 1u);
  EXPECT_EQ(step_for_digit(10, 0), 1'000'000'000u);
}

TEST(FrequencyDigitsTest, NamesOfStepsAndModes) {
  EXPECT_EQ(step_name(1), "1 Hz");
  EXPECT_EQ(step_name(1'000), "1 kHz");
  EXPECT_EQ(step_name(1'000'000), "1 MHz");
  EXPECT_EQ(step_name(25), "Custom");
  // Selecting the first of eight digits yields this step, yet it lies above the named ones and
  // shows as Custom, just like 25.
  EXPECT_EQ(step_name(10'000'000), "Custom");
  EXPECT_EQ(vfo_mode_name(RadioMode::Lsb), "LSB");
  EXPECT_EQ(vfo_mode_name(RadioMode::Fm), "FM");
  // A value the function has no name for gives an empty text, not the name of some other mode.
  EXPECT_EQ(vfo_mode_name(static_cast<RadioMode>(4)), "");
}

class VfoActionsTest : public AppFixture {};

// The step keys are handled before the tuning keys, so left and up together at 1'000 first raise
// the step to 10'000 and then tune from 7'000'000 to 7'010'000. Swapping the two stages would tune
// by the old step.
TEST_F(VfoActionsTest, ArrowKeysClimbTheLadderThenTune) {
  struct Case {
    const char* name;
    std::uint64_t step;
    std::uint64_t frequency;
    ArrowKeys keys;
    std::uint64_t step_after;
    std::uint64_t frequency_after;
  };
  // With left and right held together, right starts from the step as it was before the frame:
  // 1'000 ends at 100, not back at 1'000. The clamp cases overshoot on purpose: 30'500 less
  // 1'000'000 stops at 30'000, and 74'500'000 plus 1'000'000 stops at 74'800'000.
  const Case cases[] = {
      {"left climbs", 1'000, 7'000'000, {.left = true}, 10'000, 7'000'000},
      {"left at the top", 1'000'000, 7'000'000, {.left = true}, 1'000'000, 7'000'000},
      {"right descends", 1'000, 7'000'000, {.right = true}, 100, 7'000'000},
      {"right at the bottom", 1, 7'000'000, {.right = true}, 1, 7'000'000},
      {"both: right from the old step",
       1'000,
       7'000'000,
       {.left = true, .right = true},
       100,
       7'000'000},
      {"off the ladder", 25, 7'000'000, {.left = true, .right = true}, 25, 7'000'000},
      {"off the ladder tunes", 25, 7'000'000, {.up = true}, 25, 7'000'025},
      {"up with the new step", 1'000, 7'000'000, {.left = true, .up = true}, 10'000, 7'010'000},
      {"up then down", 100, 7'000'000, {.up = true, .down = true}, 100, 7'000'000},
      {"down wraps and clamps", 1'000'000, 30'500, {.down = true}, 1'000'000, 30'000},
      {"up clamps at the top", 1'000'000, 74'500'000, {.up = true}, 1'000'000, 74'800'000},
  };
  for (const Case& c : cases) {
    App app = make_app();
    app.settings.vfo_step = c.step;
    app.set_frequency(static_cast<std::int64_t>(c.frequency));
    // The result tells whether a key was down, not whether something changed: left at the top of
    // the ladder returns true and leaves step and frequency alone.
    EXPECT_EQ(apply_arrow_keys(app, c.keys), c.keys.any()) << c.name;
    EXPECT_EQ(app.settings.vfo_step, c.step_after) << c.name;
    EXPECT_EQ(app.settings.frequency, c.frequency_after) << c.name;
  }
}

// Only the sign of the wheel amount picks the direction. An amount of 3.0 adds a single step of
// 100, and two amounts of -0.25 take off a full step each: 7'000'100 - 200 = 6'999'900.
TEST_F(VfoActionsTest, WheelMovesOneStepPerFrameWhateverTheAmount) {
  App app = make_app();
  app.settings.vfo_step = 100;
  app.set_frequency(7'000'000);
  EXPECT_FALSE(wheel_tune(app, 0.0f));
  EXPECT_EQ(app.settings.frequency, 7'000'000u);
  EXPECT_TRUE(wheel_tune(app, 3.0f));
  EXPECT_EQ(app.settings.frequency, 7'000'100u);
  EXPECT_FLOAT_EQ(app.knob_angle, 0.15f);
  EXPECT_TRUE(wheel_tune(app, -0.25f));
  EXPECT_TRUE(wheel_tune(app, -0.25f));
  EXPECT_EQ(app.settings.frequency, 6'999'900u);
  // Tuning also writes the slot of the active VFO and the editable text. That text is in MHz with
  // six decimals and no leading zero, unlike the padded digit display.
  EXPECT_EQ(app.settings.frequency_a, 6'999'900u);
  EXPECT_EQ(app.frequency_text, "6.999900");
}

// Five drag units make one step. Units short of a step stay in knob_accumulator with their sign,
// so slow drags add up over several frames, and the return value is true only in frames where a
// step was taken.
TEST_F(VfoActionsTest, KnobKeepsTheRemainderOfItsDrag) {
  App app = make_app();
  app.settings.vfo_step = 10;
  app.set_frequency(7'000'000);
  // 12 units: two steps up, two units kept.
  EXPECT_TRUE(turn_knob(app, 12.0f, 0.0f));
  EXPECT_EQ(app.settings.frequency, 7'000'020u);
  EXPECT_FLOAT_EQ(app.knob_accumulator, 2.0f);
  // The drawn angle follows the raw drag, 0.05 for each unit: 12 units give 0.6, including the two
  // units that have not tuned yet.
  EXPECT_FLOAT_EQ(app.knob_angle, 0.6f);
  // Back by 3: -1 unit, no step.
  EXPECT_FALSE(turn_knob(app, -3.0f, 0.0f));
  EXPECT_EQ(app.settings.frequency, 7'000'020u);
  EXPECT_FLOAT_EQ(app.knob_accumulator, -1.0f);
  // Upwards (screen y falls) turns up too; downwards turns down.
  EXPECT_TRUE(turn_knob(app, 0.0f, -11.0f));
  EXPECT_EQ(app.settings.frequency, 7'000'040u);
  // The kept -1 and the 11 units upwards make exactly 10, hence two steps and nothing left. The
  // next 7 units downwards give one step down and leave -2.
  EXPECT_FLOAT_EQ(app.knob_accumulator, 0.0f);
  EXPECT_TRUE(turn_knob(app, 0.0f, 7.0f));
  EXPECT_EQ(app.settings.frequency, 7'000'030u);
  EXPECT_FLOAT_EQ(app.knob_accumulator, -2.0f);
}

// Minus 25 units are five steps of 10'000, which would take 40'000 to -10'000. The frequency is
// stored unsigned, so the sum has to be clamped before it is stored or it would wrap to a huge
// value.
TEST_F(VfoActionsTest, KnobBelowTheBandStopsAtTheLowestFrequency) {
  App app = make_app();
  app.settings.vfo_step = 10'000;
  app.set_frequency(40'000);
  EXPECT_TRUE(turn_knob(app, -25.0f, 0.0f));
  EXPECT_EQ(app.settings.frequency, 30'000u);
}

// The controls, each run offline, up but not synced, and synced.
TEST_F(VfoActionsTest, ControlsChangeTheAppAlwaysAndSendOnlyWhenSynced) {
  // The check runs in all three link states, since the local change must not depend on the radio.
  // The list in sent applies to the synced state alone.
  struct Case {
    const char* name;
    std::function<void(App&)> act;
    std::function<void(const App&)> check;
    std::vector<std::string> sent;
  };
  const auto sent_of = [](std::initializer_list<RadioCommand> commands) {
    return describe_all(std::vector<RadioCommand>(commands));
  };
  const std::vector<Case> cases = {
      {"A / B", [](App& a) { swap_vfo(a); },
       [](const App& a) {
         EXPECT_EQ(a.settings.active_vfo, 1);
         // Loaded as stored, without the clamp of set_frequency.
         EXPECT_EQ(a.settings.frequency, 20'000u);
         // Mode, filter and data flag travel with the frequency: all of them come from the B
         // values prepared in the loop below.
         EXPECT_EQ(a.settings.mode, RadioMode::Cw);
         EXPECT_EQ(a.settings.filter, 3);
         EXPECT_TRUE(a.settings.is_data_mode);
         EXPECT_EQ(a.frequency_text, "0.020000");
       },
       sent_of({cmd::ExchangeVfo{}})},
      {"activate B", [](App& a) { activate_vfo(a, 1); },
       [](const App& a) {
         EXPECT_EQ(a.settings.active_vfo, 1);
         EXPECT_EQ(a.settings.frequency, 20'000u);
       },
       sent_of({cmd::SelectVfo{1}})},
      {"A = B", [](App& a) { equalize_vfo(a); },
       [](const App& a) {
         EXPECT_EQ(a.settings.frequency, 7'100'000u);
         EXPECT_EQ(a.settings.frequency_b, 7'100'000u);
         // With A active the copy runs from A to B and takes mode, filter and data flag along, not
         // just the frequency.
         EXPECT_EQ(a.settings.mode_b, RadioMode::Usb);
         EXPECT_EQ(a.settings.filter_b, 1);
         EXPECT_FALSE(a.settings.is_data_mode_b);
       },
       sent_of({cmd::EqualizeVfo{}})},
      {"SPLIT", [](App& a) { toggle_split(a); },
       [](const App& a) { EXPECT_TRUE(a.settings.split_active); }, sent_of({cmd::SetSplit{true}})},
      {"LSB", [](App& a) { select_mode(a, RadioMode::Lsb); },
       [](const App& a) {
         // A mode change writes the live mode and the slot of the active VFO; the other slot keeps
         // its own mode. On the link the mode command goes first and the data flag is then cleared
         // by a second one.
         EXPECT_EQ(a.settings.mode, RadioMode::Lsb);
         EXPECT_EQ(a.settings.mode_a, RadioMode::Lsb);
         EXPECT_EQ(a.settings.mode_b, RadioMode::Cw);
       },
       sent_of({cmd::SetMode{RadioMode::Lsb, 1}, cmd::SetDataMode{false}})},
      {"DATA", [](App& a) { toggle_data_mode(a); },
       [](const App& a) {
         EXPECT_TRUE(a.settings.is_data_mode);
         EXPECT_TRUE(a.settings.is_data_mode_a);
       },
       sent_of({cmd::SetDataMode{true}})},
      {"TX", [](App& a) { toggle_ptt(a); }, [](const App& a) { EXPECT_TRUE(a.ptt_on); },
       sent_of({cmd::SetPtt{true}})},
      {"lock",
       [](App& a) { toggle_tx_lock(a); },
       [](const App& a) { EXPECT_TRUE(a.settings.tx_lock); },
       {}},
  };
  enum class Link { Down, Up, Synced };
  for (const Case& c : cases) {
    for (Link link : {Link::Down, Link::Up, Link::Synced}) {
      App app = make_app();
      app.set_frequency(7'100'000);
      // The live mode and slot A are set together, as they would be with A active; otherwise a
      // control that reads one of them would see a different mode from one that reads the other.
      app.settings.mode = app.settings.mode_a = RadioMode::Usb;
      // Written straight into the slot, because 20'000 is below the 30'000 limit that
      // set_frequency enforces.
      app.settings.frequency_b = 20'000;
      app.settings.mode_b = RadioMode::Cw;
      app.settings.filter_b = 3;
      app.settings.is_data_mode_b = true;
      if (link == Link::Up) {
        ASSERT_TRUE(app.connect().ok());
      }
      if (link == Link::Synced) {
        connect_and_sync(app);
      }
      // Moving the clock away from the setup makes the stamp checked below attributable to the
      // control itself. The clock then stands still, so the stamp can be compared exactly.
      clock->advance(seconds(5));
      const Instant before = clock->now();
      c.act(app);
      SCOPED_TRACE(std::string(c.name) + (link == Link::Synced ? " synced"
                                          : link == Link::Up   ? " up"
                                                               : " down"));
      // This holds for TX too: the button sets ptt_on with the link down, whereas the space bar
      // does nothing until the radio is synced.
      c.check(app);
      EXPECT_EQ(app.last_local_action, before);
      if (link == Link::Down) continue;
      const std::vector<std::string> sent = describe_all(drain(links->commands()));
      if (link == Link::Synced) {
        EXPECT_EQ(sent, c.sent);
      } else {
        // A link that is up but not synced must stay quiet: neither connecting nor the control may
        // queue a command.
        EXPECT_THAT(sent, IsEmpty());
      }
    }
  }
}

// The live values are shared by both VFOs, so active_vfo decides which slot receives a change.
// Writing to A here would lose its USB mode.
TEST_F(VfoActionsTest, ActiveVfoBTakesTheModeAndDataFlag) {
  App app = make_app();
  activate_vfo(app, 1);
  select_mode(app, RadioMode::Fm);
  toggle_data_mode(app);
  EXPECT_EQ(app.settings.mode_b, RadioMode::Fm);
  EXPECT_TRUE(app.settings.is_data_mode_b);
  EXPECT_EQ(app.settings.mode_a, RadioMode::Usb);
  EXPECT_FALSE(app.settings.is_data_mode_a);
  // A = B with B active copies B onto A.
  app.settings.frequency_b = 50'100'000;
  // Only the B slot was given the new frequency, not the live value, so the copy must read the
  // slot to bring 50'100'000 to A.
  equalize_vfo(app);
  EXPECT_EQ(app.settings.frequency_a, 50'100'000u);
  EXPECT_EQ(app.settings.mode_a, RadioMode::Fm);
  EXPECT_TRUE(app.settings.is_data_mode_a);
}

// Space-bar frames of the shared push-to-talk rule that this window applies to
// its own input: presses (with their auto-repeat flag) and releases.
TEST_F(VfoActionsTest, SpaceBarKeysWhileHeldOrLatches) {
  // Events within a frame are handled in order, and ptt_after is the state once the frame is done.
  // A tap inside one frame therefore ends unkeyed, yet still sends on and off.
  struct Frame {
    std::vector<KeyEvent> keys;
    bool ptt_after;
  };
  struct Case {
    const char* name;
    bool tx_lock;
    std::vector<Frame> frames;
    std::vector<std::string> sent;
  };
  const auto press = KeyEvent{static_cast<std::int32_t>(Key::Space), true, false};
  const auto repeat = KeyEvent{static_cast<std::int32_t>(Key::Space), true, true};
  const auto release = KeyEvent{static_cast<std::int32_t>(Key::Space), false, false};
  const auto on = describe(cmd::SetPtt{true});
  const auto off = describe(cmd::SetPtt{false});
  const Case cases[] = {
      {"held then released",
       false,
       {{{press}, true}, {{repeat, repeat}, true}, {{release}, false}},
       {on, off}},
      {"tap within one frame", false, {{{press, release}, false}}, {on, off}},
      {"release without press", false, {{{release}, false}}, {}},
      {"latching: a press toggles, repeats do not",
       true,
       {{{press}, true}, {{repeat}, true}, {{release}, true}, {{press}, false}, {{repeat}, false}},
       {on, off}},
  };
  for (const Case& c : cases) {
    // One app serves all frames of a case, so the key state carries over from frame to frame as it
    // does in use.
    App app = make_app();
    connect_and_sync(app);
    app.settings.tx_lock = c.tx_lock;
    for (const Frame& f : c.frames) {
      InputLog input;
      input.key_events = f.keys;
      space_bar_ptt(app, input);
      EXPECT_EQ(app.ptt_on, f.ptt_after) << c.name;
    }
    // Compared after the last frame, so an extra command caused by a repeat or by a release
    // without a press would show up here even if ptt_on ended up right.
    EXPECT_EQ(describe_all(drain(links->commands())), c.sent) << c.name;
  }
}

}  // namespace
}  // namespace corvane::testing
