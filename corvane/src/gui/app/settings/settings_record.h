// The settings record: the whole persistent configuration of the program and the
// last radio state, as plain fields named by their settings keys. It is read
// from the settings map of memories.db (bad or missing texts take defaults) and
// written back as (key, value) pairs in a fixed order.
//
// Every setting is declared once, in the lists below: the field (whose name is
// the key), its type, its default and its rule (how a stored text is read and
// how the value is written). The record's fields, the stored order, reading,
// writing, the CSV import and the tests all come from these lists; adding a
// setting is one line here (at the end of CORVANE_SETTINGS_LAST to keep the
// stored order of the existing keys) plus the code that uses it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "comm/radio_messages.h"
#include "database/settings_table.h"

namespace corvane {

// Enumerated settings are held as their index, as the application object holds
// them; the name tables below give their stored texts.
inline constexpr const std::array<std::string_view, kModelCount>& kRadioModelNames = kModelNames;
inline constexpr std::array<std::string_view, 4> kThemeNames = {"Dark", "MediumDark", "Colorful",
                                                                "Light"};
inline constexpr std::array<std::string_view, 2> kPerformanceProfileNames = {"Standard", "Dynamic"};
inline constexpr std::array<std::string_view, 3> kConnectionModeNames = {"Local", "Server",
                                                                         "Client"};

inline constexpr std::size_t kKeyerSlotCount = 20;

// Bounds applied on reading scope_waterfall_width and scope_waterfall_height: the
// waterfall needs at least one point and one row, and the image must stay small
// enough to allocate.
inline constexpr std::uint64_t kWaterfallMinDimension = 1;
inline constexpr std::uint64_t kWaterfallMaxDimension = 4096;

// ----- Rules: how one stored text is read and how the value is written -----

// By the field's type: unsigned numbers in decimal (a bad or out-of-range text
// keeps the default); flags "1" and "0" (any text but "1" reads as off); floats
// in their shortest exact form (f32_setting_text); texts as they are; radio
// modes by their stored names (an unknown name reads as USB).
struct PlainRule {};

// An index into `names`, stored as the name. A stored text that is none of the
// names reads as index 0. An index past the names is written as the first name,
// or as the last one when `past_end_is_last` (any non-zero profile is Dynamic).
struct NamesRule {
  std::span<const std::string_view> names;
  bool past_end_is_last = false;
};

// An unsigned number held within min..max on reading.
struct ClampRule {
  std::uint64_t min, max;
};

// A window dimension: written never below the window's minimum (a NaN writes
// the minimum). On reading, an infinite value or one past
// kWindowCoordinateLimit is refused and the default kept.
struct SizeRule {
  float minimum;
};

// Window coordinates the window system can take (X11 keeps them in 16 bits).
inline constexpr float kWindowCoordinateLimit = 32767.0f;

// A window's outer position: a stored text that is no finite number, or one
// farther than kWindowCoordinateLimit from the origin, is refused and the
// default kept, so that no later placement has to follow it.
struct PositionRule {};

inline constexpr PlainRule kPlain{};

// ----- The declaration, in the stored order -----
// X(field, type, default, rule). Dependent defaults and rules that join two
// keys are listed in read_settings_record (below) and nowhere else.

// The first keys are held in three places while the program runs: the display
// language by the translations, the spectrum's keys by the scope record, the
// rest by the application's own settings (AppSettings). Each list below is one
// of those parts; CORVANE_SETTINGS_FIRST puts them back in the stored order.
#define CORVANE_SETTINGS_FIRST(X) \
  CORVANE_SETTINGS_HEAD(X)        \
  CORVANE_SETTINGS_LANGUAGE(X)    \
  CORVANE_SETTINGS_RIG(X)         \
  CORVANE_SETTINGS_SCOPE(X)       \
  CORVANE_SETTINGS_SHOWN(X)

#define CORVANE_SETTINGS_HEAD(X)                                  \
  X(selected_radio, std::uint8_t, 0, NamesRule{kRadioModelNames}) \
  X(selected_theme, std::uint8_t, 0, NamesRule{kThemeNames})      \
  X(performance_profile, std::uint8_t, 0, (NamesRule{kPerformanceProfileNames, true}))

#define CORVANE_SETTINGS_LANGUAGE(X) X(active_language, std::string, "fr", kPlain)

#define CORVANE_SETTINGS_RIG(X)                                       \
  X(port_name, std::string, "COM3", kPlain)                           \
  X(baud_rate, std::uint32_t, 115200, kPlain)                         \
  X(audio_input_device, std::string, "", kPlain)                      \
  X(audio_output_device, std::string, "", kPlain)                     \
  X(audio_monitor_device, std::string, "", kPlain)                    \
  X(audio_mic_device, std::string, "", kPlain)                        \
  X(rx_audio_monitor, bool, false, kPlain)                            \
  X(frequency, std::uint64_t, 14074000, kPlain) /* current VFO, Hz */ \
  X(mode, RadioMode, RadioMode::Usb, kPlain)                          \
  X(filter, std::uint8_t, 1, kPlain)                                  \
  X(is_data_mode, bool, false, kPlain)                                \
  X(vfo_step, std::uint64_t, 10, kPlain)                              \
  X(af_gain, std::uint8_t, 60, kPlain)                                \
  X(rf_gain, std::uint8_t, 255, kPlain)                               \
  X(squelch, std::uint8_t, 0, kPlain)                                 \
  X(mic_gain, std::uint8_t, 128, kPlain)                              \
  X(rf_power, std::uint8_t, 255, kPlain)                              \
  X(comp_level, std::uint8_t, 128, kPlain)                            \
  X(monitor_level, std::uint8_t, 128, kPlain)                         \
  X(preamp, std::uint8_t, 0, kPlain) /* 0 off, 1 AMP1, 2 AMP2 */      \
  X(attenuator, bool, false, kPlain)                                  \
  X(agc, std::uint8_t, 2, kPlain) /* 1 fast, 2 mid, 3 slow */         \
  X(tuner, bool, false, kPlain)                                       \
  X(noise_blanker, bool, false, kPlain)                               \
  X(noise_reduction, bool, false, kPlain)                             \
  X(noise_blanker_level, std::uint8_t, 128, kPlain)                   \
  X(noise_reduction_level, std::uint8_t, 128, kPlain)

#define CORVANE_SETTINGS_SCOPE(X)                                \
  X(scope_show_window, bool, false, kPlain)                      \
  X(scope_enabled, bool, false, kPlain)                          \
  X(scope_span, std::uint32_t, 50000, kPlain)                    \
  X(scope_waterfall_offset, float, 25.0f, kPlain)                \
  X(scope_waterfall_gain, float, 1.0f, kPlain)                   \
  X(scope_waterfall_palette, std::uint8_t, 0, kPlain)            \
  X(scope_waterfall_width, std::uint64_t, 475,                   \
    (ClampRule{kWaterfallMinDimension, kWaterfallMaxDimension})) \
  X(scope_waterfall_height, std::uint64_t, 100,                  \
    (ClampRule{kWaterfallMinDimension, kWaterfallMaxDimension}))

#define CORVANE_SETTINGS_SHOWN(X)            \
  X(show_vfo_window, bool, true, kPlain)     \
  X(show_mid_window, bool, true, kPlain)     \
  X(show_right_window, bool, true, kPlain)   \
  X(show_keyer_window, bool, false, kPlain)  \
  X(show_clock_window, bool, false, kPlain)  \
  X(show_menu_window, bool, false, kPlain)   \
  X(show_mem_manager, bool, false, kPlain)   \
  X(show_config_window, bool, false, kPlain) \
  X(show_info_window, bool, false, kPlain)   \
  X(show_csv_manager, bool, false, kPlain)   \
  X(show_gains_window, bool, false, kPlain)

// The floating windows with a saved geometry, in the stored order:
// W(prefix, width, height, x, y, min_width, min_height). Each gives the fields
// and keys <prefix>_window_width, _height (inner size; SizeRule with the
// minimum), _x and _y (outer position; PositionRule). All sizes are stored first, then
// all positions. The minimum is the floor of the stored size, and for most
// windows also their viewport's minimum (the window table takes it from here;
// see window_table.cpp for the four dialogs whose viewport minimum differs).
// First-start positions: on a 1280 x 720 screen the VFO,
// reception and bands windows (shown at first start, at their minimum sizes)
// sit side by side under the main bar, and every other window opens on the
// screen; the tool windows open right of the main menu, each one lower and
// further right than the one before so that every title bar shows.
#define CORVANE_SETTINGS_WINDOWS(W)       \
  W(vfo, 280, 420, 10, 80, 460, 548)      \
  W(mid, 280, 420, 480, 80, 280, 545)     \
  W(right, 280, 420, 770, 80, 316, 488)   \
  W(scope, 600, 360, 480, 300, 604, 390)  \
  W(keyer, 550, 420, 520, 115, 717, 412)  \
  W(clock, 220, 120, 1005, 550, 267, 140) \
  W(menu, 260, 450, 200, 80, 240, 554)    \
  W(mem, 650, 500, 490, 85, 650, 500)     \
  W(config, 380, 480, 460, 55, 380, 480)  \
  W(wiki, 540, 420, 550, 145, 540, 420)   \
  W(csv, 420, 360, 580, 175, 420, 360)

#define CORVANE_SETTINGS_RADIO(X)                                             \
  X(tx_lock, bool, false, kPlain)                                             \
  X(usb_rx_level, std::uint8_t, 128, kPlain)                                  \
  X(usb_tx_level, std::uint8_t, 128, kPlain)                                  \
  X(active_vfo, std::uint8_t, 0, kPlain) /* 0 VFO A, any other value VFO B */ \
  X(split_active, bool, false, kPlain)                                        \
  X(frequency_a, std::uint64_t, 14074000, kPlain)                             \
  X(frequency_b, std::uint64_t, 14074000, kPlain)                             \
  X(mode_a, RadioMode, RadioMode::Usb, kPlain)                                \
  X(mode_b, RadioMode, RadioMode::Usb, kPlain)                                \
  X(filter_a, std::uint8_t, 1, kPlain)                                        \
  X(filter_b, std::uint8_t, 1, kPlain)                                        \
  X(is_data_mode_a, bool, false, kPlain)                                      \
  X(is_data_mode_b, bool, false, kPlain)                                      \
  X(connection_mode, std::uint8_t, 0, NamesRule{kConnectionModeNames})        \
  X(network_server_port, std::uint16_t, 50005, kPlain)                        \
  X(network_client_ip, std::string, "127.0.0.1", kPlain)

// One keyer memory, stored for each slot i as keyer_<field>_<i>:
// X(field, type, default, rule). The labels' defaults are per slot
// ("Slot Mémoire #1" ...), see default_keyer_slots.
#define CORVANE_SETTINGS_KEYER_SLOT(X)                            \
  X(label, std::string, "", kPlain)                               \
  X(duration, float, 5.0f, kPlain)  /* transmit time, seconds */  \
  X(interval, float, 10.0f, kPlain) /* listening time, seconds */ \
  X(datamode, bool, true, kPlain)                                 \
  X(mp3path, std::string, "", kPlain)

// After the keyer slots: the keyer's device (held by the keyer record), then
// the rest. New settings go at the end of CORVANE_SETTINGS_LAST.
#define CORVANE_SETTINGS_KEYER_DEVICE(X) \
  X(keyer_chosen_device, std::string, "Sélection automatique", kPlain)
#define CORVANE_SETTINGS_LAST(X) X(proxy_port_name, std::string, "", kPlain)

#define CORVANE_SETTING_FIELD(field, type, value, rule) type field = value;
#define CORVANE_SETTING_WINDOW_FIELDS(prefix, width, height, x, y, min_width, min_height) \
  float prefix##_window_width = width, prefix##_window_height = height;                   \
  float prefix##_window_x = x, prefix##_window_y = y;

struct KeyerSlotRecord {
  CORVANE_SETTINGS_KEYER_SLOT(CORVANE_SETTING_FIELD)

  friend bool operator==(const KeyerSlotRecord&, const KeyerSlotRecord&) = default;
};

// The settings the application object holds as they are: every setting but the
// display language, the spectrum's and the keyer's, which their own records
// hold while the program runs (so each value has one home there).
struct AppSettings {
  CORVANE_SETTINGS_HEAD(CORVANE_SETTING_FIELD)
  CORVANE_SETTINGS_RIG(CORVANE_SETTING_FIELD)
  CORVANE_SETTINGS_SHOWN(CORVANE_SETTING_FIELD)
  CORVANE_SETTINGS_WINDOWS(CORVANE_SETTING_WINDOW_FIELDS)
  CORVANE_SETTINGS_RADIO(CORVANE_SETTING_FIELD)
  CORVANE_SETTINGS_LAST(CORVANE_SETTING_FIELD)

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Every stored setting: what is read from the table and written back.
struct SettingsRecord : AppSettings {
  CORVANE_SETTINGS_LANGUAGE(CORVANE_SETTING_FIELD)
  CORVANE_SETTINGS_SCOPE(CORVANE_SETTING_FIELD)
  std::array<KeyerSlotRecord, kKeyerSlotCount> keyer_slots = default_keyer_slots();
  CORVANE_SETTINGS_KEYER_DEVICE(CORVANE_SETTING_FIELD)

  static std::array<KeyerSlotRecord, kKeyerSlotCount> default_keyer_slots();

  friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

#undef CORVANE_SETTING_FIELD
#undef CORVANE_SETTING_WINDOW_FIELDS

// One floating window with a saved geometry: its key prefix, default geometry and
// minimum size, and the record fields that hold it.
struct SavedGeometry {
  std::string_view prefix;  // "vfo" gives vfo_window_width ... vfo_window_y
  float default_width, default_height, default_x, default_y;
  float min_width, min_height;
  float AppSettings::*width;
  float AppSettings::*height;
  float AppSettings::*x;
  float AppSettings::*y;
};

#define CORVANE_SETTING_COUNT_ONE(...) +1
inline constexpr std::size_t kSavedGeometryCount =
    0 CORVANE_SETTINGS_WINDOWS(CORVANE_SETTING_COUNT_ONE);
inline constexpr std::size_t kSettingsPairCount =
    (0 CORVANE_SETTINGS_FIRST(CORVANE_SETTING_COUNT_ONE)) + 4 * kSavedGeometryCount +
    (0 CORVANE_SETTINGS_RADIO(CORVANE_SETTING_COUNT_ONE)) +
    kKeyerSlotCount * (0 CORVANE_SETTINGS_KEYER_SLOT(CORVANE_SETTING_COUNT_ONE)) +
    (0 CORVANE_SETTINGS_KEYER_DEVICE(CORVANE_SETTING_COUNT_ONE)) +
    (0 CORVANE_SETTINGS_LAST(CORVANE_SETTING_COUNT_ONE));
#undef CORVANE_SETTING_COUNT_ONE

// The windows in the stored order: vfo, mid, right, scope, keyer, clock, menu,
// mem, config, wiki, csv.
#define CORVANE_SAVED_GEOMETRY(prefix, width, height, x, y, min_width, min_height) \
  SavedGeometry{#prefix,                                                           \
                width,                                                             \
                height,                                                            \
                x,                                                                 \
                y,                                                                 \
                min_width,                                                         \
                min_height,                                                        \
                &AppSettings::prefix##_window_width,                               \
                &AppSettings::prefix##_window_height,                              \
                &AppSettings::prefix##_window_x,                                   \
                &AppSettings::prefix##_window_y},
inline constexpr std::array<SavedGeometry, kSavedGeometryCount> kSavedGeometries = {
    {CORVANE_SETTINGS_WINDOWS(CORVANE_SAVED_GEOMETRY)}};
#undef CORVANE_SAVED_GEOMETRY

inline const std::array<SavedGeometry, kSavedGeometryCount>& saved_geometries() {
  return kSavedGeometries;
}

// The saved geometry of the window whose keys start with `prefix` ("vfo");
// not a constant expression when there is none.
constexpr const SavedGeometry& saved_geometry(std::string_view prefix) {
  for (const SavedGeometry& g : kSavedGeometries) {
    if (g.prefix == prefix) return g;
  }
  throw "no saved geometry with this prefix";
}

// Hands every setting to `visit(key, field, rule)` in the stored order, with
// the record's field it feeds (a reference into `record`). Reading, writing
// and the tests walk this one list, so they cannot drift apart.
template <class Record, class Visitor>
requires std::is_same_v<std::remove_const_t<Record>, SettingsRecord>
void visit_settings(Record& record, Visitor&& visit) {
#define CORVANE_SETTING_VISIT(field, type, value, rule) \
  visit(std::string_view(#field), record.field, rule);
#define CORVANE_SETTING_VISIT_SLOT(field, type, value, rule) \
  visit("keyer_" #field "_" + n, slot.field, rule);
  CORVANE_SETTINGS_FIRST(CORVANE_SETTING_VISIT)
  for (const SavedGeometry& w : saved_geometries()) {
    visit(std::string(w.prefix) + "_window_width", record.*w.width, SizeRule{w.min_width});
    visit(std::string(w.prefix) + "_window_height", record.*w.height, SizeRule{w.min_height});
  }
  for (const SavedGeometry& w : saved_geometries()) {
    visit(std::string(w.prefix) + "_window_x", record.*w.x, PositionRule{});
    visit(std::string(w.prefix) + "_window_y", record.*w.y, PositionRule{});
  }
  CORVANE_SETTINGS_RADIO(CORVANE_SETTING_VISIT)
  for (std::size_t i = 0; i < kKeyerSlotCount; ++i) {
    auto& slot = record.keyer_slots[i];
    const std::string n = std::to_string(i);
    CORVANE_SETTINGS_KEYER_SLOT(CORVANE_SETTING_VISIT_SLOT)
  }
  CORVANE_SETTINGS_KEYER_DEVICE(CORVANE_SETTING_VISIT)
  CORVANE_SETTINGS_LAST(CORVANE_SETTING_VISIT)
#undef CORVANE_SETTING_VISIT
#undef CORVANE_SETTING_VISIT_SLOT
}

// What the defaults of a few keys depend on at start-up.
struct SettingsContext {
  std::string default_port_name = "COM3";  // first enumerated serial port, else "COM3"
  std::string default_language = "fr";     // active language of languages.json
};

// The first port name of the enumeration, or "COM3" when there is none.
std::string default_port_name(const std::vector<std::string>& serial_ports);

// Reads the record from the settings map; a missing key or a bad text takes the
// key's default, silently. Beyond each key's rule:
// - port_name and active_language default to the context's (active_language is
//   the stored text whenever the key exists, even empty);
// - baud_rate defaults to the stored model's usual rate (19200 for the IC-7100);
// - the A and B sets of the VFOs default to the stored current-VFO keys
//   (frequency, mode, filter, is_data_mode), and the current-VFO fields are then
//   those of the active VFO;
// - scope_enabled holds only with scope_show_window (a stream whose window is
//   hidden starts off).
SettingsRecord read_settings_record(const SettingsMap& map, const SettingsContext& context = {});

// Reads into `record` only the listed keys that `map` holds, each by its rule
// (the joined rules of read_settings_record are not applied); every other field
// is left as it is.
void read_listed_settings(const SettingsMap& map, std::span<const std::string_view> keys,
                          SettingsRecord& record);

// The kSettingsPairCount pairs in their stored order. Sizes are written as the larger of the
// field and the window's minimum (a NaN size writes the minimum).
std::vector<SettingPair> settings_record_pairs(const SettingsRecord& record);

// Raises every window that is below its minimum width or height to its minimum
// pair; true when at least one window changed.
bool correct_window_minima(SettingsRecord& record);

// The size pairs of every window (vfo_window_width, vfo_window_height, ... csv_window_height).
std::vector<SettingPair> window_size_pairs(const SettingsRecord& record);

// Text forms of the value kinds, as stored.
std::string bool_setting_text(bool value);
std::string f32_setting_text(float value);
// Value readers: none for a bad text.
bool parse_bool_setting(std::string_view text);  // true only for "1"
std::optional<float> parse_f32_setting(std::string_view text);

}  // namespace corvane
