// The settings record: the whole persistent configuration of the program and the
// last radio state, as plain fields named by their settings keys. It is read
// from the settings map of memories.db (bad or missing texts take defaults) and
// written back as 212 (key, value) pairs in a fixed order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/radio_messages.h"
#include "database/settings_table.h"

namespace corvane {

// Enumerated settings are held as their index, as the application object holds
// them; the name tables below give their stored texts.
inline constexpr std::array<std::string_view, 5> kRadioModelNames = {"IC-7300", "IC-705", "IC-9700",
                                                                     "IC-7100", "IC-7610"};
inline constexpr std::array<std::string_view, 4> kThemeNames = {"Dark", "MediumDark", "Colorful",
                                                                "Light"};
inline constexpr std::array<std::string_view, 2> kPerformanceProfileNames = {"Standard", "Dynamic"};
inline constexpr std::array<std::string_view, 3> kConnectionModeNames = {"Local", "Server",
                                                                         "Client"};

inline constexpr std::size_t kKeyerSlotCount = 20;
inline constexpr std::size_t kSettingsPairCount = 212;

// Bounds applied on reading scope_waterfall_width and scope_waterfall_height: the
// waterfall needs at least one point and one row, and the image must stay small
// enough to allocate.
inline constexpr std::uint64_t kWaterfallMinDimension = 1;
inline constexpr std::uint64_t kWaterfallMaxDimension = 4096;

// One keyer memory as stored (keys "keyer_label_{i}" and so on).
struct KeyerSlotRecord {
  std::string label;
  float duration = 5.0f;   // transmit time, seconds
  float interval = 10.0f;  // listening time, seconds
  bool datamode = true;
  std::string mp3path;

  friend bool operator==(const KeyerSlotRecord&, const KeyerSlotRecord&) = default;
};

struct SettingsRecord {
  std::uint8_t selected_radio = 0;       // kRadioModelNames
  std::uint8_t selected_theme = 0;       // kThemeNames
  std::uint8_t performance_profile = 0;  // 0 Standard, any other value Dynamic
  // On reading: the stored text whenever the key exists (even empty), else the
  // language of languages.json handed in by the context.
  std::string active_language = "fr";
  std::string port_name = "COM3";
  std::uint32_t baud_rate = 115200;
  std::string audio_input_device;
  std::string audio_output_device;
  std::string audio_monitor_device;
  std::string audio_mic_device;
  bool rx_audio_monitor = false;
  // Current VFO. On reading these are the values of the active VFO (A or B).
  std::uint64_t frequency = 14074000;
  RadioMode mode = RadioMode::Usb;
  std::uint8_t filter = 1;
  bool is_data_mode = false;
  std::uint64_t vfo_step = 10;
  std::uint8_t af_gain = 60;
  std::uint8_t rf_gain = 255;
  std::uint8_t squelch = 0;
  std::uint8_t mic_gain = 128;
  std::uint8_t rf_power = 255;
  std::uint8_t comp_level = 128;
  std::uint8_t monitor_level = 128;
  std::uint8_t preamp = 0;
  bool attenuator = false;
  std::uint8_t agc = 2;
  bool tuner = false;
  bool noise_blanker = false;
  bool noise_reduction = false;
  std::uint8_t noise_blanker_level = 128;
  std::uint8_t noise_reduction_level = 128;
  bool scope_show_window = false;
  // On reading: the stored flag and scope_show_window (a stream whose window is
  // hidden starts off).
  bool scope_enabled = false;
  std::uint32_t scope_span = 50000;
  float scope_waterfall_offset = 25.0f;
  float scope_waterfall_gain = 1.0f;
  std::uint8_t scope_waterfall_palette = 0;
  // On reading: clamped to kWaterfallMinDimension..kWaterfallMaxDimension.
  std::uint64_t scope_waterfall_width = 475;
  std::uint64_t scope_waterfall_height = 100;
  bool show_vfo_window = true;
  bool show_mid_window = true;
  bool show_right_window = true;
  bool show_keyer_window = false;
  bool show_clock_window = false;
  bool show_menu_window = false;
  bool show_mem_manager = false;
  bool show_config_window = false;
  bool show_info_window = false;
  bool show_csv_manager = false;
  bool show_gains_window = false;
  // Inner sizes and outer positions of the eleven floating windows.
  float vfo_window_width = 280, vfo_window_height = 420;
  float mid_window_width = 280, mid_window_height = 420;
  float right_window_width = 280, right_window_height = 420;
  float scope_window_width = 600, scope_window_height = 360;
  float keyer_window_width = 550, keyer_window_height = 420;
  float clock_window_width = 220, clock_window_height = 120;
  float menu_window_width = 260, menu_window_height = 450;
  float mem_window_width = 650, mem_window_height = 500;
  float config_window_width = 380, config_window_height = 480;
  float wiki_window_width = 540, wiki_window_height = 420;
  float csv_window_width = 420, csv_window_height = 360;
  // First-start positions: on a 1280 x 720 screen the VFO, reception and bands
  // windows (shown at first start, at their minimum sizes) sit side by side
  // under the main bar, and every other window opens on the screen.
  float vfo_window_x = 10, vfo_window_y = 80;
  float mid_window_x = 480, mid_window_y = 80;
  float right_window_x = 770, right_window_y = 80;
  float scope_window_x = 480, scope_window_y = 300;
  float keyer_window_x = 300, keyer_window_y = 200;
  float clock_window_x = 1005, clock_window_y = 550;
  float menu_window_x = 200, menu_window_y = 80;
  float mem_window_x = 300, mem_window_y = 180;
  float config_window_x = 300, config_window_y = 50;
  float wiki_window_x = 300, wiki_window_y = 200;
  float csv_window_x = 300, csv_window_y = 200;
  bool tx_lock = false;
  std::uint8_t usb_rx_level = 128;
  std::uint8_t usb_tx_level = 128;
  std::uint8_t active_vfo = 0;  // 0 VFO A, any other value VFO B
  bool split_active = false;
  std::uint64_t frequency_a = 14074000;
  std::uint64_t frequency_b = 14074000;
  RadioMode mode_a = RadioMode::Usb;
  RadioMode mode_b = RadioMode::Usb;
  std::uint8_t filter_a = 1;
  std::uint8_t filter_b = 1;
  bool is_data_mode_a = false;
  bool is_data_mode_b = false;
  std::uint8_t connection_mode = 0;  // kConnectionModeNames
  std::uint16_t network_server_port = 50005;
  std::string network_client_ip = "127.0.0.1";
  std::array<KeyerSlotRecord, kKeyerSlotCount> keyer_slots = default_keyer_slots();
  std::string keyer_chosen_device = "Sélection automatique";
  std::string proxy_port_name;

  static std::array<KeyerSlotRecord, kKeyerSlotCount> default_keyer_slots();

  friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

// One floating window with a saved geometry: its key prefix, default geometry and
// minimum size, and the record fields that hold it.
struct WindowSpec {
  std::string_view prefix;  // "vfo" gives vfo_window_width ... vfo_window_y
  float default_width, default_height, default_x, default_y;
  float min_width, min_height;
  float SettingsRecord::*width;
  float SettingsRecord::*height;
  float SettingsRecord::*x;
  float SettingsRecord::*y;
};

// The eleven windows in the stored order: vfo, mid, right, scope, keyer, clock,
// menu, mem, config, wiki, csv.
const std::array<WindowSpec, 11>& window_specs();

// What the defaults of a few keys depend on at start-up.
struct SettingsContext {
  std::string default_port_name = "COM3";  // first enumerated serial port, else "COM3"
  std::string default_language = "fr";     // active language of languages.json
};

// The first port name of the enumeration, or "COM3" when there is none.
std::string default_port_name(const std::vector<std::string>& serial_ports);

// Reads the record from the settings map; a missing key or a bad text takes the
// key's default, silently. The current VFO fields are those of the active VFO.
SettingsRecord read_settings_record(const SettingsMap& map, const SettingsContext& context = {});

// The 212 pairs in their stored order. Sizes are written as the larger of the
// field and the window's minimum (a NaN size writes the minimum).
std::vector<SettingPair> settings_record_pairs(const SettingsRecord& record);

// Raises every window that is below its minimum width or height to its minimum
// pair; true when at least one window changed.
bool correct_window_minima(SettingsRecord& record);

// The 22 size pairs (vfo_window_width, vfo_window_height, ... csv_window_height).
std::vector<SettingPair> window_size_pairs(const SettingsRecord& record);

// Text forms of the value kinds, as stored.
std::string bool_setting_text(bool value);
std::string f32_setting_text(float value);
// Value readers: none for a bad text.
bool parse_bool_setting(std::string_view text);  // true only for "1"
std::optional<float> parse_f32_setting(std::string_view text);

}  // namespace corvane
