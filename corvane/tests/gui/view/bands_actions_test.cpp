// Decisions of the bands window without drawing: the band table and which
// buttons light up, tuning from a band button, the row texts, the grouping of
// the memories, when the search runs and the web search address.
#include "gui/view/bands_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/app/app_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the functions behind the bands window on tables of inputs and expected results, without
// drawing anything. The band tests read the rows through band_row() and test membership with
// band_active(), and lit() combines the two in the order of this array. Only the tuning tests need
// an App: they call tune_to_band() and compare the settings, and in the first of them the commands
// drained from the link.
constexpr BandRow kRows[] = {BandRow::Hf1, BandRow::Hf2, BandRow::VhfUhf, BandRow::Cb1,
                             BandRow::Cb2};

// Labels of the lit buttons for a frequency, on a model that shows the
// VHF / UHF row when asked.
std::vector<std::string> lit(std::uint64_t hz, std::uint8_t radio) {
  std::vector<std::string> out;
  for (BandRow row : kRows) {
    if (row == BandRow::VhfUhf && !model_has_vhf_uhf(radio)) continue;
    for (const BandEntry& b : band_row(row)) {
      if (band_active(b, hz)) out.emplace_back(b.label);
    }
  }
  return out;
}

TEST(BandTable, RowsInDisplayOrderWithTheirTuningPoints) {
  struct Expect {
    BandRow row;
    std::vector<std::string> labels;
  };
  const std::vector<Expect> cases = {
      {BandRow::Hf1, {"160m", "80m", "40m", "30m", "20m"}},
      {BandRow::Hf2, {"17m", "15m", "12m", "10m", "6m"}},
      {BandRow::VhfUhf, {"2m VHF", "70cm UHF", "23cm SHF"}},
      {BandRow::Cb1, {"CB C19", "SSTV", "11m DX"}},
      {BandRow::Cb2, {"45m", "88m"}},
  };
  for (const Expect& c : cases) {
    std::vector<std::string> labels;
    for (const BandEntry& b : band_row(c.row)) {
      labels.emplace_back(b.label);
      // Every band tunes inside its own range.
      EXPECT_TRUE(band_active(b, b.tune)) << b.label;
    }
    // Compares order and count as well as the names, so a moved or added button fails here.
    EXPECT_EQ(labels, c.labels);
  }
  // Entries are picked by position: index 3 of the first row is "30m", as the label list above
  // confirms.
  const BandEntry& thirty = band_row(BandRow::Hf1)[3];
  EXPECT_EQ(thirty.tune, 10'100'000u);
  EXPECT_EQ(thirty.mode, RadioMode::Cw);
  EXPECT_EQ(band_row(BandRow::Cb1)[0].mode, RadioMode::Am);
  EXPECT_EQ(band_row(BandRow::VhfUhf)[2].tune, 1'296'000'000u);
}

TEST(BandTable, LitButtonsAndTheBandsStar) {
  struct Case {
    std::uint64_t hz;
    std::uint8_t radio;
    std::vector<std::string> lit;
    bool star;
  };
  // Band edges are inclusive: 3,800,000 lights "80m" and 3,800,001 nothing. At 3,500,000 "80m"
  // starts while "88m" still holds, so two buttons light at once.
  const std::vector<Case> cases = {
      {14'074'000, 0, {"20m"}, true},     {3'500'000, 0, {"80m", "88m"}, true},  // shared edge
      {3'499'999, 0, {"88m"}, true},      {3'800'000, 0, {"80m"}, true},
      {3'800'001, 0, {}, false},          {145'000'000, 0, {}, false},  // IC-7300: no VHF / UHF row
      {145'000'000, 1, {"2m VHF"}, true}, {1'300'000'000, 2, {"23cm SHF"}, true},
      {433'500'000, 4, {}, false},  // IC-7610
      {27'185'000, 0, {"CB C19"}, true},  {27'555'000, 0, {"11m DX"}, true},
      {27'559'000, 0, {}, false},         {10'000'000, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(lit(c.hz, c.radio), c.lit);
    // The star has to agree with the buttons: it is expected exactly when the list of lit labels
    // is not empty.
    EXPECT_EQ(in_any_band(c.hz, c.radio), c.star);
  }
  EXPECT_EQ(bands_selector_label("Bandes", true), "Bandes ★");
  // Without the star the trailing space stays in the label.
  EXPECT_EQ(bands_selector_label("Bandes", false), "Bandes ");
}

TEST(BandTable, ButtonWidthsNeverBelowTen) {
  // Four gaps of 6 between five buttons make the 24: (300 - 24) / 5 - 1 = 54.2. The other two rows
  // subtract two gaps and one gap.
  EXPECT_FLOAT_EQ(band_width_five(300.0f), (300.0f - 24.0f) / 5.0f - 1.0f);
  EXPECT_FLOAT_EQ(band_width_three(300.0f), (300.0f - 12.0f) / 3.0f - 1.5f);
  EXPECT_FLOAT_EQ(band_width_two(300.0f), (300.0f - 6.0f) * 0.5f - 1.5f);
  // The formula alone would give (20 - 24) / 5 - 1 = -1.8 here, and also goes negative in the next
  // two cases; the floor of 10 keeps the width usable.
  EXPECT_FLOAT_EQ(band_width_five(20.0f), 10.0f);
  EXPECT_FLOAT_EQ(band_width_three(0.0f), 10.0f);
  EXPECT_FLOAT_EQ(band_width_two(-50.0f), 10.0f);
}

class BandTuningTest : public AppFixture {};

TEST_F(BandTuningTest, BandButtonSendsFrequencyModeAndDataOnlyWhenSynced) {
  App app = make_app();
  // Fixed values for the data flag and the filter, since both reappear in the commands expected at
  // the end.
  app.settings.is_data_mode = false;
  app.settings.filter = 2;
  const BandEntry& thirty = band_row(BandRow::Hf1)[3];

  // No link: the state changes, nothing is sent (there is no channel).
  tune_to_band(app, thirty);
  EXPECT_EQ(app.settings.frequency, 10'100'000u);
  EXPECT_EQ(app.settings.mode, RadioMode::Cw);
  // Tuning to a band writes the mode to mode_a as well, and this holds without a link.
  EXPECT_EQ(app.settings.mode_a, RadioMode::Cw);

  // Linked but not synced yet: still nothing on the channel.
  ASSERT_TRUE(app.connect().ok());
  tune_to_band(app, band_row(BandRow::Hf1)[4]);
  EXPECT_THAT(drain(links->commands()), IsEmpty());
  EXPECT_EQ(app.settings.frequency, 14'200'000u);

  // Synced: frequency, mode with the current filter, data flag, in that order.
  ASSERT_TRUE(links->events().send(ev::Meter{0x01, 0}));
  // An event on the channel has no effect until it is pumped. This single meter reading is enough
  // to set radio_synced.
  app.pump_radio_events();
  ASSERT_TRUE(app.radio_synced);
  // Discards anything queued while syncing, so that the check below sees only the commands of the
  // band button.
  drain(links->commands());
  tune_to_band(app, thirty);
  EXPECT_THAT(
      describe_all(drain(links->commands())),
      ElementsAre(describe(cmd::SetFrequency{10'100'000}), describe(cmd::SetMode{RadioMode::Cw, 2}),
                  describe(cmd::SetDataMode{false})));
  EXPECT_EQ(app.last_freq_sent, 10'100'000u);
}

TEST_F(BandTuningTest, VhfBandOnAnHfModelIsClampedByTheApplication) {
  App app = make_app();
  app.settings.selected_radio = 0;
  tune_to_band(app, band_row(BandRow::VhfUhf)[0]);
  // The band's own tuning point is 145,500,000; model 0 cuts it to 74,800,000. Model 1 below takes
  // the same entry unchanged.
  EXPECT_EQ(app.settings.frequency, 74'800'000u);
  app.settings.selected_radio = 1;
  tune_to_band(app, band_row(BandRow::VhfUhf)[0]);
  EXPECT_EQ(app.settings.frequency, 145'500'000u);
  EXPECT_EQ(app.settings.mode, RadioMode::Fm);
}

TEST(RowTexts, FrequencyAndModeTexts) {
  // Megahertz with three decimals and at least two digits before the point. The last digit is
  // rounded, so 7,100,500 becomes "07.101", and larger values such as 1296 keep all their digits.
  const std::vector<std::pair<std::uint64_t, std::string>> freqs = {
      {7'100'000, "07.100"},
      {7'100'500, "07.101"},
      {14'074'000, "14.074"},
      {145'500'000, "145.500"},
      {1'296'000'000, "1296.000"},
      {30'000, "00.030"},
      {0, "00.000"},
  };
  for (const auto& [hz, text] : freqs) EXPECT_EQ(row_frequency_text(hz), text) << hz;
  EXPECT_EQ(memory_mode_text(RadioMode::Lsb), "LSB");
  EXPECT_EQ(memory_mode_text(RadioMode::Usb), "USB");
  EXPECT_EQ(memory_mode_text(RadioMode::Am), "AM");
  EXPECT_EQ(memory_mode_text(RadioMode::Cw), "CW");
  EXPECT_EQ(memory_mode_text(RadioMode::Fm), "FM");
  // A value that is none of the five modes above gives an empty text.
  EXPECT_EQ(memory_mode_text(static_cast<RadioMode>(4)), "");
}

TEST(MemoryList, NearVfoHighlightWithinOneKilohertzEitherSide) {
  // A distance of exactly 1,000 Hz still counts on both sides; 1,001 does not.
  const std::vector<std::pair<std::uint64_t, bool>> cases = {
      {7'100'500, true}, {7'101'000, true},  {7'101'001, false},
      {7'099'000, true}, {7'098'999, false}, {7'100'000, true},
  };
  for (const auto& [hz, near] : cases) {
    MemoryEntry m;
    m.frequency = hz;
    EXPECT_EQ(memory_near_vfo(m, 7'100'000), near) << hz;
  }
  // Far apart on either side of the 64-bit range is not near.
  MemoryEntry huge;
  // Adding 1,000 to this frequency would wrap around to 999, so the comparison must not depend on
  // such a sum.
  huge.frequency = UINT64_MAX;
  EXPECT_FALSE(memory_near_vfo(huge, 7'100'000));
}

TEST(MemoryList, CategoriesInByteOrderMembersInListOrder) {
  auto mem = [](std::string category, std::uint64_t hz) {
    MemoryEntry m;
    m.category = std::move(category);
    m.frequency = hz;
    return m;
  };
  const std::vector<MemoryEntry> list = {mem("B", 1), mem("A", 9), mem("B", 3),
                                         mem("a", 2), mem("A", 4), mem("📻 SWL", 5)};
  const std::vector<MemoryGroup> groups = group_memories(list);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].category, "A");
  // Members are indices into the list that was passed in, not frequencies: the "A" entries stand
  // at positions 1 and 4. They stay valid only while that list keeps its order.
  EXPECT_THAT(groups[0].members, ElementsAre(1u, 4u));
  EXPECT_EQ(groups[1].category, "B");
  EXPECT_THAT(groups[1].members, ElementsAre(0u, 2u));
  EXPECT_EQ(groups[2].category, "a");  // lower case sorts after upper case
  // In UTF-8 the emoji starts with byte 0xF0, above every ASCII letter, so this category sorts
  // last.
  EXPECT_EQ(groups[3].category, "📻 SWL");
  EXPECT_THAT(group_memories({}), IsEmpty());
}

TEST(EibiSearch, RunsOnButtonOrOnEnterThatLeftTheField) {
  struct Case {
    bool button, deactivated, enter, runs;
  };
  // The button alone is enough. Enter counts only together with the field losing the keyboard in
  // the same call, so neither of the two starts a search by itself.
  for (const Case& c : std::vector<Case>{{true, false, false, true},
                                         {false, true, true, true},
                                         {false, true, false, false},  // clicked elsewhere
                                         {false, false, true, false},  // Enter elsewhere
                                         {false, false, false, false}}) {
    EXPECT_EQ(eibi_search_requested(c.button, c.deactivated, c.enter), c.runs);
  }
}

TEST(WebSearch, FormEncodingByteByByte) {
  // Spaces become "+", ASCII letters, digits and "~-._" stay, and other bytes become "%" with two
  // upper-case hex digits. Multi-byte characters are encoded per byte, so "é" gives two groups.
  // The explicit length of 2 keeps the zero byte in the string instead of ending it there.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Station One 6175 kHz", "Station+One+6175+kHz"},
      {"R&B FM", "R%26B+FM"},
      {"é", "%C3%A9"},
      {"Radio #1", "Radio+%231"},
      {"a*b", "a%2Ab"},
      {"~-._", "~-._"},
      {"a+b=c?d/e", "a%2Bb%3Dc%3Fd%2Fe"},
      {"100%", "100%25"},
      {"Ж", "%D0%96"},
      {std::string("\x00\xff", 2), "%00%FF"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(form_encode(text), encoded) << text;
}

TEST(WebSearch, QueryUsesWholeKilohertzRoundedDown) {
  EXPECT_EQ(web_search_query("Station One", 6'175'000), "Station One 6175 kHz");
  // Cut to 9999 rather than rounded to 10000, unlike row_frequency_text(), which rounds to the
  // nearest kilohertz.
  EXPECT_EQ(web_search_query("RFI", 9'999'999), "RFI 9999 kHz");
  const std::string url = web_search_url("Radio Nacional & Co", 11'780'500);
  // The "&" in the name has to arrive as %26, or it would end the query parameter early.
  EXPECT_EQ(url, std::string(kWebSearchBase) + "Radio+Nacional+%26+Co+11780+kHz");
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  EXPECT_NE(url.find("/search?q="), std::string::npos);
}

}  // namespace
}  // namespace corvane::testing
