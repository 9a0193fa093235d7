/*
 * Turns the stored key and text pairs into a typed SettingsRecord and back again. visit_settings
 * walks the declared list and hands each key, field and rule to a visitor: Reader looks the key up
 * in the map and parses its text, Writer appends the formatted field to a vector. Overload
 * resolution on the field's type and the rule's type picks the conversion, so a new kind of
 * setting needs an overload in both. Reading goes in two passes, because some stored values serve
 * as the defaults of other keys. The two window functions at the end work on the sizes alone.
 */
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

// Folds only A to Z by hand, so the result does not depend on the locale.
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
  void operator()(std::string_view key, U& field, PlainRule) {
    // bool satisfies is_unsigned_v too, but the non-template overload below is preferred for it,
    // so flags never reach this number parser.
    if (const std::string* t = find(key)) {
      if (auto v = parse_unsigned<U>(*t)) field = *v;
    }
  }
  void operator()(std::string_view key, bool& field, PlainRule) {
    // A present key always overwrites the field: "true" turns off even a flag whose default is on.
    if (const std::string* t = find(key)) field = parse_bool_setting(*t);
  }
  void operator()(std::string_view key, float& field, PlainRule) {
    if (const std::string* t = find(key)) {
      if (auto v = parse_f32_setting(*t)) field = *v;
    }
  }
  void operator()(std::string_view key, std::string& field, PlainRule) {
    // An empty stored text counts as a value and replaces the default.
    if (const std::string* t = find(key)) field = *t;
  }
  void operator()(std::string_view key, RadioMode& field, PlainRule) {
    // An unknown text gives USB, not the value already in the field: a bad mode_a does not fall
    // back to the mode copied from the current VFO.
    if (const std::string* t = find(key)) field = parse_stored_mode(*t).value_or(RadioMode::Usb);
  }
  void operator()(std::string_view key, float& field, SizeRule) {
    if (const std::string* t = find(key)) {
      // NaN is kept: it is not below the minimum, and is written as it.
      auto v = parse_f32_setting(*t);
      // The comparison is negated so that NaN passes. "40000" is refused, while "-5" is kept here
      // and raised to the minimum when written.
      if (v && !std::isinf(*v) && !(std::fabs(*v) > kWindowCoordinateLimit)) field = *v;
    }
  }
  void operator()(std::string_view key, float& field, PositionRule) {
    if (const std::string* t = find(key)) {
      auto v = parse_f32_setting(*t);
      // Here the comparison is direct and isfinite comes first, so NaN is refused, unlike for
      // sizes. Exactly 32767 is still accepted.
      if (v && std::isfinite(*v) && std::fabs(*v) <= kWindowCoordinateLimit) field = *v;
    }
  }
  void operator()(std::string_view key, std::uint64_t& field, ClampRule rule) {
    (*this)(key, field, kPlain);
    // Runs even when the key is missing or bad. A stored "0" becomes 1, "9000" becomes 4096, and
    // "abc" leaves the field's earlier value, clamped.
    field = std::clamp(field, rule.min, rule.max);
  }
  void operator()(std::string_view key, std::uint8_t& field, NamesRule rule) {
    const std::string* t = find(key);
    if (t == nullptr) return;
    // Once the key exists the earlier value is dropped, so an unknown name gives index 0, not the
    // default.
    field = 0;
    for (std::size_t i = 0; i < rule.names.size(); ++i) {
      if (rule.names[i] == *t) field = static_cast<std::uint8_t>(i);
    }
  }
};

// Takes fields by const reference, since it visits a const record; pairs are appended in visiting
// order.
struct Writer {
  std::vector<SettingPair>& out;

  void put(std::string_view key, std::string value) {
    out.emplace_back(std::string(key), std::move(value));
  }
  template <class U>
  requires std::is_unsigned_v<U>
  void operator()(std::string_view key, const U& field, PlainRule) {
    put(key, std::to_string(field));
  }
  void operator()(std::string_view key, const bool& field, PlainRule) {
    put(key, bool_setting_text(field));
  }
  void operator()(std::string_view key, const float& field, PlainRule) {
    put(key, f32_setting_text(field));
  }
  void operator()(std::string_view key, const std::string& field, PlainRule) { put(key, field); }
  void operator()(std::string_view key, const RadioMode& field, PlainRule) {
    put(key, std::string(stored_mode_text(field)));
  }
  void operator()(std::string_view key, const float& field, PositionRule) {
    put(key, f32_setting_text(field));
  }
  void operator()(std::string_view key, const float& field, SizeRule rule) {
    float v = field;
    if (std::isnan(v) || v < rule.minimum) v = rule.minimum;
    put(key, f32_setting_text(v));
  }
  // Written as it stands: the bounds are applied on reading.
  void operator()(std::string_view key, const std::uint64_t& field, ClampRule) {
    (*this)(key, field, kPlain);
  }
  void operator()(std::string_view key, const std::uint8_t& field, NamesRule rule) {
    std::size_t i = field;
    // With a profile index of 5 the last name, "Dynamic", is written; a theme index of 9 gives the
    // first, "Dark". The names must not be empty.
    if (i >= rule.names.size()) i = rule.past_end_is_last ? rule.names.size() - 1 : 0;
    put(key, std::string(rule.names[i]));
  }
};

}  // namespace

std::array<KeyerSlotRecord, kKeyerSlotCount> SettingsRecord::default_keyer_slots() {
  std::array<KeyerSlotRecord, kKeyerSlotCount> slots;
  for (std::size_t i = 0; i < kKeyerSlotCount; ++i) {
    // Labels count from 1 but keys from 0: keyer_label_0 defaults to "Slot Mémoire #1".
    slots[i].label = fmt::format("Slot Mémoire #{}", i + 1);
  }
  return slots;
}

std::string default_port_name(const std::vector<std::string>& serial_ports) {
  return serial_ports.empty() ? std::string("COM3") : serial_ports.front();
}

std::string bool_setting_text(bool value) { return value ? "1" : "0"; }

std::string f32_setting_text(float value) { return format_f32(value); }

bool parse_bool_setting(std::string_view text) { return text == "1"; }

// Checks the whole grammar before converting, because from_chars takes no leading plus and would
// stop early at "1e" instead of refusing it. "+2.5e1" gives 25; "-", "." and "1e" give none.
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
  // from_chars leaves v unchanged when out of range, so the exponent's sign decides: "1e50"
  // becomes infinity and "1e-60" becomes zero.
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
  reader("selected_radio", r.selected_radio, NamesRule{kRadioModelNames});
  // Must follow the model's reading and precede the full pass, which replaces this rate only if a
  // good baud_rate is stored. NamesRule has already kept the index within the model names.
  r.baud_rate = radio_model(r.selected_radio).usual_baud_rate;
  reader("frequency", r.frequency, kPlain);
  reader("mode", r.mode, kPlain);
  reader("filter", r.filter, kPlain);
  reader("is_data_mode", r.is_data_mode, kPlain);
  // Seeds both VFO sets before the full pass. With frequency 7100000 and frequency_b 3600000
  // stored but no frequency_a, A ends at 7100000 and B at 3600000.
  r.frequency_a = r.frequency_b = r.frequency;
  r.mode_a = r.mode_b = r.mode;
  r.filter_a = r.filter_b = r.filter;
  r.is_data_mode_a = r.is_data_mode_b = r.is_data_mode;

  // Reads the keys above a second time, with the same result.
  visit_settings(r, reader);

  // The current VFO is the active one's set.
  bool b = r.active_vfo != 0;
  // Overwrites the current values just read, which therefore matter only as defaults for A and B.
  // In the example above, active_vfo 1 makes the current frequency 3600000.
  r.frequency = b ? r.frequency_b : r.frequency_a;
  r.mode = b ? r.mode_b : r.mode_a;
  r.filter = b ? r.filter_b : r.filter_a;
  r.is_data_mode = b ? r.is_data_mode_b : r.is_data_mode_a;

  // A scope stream whose window is hidden starts off.
  r.scope_enabled = r.scope_enabled && r.scope_show_window;
  return r;
}

void read_listed_settings(const SettingsMap& map, std::span<const std::string_view> keys,
                          SettingsRecord& record) {
  Reader reader{map};
  visit_settings(record, [&](std::string_view key, auto& field, auto rule) {
    // Keys are applied in the stored order, not the order of `keys`; a listed name that is no
    // setting is ignored.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) reader(key, field, rule);
  });
}

std::vector<SettingPair> settings_record_pairs(const SettingsRecord& record) {
  std::vector<SettingPair> out;
  out.reserve(kSettingsPairCount);
  Writer writer{out};
  visit_settings(record, writer);
  return out;
}

// One short side resets both: a vfo window of 900 x 420 becomes 460 x 548, losing its larger
// width. Default sizes can change too, as vfo starts at 280 x 420.
bool correct_window_minima(SettingsRecord& record) {
  bool changed = false;
  for (const SavedGeometry& w : saved_geometries()) {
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

// Writes the fields as they are, without the floor that Writer applies to sizes. The key names
// must match those built in visit_settings, or the sizes would not be found on reading.
std::vector<SettingPair> window_size_pairs(const SettingsRecord& record) {
  std::vector<SettingPair> out;
  for (const SavedGeometry& w : saved_geometries()) {
    out.emplace_back(fmt::format("{}_window_width", w.prefix), f32_setting_text(record.*w.width));
    out.emplace_back(fmt::format("{}_window_height", w.prefix), f32_setting_text(record.*w.height));
  }
  return out;
}

}  // namespace corvane
