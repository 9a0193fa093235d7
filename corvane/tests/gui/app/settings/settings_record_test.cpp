/*
 * Pins how stored settings turn from text into a SettingsRecord and back. The table tests put a
 * small map through read_settings_record, write the record out with settings_record_pairs and
 * compare the text of one key, so a case covers the reading rule and the written form together.
 * Other tests build a record directly to check the order of the pairs, the floor put under window
 * sizes at writing, and correct_window_minima, which changes the record itself.
 */
#include "gui/app/settings/settings_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace corvane {
namespace {

// Gives the text a save would store for one key. A key that is not written fails the test here,
// since the empty string returned could otherwise pass for a text that is really empty, such as
// the default of proxy_port_name.
std::string written(const SettingsRecord& r, const std::string& key) {
  for (const auto& [k, v] : settings_record_pairs(r))
    if (k == key) return v;
  ADD_FAILURE() << "key not written: " << key;
  return {};
}

// Reads a map and gives the text written back for `key`.
std::string through(const SettingsMap& map, const std::string& key) {
  // No context is passed, so a missing port name or language would come back as COM3 or fr.
  return written(read_settings_record(map), key);
}

TEST(SettingsRecordTest, EmptyMapGivesEveryDefault) {
  // Both values differ from the fallbacks COM3 and fr, so the two checks below can only pass if
  // the context is used.
  SettingsContext context{"COM5", "de"};
  SettingsRecord r = read_settings_record({}, context);
  EXPECT_EQ(r.port_name, "COM5");
  EXPECT_EQ(r.active_language, "de");
  EXPECT_EQ(r.baud_rate, 115200u);
  EXPECT_EQ(r.frequency, 14074000u);
  EXPECT_EQ(r.mode, RadioMode::Usb);
  EXPECT_EQ(r.filter, 1);
  EXPECT_FALSE(r.is_data_mode);
  EXPECT_EQ(r.active_vfo, 0);
  EXPECT_EQ(r.frequency_a, 14074000u);
  EXPECT_EQ(r.frequency_b, 14074000u);
  EXPECT_TRUE(r.show_vfo_window && r.show_mid_window && r.show_right_window);
  EXPECT_FALSE(r.show_keyer_window || r.show_clock_window || r.show_menu_window ||
               r.show_mem_manager || r.show_config_window || r.show_info_window ||
               r.show_csv_manager || r.show_gains_window || r.scope_show_window);
  // Labels count from one while slots count from zero: slot 19, the last, is "#20".
  EXPECT_EQ(r.keyer_slots[0].label, "Slot Mémoire #1");
  EXPECT_EQ(r.keyer_slots[19].label, "Slot Mémoire #20");
  EXPECT_EQ(r.keyer_slots[19].duration, 5.0f);
  EXPECT_EQ(r.keyer_slots[19].interval, 10.0f);
  EXPECT_TRUE(r.keyer_slots[19].datamode);
  EXPECT_EQ(r.keyer_chosen_device, "Sélection automatique");
  EXPECT_EQ(r.network_client_ip, "127.0.0.1");
  EXPECT_EQ(r.network_server_port, 50005);
  EXPECT_EQ(r.scope_waterfall_width, 475u);
  EXPECT_EQ(r.scope_waterfall_height, 100u);
  // Without a context the port is the fallback name and the language French.
  EXPECT_EQ(read_settings_record({}).port_name, "COM3");
  EXPECT_EQ(read_settings_record({}).active_language, "fr");
  EXPECT_EQ(default_port_name({}), "COM3");
  // With several ports present, the first of the list is taken.
  EXPECT_EQ(default_port_name({"COM5", "COM7"}), "COM5");
}

// A text that cannot be read never stops the reading of the record: the field falls back to a
// value of its own kind. The third column is the text written afterwards, so it also shows the
// normal form: "007" comes back as "7" and "460.0" as "460".
TEST(SettingsRecordTest, BadTextsTakeTheDefaultOfTheirKind) {
  struct Case {
    std::string key, text, read_back;
  };
  // An unsigned value must fit its field, otherwise the default is used rather than a wrapped or
  // clamped number: "256" for af_gain gives 60, and one past the largest 64-bit number gives the
  // default vfo_step of 10. A leading plus is accepted, spaces are not. Among floats, "1e-60" is
  // too small to hold and becomes 0, not the default. The waterfall offset keeps NaN and
  // infinities, and the waterfall dimensions are clamped to 1 and 4096 when the number is
  // readable.
  std::vector<Case> cases = {
      // unsigned
      {"af_gain", "256", "60"},
      {"af_gain", "+7", "7"},
      {"af_gain", "-1", "60"},
      {"af_gain", " 7", "60"},
      {"af_gain", "7 ", "60"},
      {"af_gain", "007", "7"},
      {"af_gain", "", "60"},
      {"af_gain", "+", "60"},
      {"af_gain", "0x10", "60"},
      {"network_server_port", "70000", "50005"},
      {"network_server_port", "0", "0"},
      {"vfo_step", "18446744073709551615", "18446744073709551615"},
      {"vfo_step", "18446744073709551616", "10"},
      {"active_vfo", "7", "7"},
      // bool: only "1" is true, a present key is never its default
      {"show_vfo_window", "0", "0"},
      {"show_vfo_window", "", "0"},
      {"show_vfo_window", "yes", "0"},
      {"show_vfo_window", " 1", "0"},
      {"show_vfo_window", "true", "0"},
      {"tuner", "1", "1"},
      {"keyer_datamode_3", "0", "0"},
      // f32
      {"vfo_window_x", "460.0", "460"},
      {"vfo_window_x", "4.6e2", "460"},
      {"vfo_window_x", "4.6E+2", "460"},
      {"vfo_window_x", "+0.5", "0.5"},
      {"vfo_window_x", ".5", "0.5"},
      {"vfo_window_x", "5.", "5"},
      {"vfo_window_x", "-20000", "-20000"},
      {"scope_waterfall_offset", "NaN", "NaN"},
      {"scope_waterfall_offset", "nan", "NaN"},
      {"scope_waterfall_offset", "-INF", "-inf"},
      {"scope_waterfall_offset", "Infinity", "inf"},
      {"vfo_window_x", "1e", "10"},
      {"vfo_window_x", ".", "10"},
      {"vfo_window_x", " 5", "10"},
      {"vfo_window_x", "5,5", "10"},
      {"vfo_window_x", "0x10", "10"},
      {"vfo_window_x", "nan(1)", "10"},
      {"vfo_window_x", "1e-60", "0"},
      {"scope_waterfall_offset", "25.5", "25.5"},
      {"scope_waterfall_gain", "0.1", "0.1"},
      {"keyer_duration_0", "x", "5"},
      {"keyer_interval_19", "12.25", "12.25"},
      // enumerations, exact names only
      {"selected_radio", "IC-9700", "IC-9700"},
      {"selected_radio", "ic-7100", "IC-7300"},
      {"selected_theme", "Light", "Light"},
      {"selected_theme", "light", "Dark"},
      {"performance_profile", "dynamic", "Standard"},
      {"performance_profile", "Dynamic", "Dynamic"},
      {"connection_mode", "server", "Local"},
      {"connection_mode", "Client", "Client"},
      {"mode", "lsb", "USB"},
      {"mode", "Lsb", "USB"},
      {"mode", "LSB", "LSB"},
      // texts unchanged
      {"network_client_ip", " 10.0.0.2 ", " 10.0.0.2 "},
      {"proxy_port_name", "COM10;COM11", "COM10;COM11"},
      // waterfall dimensions stay usable
      {"scope_waterfall_width", "0", "1"},
      {"scope_waterfall_width", "1000000", "4096"},
      {"scope_waterfall_width", "x", "475"},
      {"scope_waterfall_height", "0", "1"},
      {"scope_waterfall_height", "4096", "4096"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(through({{c.key, c.text}}, c.key), c.read_back) << c.key << " = '" << c.text << "'";
  }
  // A key is read only by its exact name.
  EXPECT_EQ(through({{"AF_GAIN", "7"}, {"keyer_label_20", "x"}}, "af_gain"), "60");
}

// A window's stored place or size that no screen has (a huge number, an
// infinity, no number at all) is refused at reading: the window keeps its
// default, which the next save writes back, rather than being placed there.
TEST(SettingsRecordTest, OutOfRangeStoredGeometryKeepsItsDefault) {
  struct Case {
    std::string key, text, read_back;
  };
  // A refused place is replaced, not clamped: 40000 for csv_window_x gives the default 580, not
  // the limit 32767. The range is symmetric, so -32767 is kept and -32768 refused. For sizes the
  // last column is the written text, which is never below the window's minimum; 650 may therefore
  // be that floor rather than the value held in the field.
  const std::vector<Case> cases = {
      {"vfo_window_x", "NaN", "10"},
      {"vfo_window_x", "inf", "10"},
      {"vfo_window_y", "-Infinity", "80"},
      {"vfo_window_x", "1e30", "10"},
      {"vfo_window_y", "-3.4e38", "80"},
      {"vfo_window_x", "1e39", "10"},
      {"csv_window_x", "40000", "580"},
      {"csv_window_y", "-32768", "175"},
      // The window system's whole range is kept.
      {"csv_window_x", "32767", "32767"},
      {"csv_window_y", "-32767", "-32767"},
      {"vfo_window_x", "-20000", "-20000"},
      // Sizes: read back as stored unless past any screen.
      {"mem_window_width", "inf", "650"},
      {"mem_window_width", "1e30", "650"},
      {"mem_window_height", "40000", "500"},
      {"mem_window_height", "4000", "4000"},
      {"mem_window_width", "-inf", "650"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(through({{c.key, c.text}}, c.key), c.read_back) << c.key << " = '" << c.text << "'";
  }
}

// Some defaults depend on other keys, so the result hangs on the whole map and on the order in
// which the reader settles the values: the radio before the baud rate, the current mode and
// frequency before those of the two VFOs, and the chosen VFO before the current set is replaced by
// it.
TEST(SettingsRecordTest, DependentDefaults) {
  struct Case {
    SettingsMap map;
    std::string key, read_back;
  };
  // A missing key and an unreadable one are not always alike. Without mode_a, VFO A inherits the
  // current mode CW, but a mode_a of "cw" gives USB. An unreadable frequency_a still inherits the
  // current 7100000. An unknown radio name counts as the IC-7300, hence 115200 baud. An active_vfo
  // of 7 selects set B just as 1 does.
  std::vector<Case> cases = {
      {{{"selected_radio", "IC-7100"}}, "baud_rate", "19200"},
      {{{"selected_radio", "IC-7100"}, {"baud_rate", "fast"}}, "baud_rate", "19200"},
      {{{"selected_radio", "IC-7100"}, {"baud_rate", "9600"}}, "baud_rate", "9600"},
      {{{"selected_radio", "ic-7100"}}, "baud_rate", "115200"},
      {{{"mode", "CW"}}, "mode_a", "CW"},
      {{{"mode", "CW"}, {"mode_a", "cw"}}, "mode_a", "USB"},
      {{{"mode", "CW"}, {"mode_a", "FM"}}, "mode_b", "CW"},
      {{{"frequency", "7100000"}, {"frequency_a", "x"}}, "frequency_a", "7100000"},
      {{{"filter", "3"}}, "filter_b", "3"},
      {{{"is_data_mode", "1"}}, "is_data_mode_a", "1"},
      {{{"is_data_mode", "1"}, {"is_data_mode_a", "true"}}, "is_data_mode_a", "0"},
      // The current VFO is the active set; the stored current keys only fill gaps.
      {{{"active_vfo", "1"}, {"frequency_b", "3650000"}}, "frequency", "3650000"},
      {{{"active_vfo", "7"}, {"frequency_b", "3650000"}}, "frequency", "3650000"},
      {{{"active_vfo", "0"}, {"frequency", "1"}, {"frequency_a", "5"}}, "frequency", "5"},
      {{{"active_vfo", "1"}, {"mode_b", "AM"}, {"filter_b", "2"}, {"is_data_mode_b", "1"}},
       "mode",
       "AM"},
      {{{"active_vfo", "1"}, {"filter_b", "2"}}, "filter", "2"},
      {{{"active_vfo", "1"}, {"is_data_mode_b", "1"}}, "is_data_mode", "1"},
      // A stream whose window is hidden starts off.
      {{{"scope_enabled", "1"}}, "scope_enabled", "0"},
      {{{"scope_enabled", "1"}, {"scope_show_window", "1"}}, "scope_enabled", "1"},
  };
  for (const auto& c : cases) {
    // The whole map goes into the failure message, because the key alone would not tell apart the
    // cases that check the same one.
    std::string shown;
    for (const auto& [k, v] : c.map) shown += k + "=" + v + " ";
    EXPECT_EQ(through(c.map, c.key), c.read_back) << shown << "-> " << c.key;
  }
}

TEST(SettingsRecordTest, PairsComeInTheStoredOrder) {
  auto pairs = settings_record_pairs(SettingsRecord{});
  // Must stop the test on a mismatch, since pairs is indexed by fixed positions up to 211 further
  // down.
  ASSERT_EQ(pairs.size(), kSettingsPairCount);
  std::set<std::string> keys;
  for (const auto& p : pairs) keys.insert(p.first);
  EXPECT_EQ(keys.size(), kSettingsPairCount) << "keys are unique";
  // Positions are part of what is checked, so a key inserted in the middle moves the entries after
  // it. Each keyer slot takes five places from 110 on, in the order label, duration, interval,
  // datamode, mp3path: slot 7 starts at 110 + 7 * 5 = 145, and slot 19 ends at 209.
  struct At {
    std::size_t index;
    std::string key, value;
  };
  for (const At& at : std::vector<At>{
           {0, "selected_radio", "IC-7300"},
           {3, "active_language", "fr"},
           {5, "baud_rate", "115200"},
           {11, "frequency", "14074000"},
           {12, "mode", "USB"},
           {31, "scope_show_window", "0"},
           {38, "scope_waterfall_height", "100"},
           {39, "show_vfo_window", "1"},
           {49, "show_gains_window", "0"},
           {50, "vfo_window_width", "460"},
           {51, "vfo_window_height", "548"},
           {64, "mem_window_width", "650"},
           {71, "csv_window_height", "360"},
           {72, "vfo_window_x", "10"},
           {93, "csv_window_y", "175"},
           {94, "tx_lock", "0"},
           {99, "frequency_a", "14074000"},
           {109, "network_client_ip", "127.0.0.1"},
           {110, "keyer_label_0", "Slot Mémoire #1"},
           {145, "keyer_label_7", "Slot Mémoire #8"},
           {146, "keyer_duration_7", "5"},
           {147, "keyer_interval_7", "10"},
           {148, "keyer_datamode_7", "1"},
           {149, "keyer_mp3path_7", ""},
           {209, "keyer_mp3path_19", ""},
           {210, "keyer_chosen_device", "Sélection automatique"},
           {211, "proxy_port_name", ""},
       }) {
    EXPECT_EQ(pairs[at.index].first, at.key) << at.index;
    EXPECT_EQ(pairs[at.index].second, at.value) << at.key;
  }
}

// The floor applies to the written text only. A width of 300 is stored as 460 while the record
// still holds 300, and a height of 900 is left alone because it is above its minimum of 548.
TEST(SettingsRecordTest, SizesAreWrittenNeverBelowTheirMinimum) {
  SettingsRecord r;
  r.vfo_window_width = 300;
  r.vfo_window_height = 900;
  // At writing, NaN is replaced by the minimum, 280 here. correct_window_minima treats it
  // differently and leaves it in the field.
  r.mid_window_width = std::numeric_limits<float>::quiet_NaN();
  // Positions have no such floor, so a window placed far to the left keeps its place.
  r.vfo_window_x = -20000;
  r.clock_window_width = 267.5f;
  EXPECT_EQ(written(r, "vfo_window_width"), "460");
  EXPECT_EQ(r.vfo_window_width, 300) << "the field keeps its value";
  EXPECT_EQ(written(r, "vfo_window_height"), "900");
  EXPECT_EQ(written(r, "mid_window_width"), "280");
  EXPECT_EQ(written(r, "vfo_window_x"), "-20000");
  EXPECT_EQ(written(r, "clock_window_width"), "267.5");
  // Numbers past the end of a name list still have to give a valid name. For the profile that is
  // "Dynamic", although an unreadable stored profile is read as "Standard".
  r.performance_profile = 9;
  r.selected_theme = 200;
  EXPECT_EQ(written(r, "performance_profile"), "Dynamic");
  EXPECT_EQ(written(r, "selected_theme"), "Dark");
}

TEST(SettingsRecordTest, WindowMinimaRaiseBothDimensionsOfAWindowBelowEither) {
  SettingsRecord r;
  // The result tells whether anything was changed, so the second call below must return false: one
  // pass is enough.
  EXPECT_TRUE(correct_window_minima(r)) << "the default sizes of seven windows are too small";
  struct Want {
    std::string key, value;
  };
  for (const Want& w : std::vector<Want>{{"vfo_window_width", "460"},
                                         {"vfo_window_height", "548"},
                                         {"mid_window_width", "280"},
                                         {"mid_window_height", "545"},
                                         {"right_window_width", "316"},
                                         {"scope_window_width", "604"},
                                         {"keyer_window_height", "412"},
                                         {"clock_window_width", "267"},
                                         {"menu_window_height", "554"},
                                         {"mem_window_width", "650"},
                                         {"wiki_window_height", "420"}}) {
    // The sizes are read through window_size_pairs, whose writing would hide a field left too
    // small; the checks on the fields themselves come at the end.
    auto pairs = window_size_pairs(r);
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == w.key; });
    ASSERT_NE(it, pairs.end()) << w.key;
    EXPECT_EQ(it->second, w.value) << w.key;
  }
  // A width and a height for each of eleven windows.
  EXPECT_EQ(window_size_pairs(r).size(), 22u);
  EXPECT_FALSE(correct_window_minima(r)) << "nothing left to correct";

  // Only the height is too small, 500 against 548, yet both dimensions are set to their minimum,
  // so the width goes down from 500 to 460.
  r.vfo_window_width = 500;
  r.vfo_window_height = 500;
  // A comparison with NaN is false, so this window is not seen as too small; the true result below
  // comes from the VFO window.
  r.wiki_window_width = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(correct_window_minima(r));
  EXPECT_EQ(r.vfo_window_width, 460);
  EXPECT_EQ(r.vfo_window_height, 548);
  EXPECT_TRUE(std::isnan(r.wiki_window_width)) << "NaN is not below its minimum";
}

}  // namespace
}  // namespace corvane
