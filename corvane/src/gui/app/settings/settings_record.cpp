#include "gui/app/settings/settings_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "database/memory_queries.h"
#include "fmt/format.h"
#include "support/text.h"

namespace corvane {

namespace {

using Names = std::span<const std::string_view>;

// An enumerated setting held as its index into `names`; any other stored text
// reads as index 0.
struct EnumField {
  std::uint8_t& value;
  Names names;
};

// A window dimension: written never below the window's minimum.
struct SizeField {
  float& value;
  float minimum;
};

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every key of the record in its stored order, handed to the visitor with the
// field it feeds. Reading and writing walk the same list, so the two cannot
// drift apart.
template <class Visitor>
void visit_record(SettingsRecord& r, Visitor& v) {
  v("selected_radio", EnumField{r.selected_radio, kRadioModelNames});
  v("selected_theme", EnumField{r.selected_theme, kThemeNames});
  v("performance_profile", EnumField{r.performance_profile, kPerformanceProfileNames});
  v("active_language", r.active_language);
  v("port_name", r.port_name);
  v("baud_rate", r.baud_rate);
  v("audio_input_device", r.audio_input_device);
  v("audio_output_device", r.audio_output_device);
  v("audio_monitor_device", r.audio_monitor_device);
  v("audio_mic_device", r.audio_mic_device);
  v("rx_audio_monitor", r.rx_audio_monitor);
  v("frequency", r.frequency);
  v("mode", r.mode);
  v("filter", r.filter);
  v("is_data_mode", r.is_data_mode);
  v("vfo_step", r.vfo_step);
  v("af_gain", r.af_gain);
  v("rf_gain", r.rf_gain);
  v("squelch", r.squelch);
  v("mic_gain", r.mic_gain);
  v("rf_power", r.rf_power);
  v("comp_level", r.comp_level);
  v("monitor_level", r.monitor_level);
  v("preamp", r.preamp);
  v("attenuator", r.attenuator);
  v("agc", r.agc);
  v("tuner", r.tuner);
  v("noise_blanker", r.noise_blanker);
  v("noise_reduction", r.noise_reduction);
  v("noise_blanker_level", r.noise_blanker_level);
  v("noise_reduction_level", r.noise_reduction_level);
  v("scope_show_window", r.scope_show_window);
  v("scope_enabled", r.scope_enabled);
  v("scope_span", r.scope_span);
  v("scope_waterfall_offset", r.scope_waterfall_offset);
  v("scope_waterfall_gain", r.scope_waterfall_gain);
  v("scope_waterfall_palette", r.scope_waterfall_palette);
  v("scope_waterfall_width", r.scope_waterfall_width);
  v("scope_waterfall_height", r.scope_waterfall_height);
  v("show_vfo_window", r.show_vfo_window);
  v("show_mid_window", r.show_mid_window);
  v("show_right_window", r.show_right_window);
  v("show_keyer_window", r.show_keyer_window);
  v("show_clock_window", r.show_clock_window);
  v("show_menu_window", r.show_menu_window);
  v("show_mem_manager", r.show_mem_manager);
  v("show_config_window", r.show_config_window);
  v("show_info_window", r.show_info_window);
  v("show_csv_manager", r.show_csv_manager);
  v("show_gains_window", r.show_gains_window);
  for (const WindowSpec& w : window_specs()) {
    v(fmt::format("{}_window_width", w.prefix), SizeField{r.*w.width, w.min_width});
    v(fmt::format("{}_window_height", w.prefix), SizeField{r.*w.height, w.min_height});
  }
  for (const WindowSpec& w : window_specs()) {
    v(fmt::format("{}_window_x", w.prefix), r.*w.x);
    v(fmt::format("{}_window_y", w.prefix), r.*w.y);
  }
  v("tx_lock", r.tx_lock);
  v("usb_rx_level", r.usb_rx_level);
  v("usb_tx_level", r.usb_tx_level);
  v("active_vfo", r.active_vfo);
  v("split_active", r.split_active);
  v("frequency_a", r.frequency_a);
  v("frequency_b", r.frequency_b);
  v("mode_a", r.mode_a);
  v("mode_b", r.mode_b);
  v("filter_a", r.filter_a);
  v("filter_b", r.filter_b);
  v("is_data_mode_a", r.is_data_mode_a);
  v("is_data_mode_b", r.is_data_mode_b);
  v("connection_mode", EnumField{r.connection_mode, kConnectionModeNames});
  v("network_server_port", r.network_server_port);
  v("network_client_ip", r.network_client_ip);
  for (std::size_t i = 0; i < kKeyerSlotCount; ++i) {
    KeyerSlotRecord& slot = r.keyer_slots[i];
    v(fmt::format("keyer_label_{}", i), slot.label);
    v(fmt::format("keyer_duration_{}", i), slot.duration);
    v(fmt::format("keyer_interval_{}", i), slot.interval);
    v(fmt::format("keyer_datamode_{}", i), slot.datamode);
    v(fmt::format("keyer_mp3path_{}", i), slot.mp3path);
  }
  v("keyer_chosen_device", r.keyer_chosen_device);
  v("proxy_port_name", r.proxy_port_name);
}

// Replaces a field with the stored value when the key is present and its text
// is good; a bad text leaves the default in place.
struct Reader {
  const SettingsMap& map;

  const std::string* find(std::string_view key) const {
    auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &it->second;
  }

  template <class U>
  requires std::is_unsigned_v<U>
  void operator()(std::string_view key, U& field) {
    if (const std::string* t = find(key)) {
      if (auto v = parse_unsigned<U>(*t)) field = *v;
    }
  }
  void operator()(std::string_view key, bool& field) {
    if (const std::string* t = find(key)) field = parse_bool_setting(*t);
  }
  void operator()(std::string_view key, float& field) {
    if (const std::string* t = find(key)) {
      if (auto v = parse_f32_setting(*t)) field = *v;
    }
  }
  void operator()(std::string_view key, SizeField field) { (*this)(key, field.value); }
  void operator()(std::string_view key, std::string& field) {
    if (const std::string* t = find(key)) field = *t;
  }
  void operator()(std::string_view key, RadioMode& field) {
    if (const std::string* t = find(key)) field = parse_stored_mode(*t).value_or(RadioMode::Usb);
  }
  void operator()(std::string_view key, EnumField field) {
    const std::string* t = find(key);
    if (t == nullptr) return;
    field.value = 0;
    for (std::size_t i = 0; i < field.names.size(); ++i) {
      if (field.names[i] == *t) field.value = static_cast<std::uint8_t>(i);
    }
  }
};

struct Writer {
  std::vector<SettingPair>& out;

  void put(std::string_view key, std::string value) {
    out.emplace_back(std::string(key), std::move(value));
  }
  template <class U>
  requires std::is_unsigned_v<U>
  void operator()(std::string_view key, U& field) { put(key, std::to_string(field)); }
  void operator()(std::string_view key, bool& field) { put(key, bool_setting_text(field)); }
  void operator()(std::string_view key, float& field) { put(key, f32_setting_text(field)); }
  void operator()(std::string_view key, SizeField field) {
    float v = field.value;
    if (std::isnan(v) || v < field.minimum) v = field.minimum;
    put(key, f32_setting_text(v));
  }
  void operator()(std::string_view key, std::string& field) { put(key, field); }
  void operator()(std::string_view key, RadioMode& field) {
    put(key, std::string(stored_mode_text(field)));
  }
  void operator()(std::string_view key, EnumField field) {
    std::size_t i = field.value;
    // Two profiles only: every non-zero value is the dynamic one.
    if (field.names.data() == kPerformanceProfileNames.data() && i > 1) i = 1;
    if (i >= field.names.size()) i = 0;
    put(key, std::string(field.names[i]));
  }
};

}  // namespace

std::array<KeyerSlotRecord, kKeyerSlotCount> SettingsRecord::default_keyer_slots() {
  std::array<KeyerSlotRecord, kKeyerSlotCount> slots;
  for (std::size_t i = 0; i < kKeyerSlotCount; ++i) {
    slots[i].label = fmt::format("Slot Mémoire #{}", i + 1);
  }
  return slots;
}

const std::array<WindowSpec, 11>& window_specs() {
  using R = SettingsRecord;
  static const std::array<WindowSpec, 11> kSpecs = {{
      {"vfo", 280, 420, 10, 80, 460, 548, &R::vfo_window_width, &R::vfo_window_height,
       &R::vfo_window_x, &R::vfo_window_y},
      {"mid", 280, 420, 480, 80, 280, 545, &R::mid_window_width, &R::mid_window_height,
       &R::mid_window_x, &R::mid_window_y},
      {"right", 280, 420, 770, 80, 316, 488, &R::right_window_width, &R::right_window_height,
       &R::right_window_x, &R::right_window_y},
      {"scope", 600, 360, 480, 300, 604, 390, &R::scope_window_width, &R::scope_window_height,
       &R::scope_window_x, &R::scope_window_y},
      {"keyer", 550, 420, 300, 200, 717, 412, &R::keyer_window_width, &R::keyer_window_height,
       &R::keyer_window_x, &R::keyer_window_y},
      {"clock", 220, 120, 1005, 550, 267, 140, &R::clock_window_width, &R::clock_window_height,
       &R::clock_window_x, &R::clock_window_y},
      {"menu", 260, 450, 200, 80, 240, 554, &R::menu_window_width, &R::menu_window_height,
       &R::menu_window_x, &R::menu_window_y},
      {"mem", 650, 500, 300, 180, 650, 500, &R::mem_window_width, &R::mem_window_height,
       &R::mem_window_x, &R::mem_window_y},
      {"config", 380, 480, 300, 50, 380, 480, &R::config_window_width, &R::config_window_height,
       &R::config_window_x, &R::config_window_y},
      {"wiki", 540, 420, 300, 200, 540, 420, &R::wiki_window_width, &R::wiki_window_height,
       &R::wiki_window_x, &R::wiki_window_y},
      {"csv", 420, 360, 300, 200, 420, 360, &R::csv_window_width, &R::csv_window_height,
       &R::csv_window_x, &R::csv_window_y},
  }};
  return kSpecs;
}

std::string default_port_name(const std::vector<std::string>& serial_ports) {
  return serial_ports.empty() ? std::string("COM3") : serial_ports.front();
}

std::string bool_setting_text(bool value) { return value ? "1" : "0"; }

std::string f32_setting_text(float value) { return format_f32(value); }

bool parse_bool_setting(std::string_view text) { return text == "1"; }

std::optional<float> parse_f32_setting(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const float sign = negative ? -1.0f : 1.0f;
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) {
    return sign * std::numeric_limits<float>::infinity();
  }
  if (ascii_iequals(body, "nan")) return std::numeric_limits<float>::quiet_NaN();

  // digits [. digits] or . digits, then an optional exponent.
  std::size_t i = 0, n = body.size(), digits = 0;
  while (i < n && is_digit(body[i])) ++i, ++digits;
  if (i < n && body[i] == '.') {
    ++i;
    while (i < n && is_digit(body[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  bool negative_exponent = false;
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < n && (body[i] == '+' || body[i] == '-')) negative_exponent = body[i++] == '-';
    std::size_t exponent_digits = 0;
    while (i < n && is_digit(body[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  float v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec == std::errc::result_out_of_range) {
    v = negative_exponent ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (ec != std::errc() || p != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * v;
}

SettingsRecord read_settings_record(const SettingsMap& map, const SettingsContext& context) {
  SettingsRecord r;
  r.port_name = context.default_port_name;
  r.active_language = context.default_language;
  Reader reader{map};

  // Keys whose values are the defaults of others: the model fixes the baud rate's
  // default, the current-VFO keys those of the A and B sets.
  auto radio = map.find("selected_radio");
  if (radio != map.end() && radio->second == "IC-7100") r.baud_rate = 19200;
  reader("frequency", r.frequency);
  reader("mode", r.mode);
  reader("filter", r.filter);
  reader("is_data_mode", r.is_data_mode);
  r.frequency_a = r.frequency_b = r.frequency;
  r.mode_a = r.mode_b = r.mode;
  r.filter_a = r.filter_b = r.filter;
  r.is_data_mode_a = r.is_data_mode_b = r.is_data_mode;

  visit_record(r, reader);

  // The current VFO is the active one's set.
  bool b = r.active_vfo != 0;
  r.frequency = b ? r.frequency_b : r.frequency_a;
  r.mode = b ? r.mode_b : r.mode_a;
  r.filter = b ? r.filter_b : r.filter_a;
  r.is_data_mode = b ? r.is_data_mode_b : r.is_data_mode_a;

  // A scope stream whose window is hidden starts off.
  r.scope_enabled = r.scope_enabled && r.scope_show_window;
  r.scope_waterfall_width =
      std::clamp(r.scope_waterfall_width, kWaterfallMinDimension, kWaterfallMaxDimension);
  r.scope_waterfall_height =
      std::clamp(r.scope_waterfall_height, kWaterfallMinDimension, kWaterfallMaxDimension);
  return r;
}

std::vector<SettingPair> settings_record_pairs(const SettingsRecord& record) {
  std::vector<SettingPair> out;
  out.reserve(kSettingsPairCount);
  SettingsRecord copy = record;
  Writer writer{out};
  visit_record(copy, writer);
  return out;
}

bool correct_window_minima(SettingsRecord& record) {
  bool changed = false;
  for (const WindowSpec& w : window_specs()) {
    float& width = record.*w.width;
    float& height = record.*w.height;
    // A NaN compares false: it is not below its minimum.
    if (width < w.min_width || height < w.min_height) {
      width = w.min_width;
      height = w.min_height;
      changed = true;
    }
  }
  return changed;
}

std::vector<SettingPair> window_size_pairs(const SettingsRecord& record) {
  std::vector<SettingPair> out;
  for (const WindowSpec& w : window_specs()) {
    out.emplace_back(fmt::format("{}_window_width", w.prefix), f32_setting_text(record.*w.width));
    out.emplace_back(fmt::format("{}_window_height", w.prefix), f32_setting_text(record.*w.height));
  }
  return out;
}

}  // namespace corvane
