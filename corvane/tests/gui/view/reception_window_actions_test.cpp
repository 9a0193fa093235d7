// What the reception window's controls change in App and send to the radio:
// every control stamps the local action and changes App in every link state,
// and sends only on a link that is up and synced.
#include "gui/view/reception_window_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "gui/app/app_test_support.h"
#include "gui/view_layout/translations.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Pairs each control with the App state it must leave and the commands it must send, and replays
// that table in three link states. Each run uses a new App, moves the fake clock, acts, and
// compares the drained commands as text. Further tests cover what lies outside the table: offline
// changes that reach the radio later, the gains button that sends nothing, the row widths and the
// choice of meters.
struct ControlCase {
  const char* name;
  std::function<void(App&)> act;
  std::function<void(const App&)> check;
  std::vector<RadioCommand> sent;
};

std::vector<ControlCase> control_cases() {
  return {
      {"FIL3 on VFO A",
       [](App& a) {
         // Mode and data flag are set first because the filter has no command of its own: it goes
         // out as SetMode with the current mode, followed by the data flag.
         a.settings.mode = RadioMode::Cw;
         a.settings.is_data_mode = false;
         reception::select_filter(a, 3);
       },
       [](const App& a) {
         EXPECT_EQ(a.settings.filter, 3);
         EXPECT_EQ(a.settings.filter_a, 3);
         // Only the active VFO's stored filter changes. This case relies on A being active in a
         // new App.
         EXPECT_EQ(a.settings.filter_b, 1);
       },
       {cmd::SetMode{RadioMode::Cw, 3}, cmd::SetDataMode{false}}},
      {"FIL2 on VFO B",
       [](App& a) {
         // Makes B the active VFO, so filter_b takes the 2 and filter_a keeps its 1.
         a.settings.active_vfo = 1;
         a.settings.mode = RadioMode::Lsb;
         a.settings.is_data_mode = true;
         reception::select_filter(a, 2);
       },
       [](const App& a) {
         EXPECT_EQ(a.settings.filter, 2);
         EXPECT_EQ(a.settings.filter_b, 2);
         EXPECT_EQ(a.settings.filter_a, 1);
       },
       {cmd::SetMode{RadioMode::Lsb, 2}, cmd::SetDataMode{true}}},
      {"AMP2",
       [](App& a) { reception::select_preamp(a, 2); },
       [](const App& a) { EXPECT_EQ(a.settings.preamp, 2); },
       {cmd::SetPreamp{2}}},
      {"OFF again",
       [](App& a) { reception::select_preamp(a, 0); },  // already off: repeated
       [](const App& a) { EXPECT_EQ(a.settings.preamp, 0); },
       {cmd::SetPreamp{0}}},
      {"SLOW",
       [](App& a) { reception::select_agc(a, 3); },
       [](const App& a) { EXPECT_EQ(a.settings.agc, 3); },
       {cmd::SetAgc{3}}},
      {"NB",
       [](App& a) { reception::toggle_noise_blanker(a); },
       [](const App& a) { EXPECT_TRUE(a.settings.noise_blanker); },
       {cmd::SetNoiseBlanker{true}}},
      {"NR off",
       [](App& a) {
         // The control flips whatever it finds, so it has to start on for the case to end off.
         a.settings.noise_reduction = true;
         reception::toggle_noise_reduction(a);
       },
       [](const App& a) { EXPECT_FALSE(a.settings.noise_reduction); },
       {cmd::SetNoiseReduction{false}}},
      {"ATT",
       [](App& a) { reception::toggle_attenuator(a); },
       [](const App& a) { EXPECT_TRUE(a.settings.attenuator); },
       {cmd::SetAttenuator{true}}},
      {"TUNER",
       [](App& a) { reception::toggle_tuner(a); },
       [](const App& a) { EXPECT_TRUE(a.settings.tuner); },
       {cmd::SetTuner{true}}},
  };
}

enum class Link { Down, UpNotSynced, Synced };

class ReceptionActionsTest : public AppFixture, public ::testing::WithParamInterface<Link> {};

TEST_P(ReceptionActionsTest, ChangesAppAlwaysAndSendsOnlyWhenSynced) {
  for (const ControlCase& c : control_cases()) {
    SCOPED_TRACE(c.name);
    // A new App for each case, since the checks count on untouched defaults such as a filter of 1
    // on the other VFO.
    App a = make_app();
    if (GetParam() == Link::UpNotSynced) {
      // Connecting alone brings the link up but leaves the radio unsynced, the state in which
      // controls must stay silent.
      ASSERT_TRUE(a.connect().ok());
    }
    if (GetParam() == Link::Synced) connect_and_sync(a);
    // Moves time on after the connection, so that the stamp checked below can only come from the
    // control.
    clock->advance(seconds(3));
    c.act(a);
    c.check(a);
    EXPECT_EQ(a.last_local_action, clock->now());
    // Without a connection there is no sender and nothing to drain or disconnect, so the rest of
    // the pass is skipped.
    if (GetParam() == Link::Down) {
      EXPECT_FALSE(a.command_sender.has_value());
      continue;
    }
    const std::vector<RadioCommand> sent = drain(links->commands());
    if (GetParam() == Link::Synced) {
      EXPECT_THAT(describe_all(sent), ElementsAreArray(describe_all(c.sent)));
    } else {
      EXPECT_THAT(sent, IsEmpty());
    }
    // Comes after the drain, so nothing sent while closing can mix with the control's own
    // commands. It also ends the session before the next case connects.
    a.disconnect();
  }
}

INSTANTIATE_TEST_SUITE_P(LinkStates, ReceptionActionsTest,
                         ::testing::Values(Link::Down, Link::UpNotSynced, Link::Synced));

class ReceptionStateTest : public AppFixture {};

TEST_F(ReceptionStateTest, OfflineChangeReachesTheRadioWithTheNextStatePush) {
  App a = make_app();
  reception::toggle_attenuator(a);
  reception::select_agc(a, 1);
  ASSERT_TRUE(a.connect().ok());
  // Gives pump_radio_events an event to handle; the pushed settings are then read from the state
  // channel, not from the command channel.
  ASSERT_TRUE(links->events().send(ev::Meter{0x02, 10}));
  a.pump_radio_events();
  const std::vector<std::string> pushed = describe_all(drain(links->state()));
  // Contains, because the push may carry other settings too and their order is not under test.
  EXPECT_THAT(pushed, ::testing::Contains(describe(cmd::SetAttenuator{true})));
  EXPECT_THAT(pushed, ::testing::Contains(describe(cmd::SetAgc{1})));
  a.disconnect();
}

TEST_F(ReceptionStateTest, GainsButtonOnlyShowsOrHidesTheGainsWindow) {
  App a = make_app();
  connect_and_sync(a);
  const Instant stamped = a.last_local_action;
  // With the clock moved on, a new stamp would differ from the saved one. Both toggles run before
  // the comparison.
  clock->advance(seconds(2));
  reception::toggle_gains_window(a);
  EXPECT_TRUE(a.settings.show_gains_window);
  reception::toggle_gains_window(a);
  EXPECT_FALSE(a.settings.show_gains_window);
  EXPECT_EQ(a.last_local_action, stamped);
  EXPECT_THAT(drain(links->commands()), IsEmpty());
  a.disconnect();
}

TEST(ReceptionLayout, RowWidthsNeverDropBelowTen) {
  struct Case {
    float available;
    float three;
    float two;
  };
  // The rows fit (available - 72) / 3 and (available - 10) / 2, each held at 10 or more. For 256
  // that is 184 / 3 = 61.33 and 246 / 2 = 123; for 90 the first gives 6 and is raised to 10, while
  // the second is 40. The label keeps its 54 even when nothing is available.
  const Case cases[] = {
      {256.0f, 61.333336f, 123.0f},  // the minimum window: 280 less the panel margins
      {300.0f, 76.0f, 145.0f},      {90.0f, 10.0f, 40.0f},
      {20.0f, 10.0f, 10.0f},        {0.0f, 10.0f, 10.0f},
  };
  for (const Case& c : cases) {
    const reception::RowWidths w = reception::row_widths(c.available);
    EXPECT_FLOAT_EQ(w.label, 54.0f);
    EXPECT_FLOAT_EQ(w.three, c.three) << c.available;
    EXPECT_FLOAT_EQ(w.two, c.two) << c.available;
  }
}

TEST_F(ReceptionStateTest, MetersFollowTheTransmitFlag) {
  App a = make_app();
  // Every meter has a reading from the start, so the transmit flag alone decides which ones
  // appear.
  a.s_meter = 120;
  a.po_meter = 106;
  a.swr_meter = 30;
  a.alc_meter = 60;
  a.comp_meter = 105;
  struct Shown {
    std::string name;
    std::uint8_t reading;
    float full_scale;
    std::string text;
    Rgba colour;
  };
  // Copies the views into plain values and turns each reading into its text at once. It captures
  // the App by reference, so calling it again after the flag changes gives the transmit meters.
  const auto shown = [&] {
    std::vector<Shown> out;
    for (const reception::MeterView& m : reception::meters_shown(a)) {
      out.push_back({m.name, m.reading, m.full_scale, m.text(m.reading), m.colour});
    }
    return out;
  };
  std::vector<Shown> rx = shown();
  ASSERT_EQ(rx.size(), 1u);
  EXPECT_EQ(rx[0].name, tr(a.language_config, "lbl_audio_in"));
  EXPECT_EQ(rx[0].reading, 120);
  EXPECT_EQ(rx[0].full_scale, 241.0f);
  EXPECT_EQ(rx[0].text, "S9 +0dB");
  EXPECT_EQ(rx[0].colour, s_meter_colour(120));

  a.ptt_on = true;
  std::vector<Shown> tx = shown();
  ASSERT_EQ(tx.size(), 4u);
  // Order counts as well as content. The ALC text is the share of full scale, 60 of 120 giving
  // 50%. The power meter's name comes from the translations, the other three are fixed words.
  const Shown expected[] = {
      {std::string(tr(a.language_config, "lbl_audio_out")),
       106,
       213.0f,
       "50W",
       {255, 110, 64, 255}},
      {"SWR", 30, 120.0f, "1.5", {245, 0, 87, 255}},
      {"ALC", 60, 120.0f, "50%", {41, 182, 246, 255}},
      {"Compression", 105, 210.0f, "13dB", {255, 235, 59, 255}},
  };
  // The size was asserted above, so indexing up to 3 stays in range.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tx[i].name, expected[i].name);
    EXPECT_EQ(tx[i].reading, expected[i].reading);
    EXPECT_EQ(tx[i].full_scale, expected[i].full_scale);
    EXPECT_EQ(tx[i].text, expected[i].text);
    EXPECT_EQ(tx[i].colour, expected[i].colour);
  }
}

}  // namespace
}  // namespace corvane::testing
