// Every key of the record, in its stored order, with a text other than its
// default: each is read from a map holding it alone and written back unchanged.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gui/app/settings/settings_record.h"

namespace corvane {
namespace {

struct KeyText {
  std::string key;
  std::string text;
};

std::vector<KeyText> every_key() {
  std::vector<KeyText> keys = {
      {"selected_radio", "IC-7610"},
      {"selected_theme", "Colorful"},
      {"performance_profile", "Dynamic"},
      {"active_language", "it"},
      {"port_name", "/dev/ttyUSB1"},
      {"baud_rate", "9600"},
      {"audio_input_device", "USB Audio CODEC"},
      {"audio_output_device", "USB Audio CODEC (sortie)"},
      {"audio_monitor_device", "Haut-parleurs"},
      {"audio_mic_device", "Micro"},
      {"rx_audio_monitor", "1"},
      {"frequency", "7074000"},
      {"mode", "LSB"},
      {"filter", "3"},
      {"is_data_mode", "1"},
      {"vfo_step", "1000"},
      {"af_gain", "1"},
      {"rf_gain", "2"},
      {"squelch", "3"},
      {"mic_gain", "4"},
      {"rf_power", "5"},
      {"comp_level", "6"},
      {"monitor_level", "7"},
      {"preamp", "2"},
      {"attenuator", "1"},
      {"agc", "3"},
      {"tuner", "1"},
      {"noise_blanker", "1"},
      {"noise_reduction", "1"},
      {"noise_blanker_level", "8"},
      {"noise_reduction_level", "9"},
      {"scope_show_window", "1"},
      {"scope_enabled", "1"},
      {"scope_span", "200000"},
      {"scope_waterfall_offset", "30.5"},
      {"scope_waterfall_gain", "1.75"},
      {"scope_waterfall_palette", "4"},
      {"scope_waterfall_width", "689"},
      {"scope_waterfall_height", "150"},
      {"show_vfo_window", "0"},
      {"show_mid_window", "0"},
      {"show_right_window", "0"},
      {"show_keyer_window", "1"},
      {"show_clock_window", "1"},
      {"show_menu_window", "1"},
      {"show_mem_manager", "1"},
      {"show_config_window", "1"},
      {"show_info_window", "1"},
      {"show_csv_manager", "1"},
      {"show_gains_window", "1"},
  };
  const char* windows[] = {"vfo",  "mid", "right",  "scope", "keyer", "clock",
                           "menu", "mem", "config", "wiki",  "csv"};
  int n = 0;
  for (const char* w : windows) {
    keys.push_back({fmt::format("{}_window_width", w), fmt::format("{}", 1000 + n++)});
    keys.push_back({fmt::format("{}_window_height", w), fmt::format("{}.5", 1000 + n++)});
  }
  for (const char* w : windows) {
    keys.push_back({fmt::format("{}_window_x", w), fmt::format("-{}", n++)});
    keys.push_back({fmt::format("{}_window_y", w), fmt::format("{}.25", n++)});
  }
  std::vector<KeyText> tail = {
      {"tx_lock", "1"},
      {"usb_rx_level", "10"},
      {"usb_tx_level", "11"},
      {"active_vfo", "1"},
      {"split_active", "1"},
      {"frequency_a", "3650000"},
      {"frequency_b", "145500000"},
      {"mode_a", "AM"},
      {"mode_b", "FM"},
      {"filter_a", "2"},
      {"filter_b", "3"},
      {"is_data_mode_a", "1"},
      {"is_data_mode_b", "1"},
      {"connection_mode", "Server"},
      {"network_server_port", "50123"},
      {"network_client_ip", "192.168.1.20"},
  };
  keys.insert(keys.end(), tail.begin(), tail.end());
  for (int i = 0; i < 20; ++i) {
    keys.push_back({fmt::format("keyer_label_{}", i), fmt::format("Appel 📻 {}", i)});
    keys.push_back({fmt::format("keyer_duration_{}", i), fmt::format("{}.5", i + 1)});
    keys.push_back({fmt::format("keyer_interval_{}", i), fmt::format("{}", i + 20)});
    keys.push_back({fmt::format("keyer_datamode_{}", i), "0"});
    keys.push_back({fmt::format("keyer_mp3path_{}", i), fmt::format("samples\\cq{}.mp3", i)});
  }
  keys.push_back({"keyer_chosen_device", "Haut-parleurs"});
  keys.push_back({"proxy_port_name", "COM10,COM11"});
  return keys;
}

TEST(SettingsKeysTest, EveryKeyIsWrittenInOrderAndReadBackAlone) {
  auto keys = every_key();
  auto defaults = settings_record_pairs(SettingsRecord{});
  ASSERT_EQ(keys.size(), 212u);
  ASSERT_EQ(defaults.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(defaults[i].first, keys[i].key) << "position " << i;
    ASSERT_NE(defaults[i].second, keys[i].text) << keys[i].key << " test text is its default";
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SettingsMap map = {{keys[i].key, keys[i].text}};
    // The stream flag is only kept on while the spectrum window is shown.
    if (keys[i].key == "scope_enabled") map["scope_show_window"] = "1";
    auto pairs = settings_record_pairs(read_settings_record(map));
    EXPECT_EQ(pairs[i].second, keys[i].text) << keys[i].key;
  }
}

TEST(SettingsKeysTest, WholeRecordRoundTripsThroughItsPairs) {
  SettingsMap map;
  for (const auto& k : every_key()) map[k.key] = k.text;
  SettingsRecord first = read_settings_record(map);
  auto pairs = settings_record_pairs(first);
  SettingsMap stored(pairs.begin(), pairs.end());
  SettingsRecord second = read_settings_record(stored);
  EXPECT_EQ(first, second);
  EXPECT_EQ(settings_record_pairs(second), pairs) << "two saves write the same texts";
  // With active_vfo 1 the current VFO is B.
  EXPECT_EQ(first.frequency, 145500000u);
  EXPECT_EQ(first.mode, RadioMode::Fm);
  EXPECT_EQ(first.filter, 3);
  EXPECT_EQ(first.keyer_slots[7].label, "Appel 📻 7");
  EXPECT_EQ(first.keyer_slots[7].duration, 8.5f);
  EXPECT_FALSE(first.keyer_slots[7].datamode);
}

}  // namespace
}  // namespace corvane
