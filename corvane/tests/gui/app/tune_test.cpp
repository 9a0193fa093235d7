/*
 * These tests follow a frequency from the operator's request to the command sent to the radio.
 * set_frequency() clamps and stores the value and leaves the sending to tick_frequency_throttle(),
 * while tune_with_mode() and recall_memory() send at once when the radio is synced. The two paths
 * meet in last_freq_sent: the throttle sends when the stored frequency differs from it and 50 ms
 * have passed since the previous send. The tests advance the clock by hand to reach these limits
 * exactly.
 */
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "database/database.h"
#include "database/sqlite_db.h"

namespace corvane::testing {
namespace {

class Tune : public AppFixture {
 protected:
  void SetUp() override {
    app_.emplace(make_app());
    // Two broadcasters 1 kHz apart near 7.2 MHz, one far away.
    Result<Db> db = open_database((dir.path() / "memories.db").string());
    // A fatal failure in SetUp() also keeps the test body from running, so no test works on an
    // empty station list.
    ASSERT_TRUE(db.ok());
    // The stations are listed for the whole day, so the time on the test clock does not decide
    // which are found.
    ASSERT_TRUE(db->exec("INSERT INTO eibi (frequency, station, time, language, target) VALUES "
                         "(7200000, 'Radio Un', '0000-2400', 'F', 'EU'), "
                         "(7201000, 'Radio Deux', '0000-2400', 'E', 'AF'), "
                         "(9500000, 'Radio Loin', '0000-2400', 'E', 'AS')")
                    .ok());
    clock->advance(std::chrono::seconds(1));
  }
  // Valid only once SetUp() has filled app_; the optional is dereferenced without a check.
  App& app() { return *app_; }
  std::optional<App> app_;
};

TEST_F(Tune, SetFrequencyClampsToTheModelRange) {
  struct Case {
    std::uint8_t radio;
    std::int64_t requested;
    std::uint64_t stored;
  };
  // Models 0 and 4 end at 74.8 MHz, models 1 to 3 at 1.3 GHz, and the lower limit tested is 30
  // kHz. The request is signed and must be clamped before it becomes unsigned: -5,000 converted
  // first would be a huge number and end at the upper limit instead.
  for (const Case& c : {Case{0, -5'000, 30'000}, Case{0, 29'999, 30'000}, Case{0, 30'001, 30'001},
                        Case{0, 144'000'000, 74'800'000}, Case{4, 144'000'000, 74'800'000},
                        Case{1, 144'000'000, 144'000'000}, Case{2, 144'000'000, 144'000'000},
                        Case{3, 144'000'000, 144'000'000}, Case{1, 2'000'000'000, 1'300'000'000},
                        Case{2, 2'000'000'000, 1'300'000'000},
                        Case{3, std::numeric_limits<std::int64_t>::max(), 1'300'000'000},
                        Case{0, std::numeric_limits<std::int64_t>::min(), 30'000}}) {
    app().settings.selected_radio = c.radio;
    // An unchanged frequency is ignored, so each case starts from 1 MHz, which none of them
    // expects as its result.
    app().settings.frequency = 1'000'000;
    app().set_frequency(c.requested);
    EXPECT_EQ(app().settings.frequency, c.stored)
        << "model " << int(c.radio) << " asked " << c.requested;
    EXPECT_EQ(app().settings.frequency_a, c.stored);
    EXPECT_EQ(app().scope.centre_frequency, c.stored);
  }
}

TEST_F(Tune, SetFrequencyStoresStampsAndRefreshesTheLists) {
  app().set_frequency(7'200'500);
  EXPECT_EQ(app().frequency_text, "7.200500");
  EXPECT_EQ(app().last_local_action, clock->now());
  // 7.2005 MHz lies 500 Hz from both broadcasters, so both are listed.
  EXPECT_EQ(app().stations_near_vfo.size(), 2u);
  EXPECT_EQ(app().eibi_results.size(), 2u);
  EXPECT_EQ(app().last_freq_sent, 14'074'000u) << "sent later by the throttle";

  // The same value again changes nothing, not even the stamp.
  const Instant stamped = app().last_local_action;
  clock->advance(std::chrono::seconds(3));
  // Emptied by hand, so that a repeated query would show by filling it again.
  app().stations_near_vfo.clear();
  app().set_frequency(7'200'500);
  EXPECT_EQ(app().last_local_action, stamped);
  EXPECT_TRUE(app().stations_near_vfo.empty()) << "no query for an unchanged value";

  app().settings.active_vfo = 1;
  app().set_frequency(9'500'000);
  // Only the active VFO follows; A keeps its earlier value.
  EXPECT_EQ(app().settings.frequency_b, 9'500'000u);
  EXPECT_EQ(app().settings.frequency_a, 7'200'500u);
  ASSERT_EQ(app().stations_near_vfo.size(), 1u);
  EXPECT_EQ(app().stations_near_vfo[0].station, "Radio Loin");
}

TEST_F(Tune, TuneWithModeSendsThreeCommandsOnlyWhenSynced) {
  app().settings.filter = 2;
  app().settings.is_data_mode = true;
  app().tune_with_mode(7'200'000, RadioMode::Am);
  EXPECT_EQ(app().settings.frequency, 7'200'000u);
  EXPECT_EQ(app().settings.mode, RadioMode::Am);
  EXPECT_EQ(app().settings.mode_a, RadioMode::Am);
  // The value is marked as sent even though no radio is connected.
  EXPECT_EQ(app().last_freq_sent, 7'200'000u);
  EXPECT_EQ(links->started(), 0u);

  connect_and_sync(app());
  app().tune_with_mode(7'201'000, RadioMode::Cw);
  // The mode command carries the filter already set, here 2, and data mode is sent again after it.
  EXPECT_EQ(drain(links->commands()),
            (std::vector<RadioCommand>{cmd::SetFrequency{7'201'000}, cmd::SetMode{RadioMode::Cw, 2},
                                       cmd::SetDataMode{true}}));
  EXPECT_EQ(app().stations_near_vfo.size(), 2u);
}

TEST_F(Tune, TuneWithModeOutOfRangeLeavesTheClampedValueForTheThrottle) {
  connect_and_sync(app());
  app().tune_with_mode(144'000'000, RadioMode::Fm);
  EXPECT_EQ(app().settings.frequency, 74'800'000u);
  // last_freq_sent keeps the 144 MHz asked for while the settings hold 74.8 MHz. The two differ,
  // so the throttle sends the clamped value once more 50 ms later.
  EXPECT_EQ(app().last_freq_sent, 144'000'000u);
  EXPECT_EQ(describe(drain(links->commands()).at(0)), describe(cmd::SetFrequency{74'800'000}));
  clock->advance(std::chrono::milliseconds(50));
  app().tick_frequency_throttle();
  EXPECT_EQ(drain(links->commands()), (std::vector<RadioCommand>{cmd::SetFrequency{74'800'000}}));
}

TEST_F(Tune, RecallMemoryIsNotClampedAndSendsFourCommands) {
  connect_and_sync(app());
  app().settings.active_vfo = 1;
  const std::uint64_t centre = app().scope.centre_frequency;
  // The last three arguments are data mode, filter 3 and preamp 2.
  app().recall_memory(145'000'000, RadioMode::Fm, true, 3, 2);
  EXPECT_EQ(app().settings.frequency, 145'000'000u);
  EXPECT_EQ(app().settings.frequency_b, 145'000'000u);
  EXPECT_EQ(app().settings.mode_b, RadioMode::Fm);
  EXPECT_EQ(app().settings.filter_b, 3);
  EXPECT_TRUE(app().settings.is_data_mode_b);
  EXPECT_EQ(app().settings.preamp, 2);
  // It equals the stored frequency, so the throttle has nothing to repeat.
  EXPECT_EQ(app().last_freq_sent, 145'000'000u);
  EXPECT_EQ(app().frequency_text, "145.000000");
  // Unlike set_frequency(), a recall leaves the scope centre where it was.
  EXPECT_EQ(app().scope.centre_frequency, centre);
  EXPECT_EQ(
      drain(links->commands()),
      (std::vector<RadioCommand>{cmd::SetFrequency{145'000'000}, cmd::SetMode{RadioMode::Fm, 3},
                                 cmd::SetDataMode{true}, cmd::SetPreamp{2}}));
}

TEST_F(Tune, ThrottleSendsOnlyTheNewestValueEvery50Ms) {
  connect_and_sync(app());
  // Starts the 50 ms interval at a known instant; the ticks below fall at 10, 20 and 30 ms.
  app().last_freq_sent_at = clock->now();
  app().set_frequency(7'000'100);
  clock->advance(std::chrono::milliseconds(10));
  app().tick_frequency_throttle();
  app().set_frequency(7'000'200);
  clock->advance(std::chrono::milliseconds(10));
  app().tick_frequency_throttle();
  app().set_frequency(7'000'300);
  clock->advance(std::chrono::milliseconds(10));
  app().tick_frequency_throttle();
  EXPECT_TRUE(drain(links->commands()).empty());
  // Each tick that holds a value back asks for a redraw 10 ms later, so that the app wakes up to
  // try again even if the operator does nothing more.
  EXPECT_EQ(windows->entries.size(), 3u);
  for (const RecordedWindows::Entry& e : windows->entries) {
    EXPECT_EQ(e, (RecordedWindows::Entry{"redraw", "root", 0, 0, std::chrono::milliseconds(10)}));
  }
  // 30 + 19 = 49 ms, one short of the interval. The next millisecond releases 7,000,300; the two
  // values before it are never sent.
  clock->advance(std::chrono::milliseconds(19));
  app().tick_frequency_throttle();
  EXPECT_TRUE(drain(links->commands()).empty()) << "49 ms after the previous send";
  clock->advance(std::chrono::milliseconds(1));
  app().tick_frequency_throttle();
  EXPECT_EQ(drain(links->commands()), (std::vector<RadioCommand>{cmd::SetFrequency{7'000'300}}));
  EXPECT_EQ(app().last_freq_sent, 7'000'300u);
  app().tick_frequency_throttle();
  EXPECT_TRUE(drain(links->commands()).empty()) << "nothing left to send";
}

TEST_F(Tune, ThrottleWaitsForTheSync) {
  ASSERT_TRUE(app().connect().ok());
  app().set_frequency(7'050'000);
  // One second is far more than the interval, so only the missing sync can hold the command back.
  clock->advance(std::chrono::seconds(1));
  app().tick_frequency_throttle();
  EXPECT_TRUE(drain(links->commands()).empty());
  ASSERT_TRUE(links->events().send(ev::Meter{0x02, 10}));
  app().pump_radio_events();
  drain(links->commands());
  // The value set before the sync was not lost: it still differs from last_freq_sent, so the first
  // tick after the sync sends it.
  app().tick_frequency_throttle();
  EXPECT_EQ(drain(links->commands()), (std::vector<RadioCommand>{cmd::SetFrequency{7'050'000}}));
}

}  // namespace
}  // namespace corvane::testing
