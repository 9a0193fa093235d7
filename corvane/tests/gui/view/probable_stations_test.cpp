// The probable stations list under the tabs: which memories and schedule rows
// it shows, the on-air rule and its highlight at fixed UTC times, and what a
// click on a row does.
#include "gui/view/probable_stations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bands_window_test_support.h"
#include "gui/app/app_test_support.h"
#include "gui/view/bands_actions.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the on-air rule, the UTC conversion and the memory filter as plain functions, then the
// drawn list itself. The drawing tests share a fixture with the VFO on 7.2 MHz and no memories;
// each adds its own memories or schedule rows. After a schedule is stored, refresh_eibi_lists has
// to run before a frame can show its stations. Rows are found in the draw lists by their fill
// colour, that place is clicked, and the result is read from the settings and from the commands
// drained off the link.
TEST(OnAir, ScheduleTimesAgainstTheUtcMinute) {
  struct Case {
    std::string time;
    // HHMM read as a decimal number, so 2330 is 23:30 and not a count of minutes.
    std::uint32_t now;
    bool on_air;
  };
  // Both ends count as on the air, so 0600-0700 still holds at 700 and stops at 701. When the
  // start is later than the end the range runs over midnight: 2200-0200 holds from 2200 up or up
  // to 200, which takes in 2330 and 0 but neither 201 nor 2159. Equal ends mean that single
  // minute, not a whole day.
  const std::vector<Case> cases = {
      {"0600-0700", 600, true},
      {"0600-0700", 700, true},
      {"0600-0700", 559, false},
      {"0600-0700", 701, false},
      {"2200-0200", 2330, true},
      {"2200-0200", 200, true},
      {"2200-0200", 201, false},
      {"2200-0200", 2159, false},
      {"2200-0200", 0, true},
      {"0000-2400", 0, true},
      {"0000-2400", 1234, true},
      {"0000-2400", 2359, true},
      {"1200-1200", 1200, true},
      {"1200-1200", 1159, false},
      {"1200-1200", 1201, false},
      {"0600-0700-0800", 630, false},  // three pieces
      {"0600", 600, false},            // one piece
      {"", 0, false},
      {" 0600-0700", 0, true},  // a blank makes the start 0
      {" 0600-0700", 701, false},
      {"-", 0, true},  // 0 to 0
      {"-", 1, false},
      {"+0600-+0700", 630, true},
      {"06h0-0700", 100, true},          // not a number: 0
      {"0600-99999999999", 2359, true},  // overflow: end 0, wraps past midnight from 0600
      {"0600-99999999999", 500, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_on_air(c.time, c.now), c.on_air) << '"' << c.time << "\" at " << c.now;
  }
}

TEST(OnAir, UtcTimeOfDayFromTheSystemClock) {
  using std::chrono::system_clock;
  auto at = [](long long s) { return system_clock::time_point(std::chrono::seconds(s)); };
  EXPECT_EQ(utc_time_of(at(0)), (UtcTime{0, 0}));
  // The 59 seconds are dropped, not rounded up to 14:06.
  EXPECT_EQ(utc_time_of(at(14 * 3600 + 5 * 60 + 59)), (UtcTime{14, 5}));
  EXPECT_EQ(utc_time_of(at(1'700'000'000)), (UtcTime{22, 13}));  // 2023-11-14 22:13:20 UTC
  // An hour before the epoch gives 00:00, not 23:00 of the day before.
  EXPECT_EQ(utc_time_of(at(-3600)), (UtcTime{0, 0}));
  // 14 * 100 + 5, the same form that is_on_air takes.
  EXPECT_EQ((UtcTime{14, 5}).hhmm(), 1405u);
  EXPECT_EQ(probable_heading("Stations probables", UtcTime{9, 5}),
            "Stations probables (UTC 09:05)");
}

// The limit is inclusive on both sides: 7,198,000 and 7,202,000 Hz are kept, and one hertz further
// out is dropped. The result keeps the order of the input and is not sorted by distance, so "hi"
// comes before "same" although "same" sits exactly on the VFO.
TEST(NearMemories, WithinTwoKilohertzInListOrder) {
  auto mem = [](std::string name, std::uint64_t hz) {
    MemoryEntry m;
    m.name = std::move(name);
    m.frequency = hz;
    return m;
  };
  const std::vector<MemoryEntry> list = {mem("hi", 7'202'000), mem("far", 7'202'001),
                                         mem("lo", 7'198'000), mem("too low", 7'197'999),
                                         mem("same", 7'200'000)};
  std::vector<std::string> names;
  for (const MemoryEntry& m : near_memories(list, 7'200'000)) names.push_back(m.name);
  EXPECT_THAT(names, ElementsAre("hi", "lo", "same"));
}

class ProbableViewTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    // Leaves only the memories that a test adds itself, so a memory fill in the frame can come
    // from nothing else.
    a().memories.clear();
    a().set_frequency(7'200'000);
    gui.set_mouse(std::nullopt, false, kBands);
  }
  App& a() { return *app; }
  // The tab area takes its height from the previous frame: two frames settle
  // the layout.
  void frame(UtcTime now) {
    bands_frame(gui, body_at(a(), now));
    bands_frame(gui, body_at(a(), now));
  }
  // Only tells whether the colour occurs in the last frame, so each state needs a colour of its
  // own.
  bool painted_somewhere(Rgba colour) {
    return bounds_of(gui, kBands, painted(colour)).has_value();
  }

  HeadlessGui gui{ImVec2(900, 45)};
  std::optional<App> app;
};

// Besides proving the highlight, this fill is how the click tests find a station's row.
const Rgba kOnAirFill{15, 53, 17, 45};
const Rgba kOnAirMark{0, 255, 0, 255};
const Rgba kOffAirMark{160, 160, 160, 255};
const Rgba kMemoryFill{25, 60, 79, 20};

TEST_F(ProbableViewTest, StationHighlightedOnlyWhileOnTheAir) {
  store_schedule(a(), {"7200;2200-0200;;;Radio Nuit;F;Eu"});
  a().refresh_eibi_lists();
  // Without a listed station the off-air cases would find no highlight either, and would prove
  // nothing about the rule.
  ASSERT_EQ(a().stations_near_vfo.size(), 1u);

  struct Case {
    UtcTime now;
    bool on_air;
  };
  // The times sit on the edges of 2200-0200: 02:00 is the last minute on the air, 02:01 and 21:59
  // are the first ones outside.
  for (const Case& c : std::vector<Case>{
           {{23, 30}, true}, {{2, 0}, true}, {{2, 1}, false}, {{21, 59}, false}, {{0, 0}, true}}) {
    SCOPED_TRACE(c.now.hhmm());
    frame(c.now);
    EXPECT_EQ(painted_somewhere(kOnAirFill), c.on_air);
    EXPECT_EQ(painted_somewhere(kOnAirMark), c.on_air);
    EXPECT_EQ(painted_somewhere({240, 240, 240, 255}), c.on_air);  // bright station name
    // Dim station name, as light as it must be to read on the list.
    EXPECT_EQ(painted_somewhere(legible_on({120, 120, 120, 255}, active_theme().panel_bg)),
              !c.on_air);
  }
}

TEST_F(ProbableViewTest, NothingNearShowsOnlyTheGreyText) {
  frame({12, 0});
  EXPECT_TRUE(painted_somewhere(kOffAirMark));  // the italic "nothing known" text
  EXPECT_FALSE(painted_somewhere(kMemoryFill));
  EXPECT_FALSE(painted_somewhere({255, 255, 0, 255}));  // no schedule time

  // At the window's minimum width the sentence wraps inside the box.
  bands_frame(gui, body_at(a(), {12, 0}), ImVec2(316, 488));
  // The 900-point frames above could hold the sentence on one line, so the wrap is measured on
  // this narrow frame. The right edge has to stay below 316 - 8 - 12 + 1 = 297.
  const std::optional<Rect> text = bounds_of(gui, kBands, painted(kOffAirMark));
  ASSERT_TRUE(text.has_value());
  EXPECT_LT(text->max.x, 316.0f - 8.0f - 12.0f + 1.0f);

  MemoryEntry far;
  far.name = "Far";
  // 2,001 Hz from the VFO, one hertz too far, so a list that is not empty still shows no memory
  // row.
  far.frequency = 7'202'001;
  a().memories = {far};
  frame({12, 0});
  EXPECT_FALSE(painted_somewhere(kMemoryFill));
}

TEST_F(ProbableViewTest, MemoryClickRecallsItAndTheStationsBelowFollow) {
  connect_and_sync(a());
  MemoryEntry m;
  m.category = "Test";
  m.name = "Balise";
  // 1,900 Hz above the VFO, inside the 2 kHz limit, so the row is there to be clicked.
  m.frequency = 7'201'900;
  m.mode = RadioMode::Lsb;
  m.is_data = true;
  m.filter = 3;
  m.preamp = 2;
  a().memories = {m};
  // 1 600 Hz above the memory, 3 500 Hz above the VFO: listed only after the recall.
  store_schedule(a(), {"7203.5;0000-2400;;;Voix;F;Eu"});
  a().refresh_eibi_lists();
  // Shows that the station is absent beforehand, so its row after the click can only come from the
  // recall.
  ASSERT_THAT(a().stations_near_vfo, IsEmpty());

  const UtcTime noon{12, 0};
  frame(noon);
  const std::optional<Rect> row = bounds_of(gui, kBands, painted(kMemoryFill));
  ASSERT_TRUE(row.has_value());
  EXPECT_FALSE(painted_somewhere(kOnAirFill));

  right_click(gui, centre_of(*row), body_at(a(), noon));
  EXPECT_EQ(a().settings.frequency, 7'201'900u);
  EXPECT_EQ(a().settings.mode, RadioMode::Lsb);
  EXPECT_TRUE(a().settings.is_data_mode);
  EXPECT_EQ(a().settings.filter, 3);
  EXPECT_EQ(a().settings.preamp, 2);
  // The order matters to ElementsAre: frequency, mode, data flag, preamp. Filter 3 travels inside
  // the mode command and gets none of its own.
  EXPECT_THAT(
      describe_all(drain(links->commands())),
      ElementsAre(describe(cmd::SetFrequency{7'201'900}), describe(cmd::SetMode{RadioMode::Lsb, 3}),
                  describe(cmd::SetDataMode{true}), describe(cmd::SetPreamp{2})));
  // The release frame drew the station found for the new frequency.
  EXPECT_TRUE(painted_somewhere(kOnAirFill));
}

TEST_F(ProbableViewTest, StationClickTunesInAmWhateverItsLanguage) {
  connect_and_sync(a());
  // Starts away from AM so that the change of mode shows. The filter in use, 2, is kept and goes
  // out with the AM mode command, and the data flag is sent although it was already off.
  a().settings.mode = RadioMode::Usb;
  a().settings.filter = 2;
  a().settings.is_data_mode = false;
  store_schedule(a(), {"7201;0600-0700;;;Radio Test;E;NAm"});
  a().refresh_eibi_lists();
  // Inside 0600-0700, because the row is looked up by the on-air fill.
  const UtcTime t{6, 30};
  frame(t);
  const std::optional<Rect> row = bounds_of(gui, kBands, painted(kOnAirFill));
  ASSERT_TRUE(row.has_value());
  right_click(gui, centre_of(*row), body_at(a(), t));
  EXPECT_EQ(a().settings.frequency, 7'201'000u);
  EXPECT_EQ(a().settings.mode, RadioMode::Am);
  EXPECT_THAT(
      describe_all(drain(links->commands())),
      ElementsAre(describe(cmd::SetFrequency{7'201'000}), describe(cmd::SetMode{RadioMode::Am, 2}),
                  describe(cmd::SetDataMode{false})));
}

TEST_F(ProbableViewTest, InfoButtonOpensTheSearchForTheRow) {
  RecordedSearches searches(a());
  a().bands_tab = 1;  // memories tab: no other standard button in the window
  MemoryEntry m;
  m.category = "SWL";
  m.name = "Station One";
  m.frequency = 7'201'000;
  a().memories = {m};
  frame({12, 0});
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // ImGui reads style colours from the current context, so the window's own context is made
  // current for the lookup and the previous one is put back before anything else is drawn.
  ImGui::SetCurrentContext(gui.context_of(kBands));
  const ImU32 button = ImGui::GetColorU32(ImGuiCol_Button);
  ImGui::SetCurrentContext(previous);
  const std::optional<Rect> info = bounds_of(gui, kBands, button);
  ASSERT_TRUE(info.has_value());
  const std::uint64_t before = a().settings.frequency;
  right_click(gui, centre_of(*info), body_at(a(), {12, 0}));
  // Spaces become plus signs, and 7,201,000 Hz is written as 7201 kHz.
  EXPECT_THAT(searches.urls(), ElementsAre(std::string(kWebSearchBase) + "Station+One+7201+kHz"));
  // A click that reached the row would have moved the VFO from 7,200,000 to 7,201,000 Hz.
  EXPECT_EQ(a().settings.frequency, before);  // the button is not the row
}

}  // namespace
}  // namespace corvane::testing
