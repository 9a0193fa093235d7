#include "gui/app/app_settings.h"

#include <array>
#include <filesystem>

#include "database/database.h"
#include "database/settings_table.h"
#include "fmt/format.h"
#include "gui/app/settings/settings_save.h"
#include "gui/app/window_rules.h"

namespace corvane {

namespace {

// The geometry fields of the eleven windows, in the stored order, as
// (record field, App field) pairs.
struct GeometryField {
  float SettingsRecord::*record;
  float App::*app;
};

#define CORVANE_GEOMETRY(name) \
  GeometryField { &SettingsRecord::name, &App::name }

constexpr std::array<GeometryField, 44> kGeometry = {
    CORVANE_GEOMETRY(vfo_window_width),    CORVANE_GEOMETRY(vfo_window_height),
    CORVANE_GEOMETRY(mid_window_width),    CORVANE_GEOMETRY(mid_window_height),
    CORVANE_GEOMETRY(right_window_width),  CORVANE_GEOMETRY(right_window_height),
    CORVANE_GEOMETRY(scope_window_width),  CORVANE_GEOMETRY(scope_window_height),
    CORVANE_GEOMETRY(keyer_window_width),  CORVANE_GEOMETRY(keyer_window_height),
    CORVANE_GEOMETRY(clock_window_width),  CORVANE_GEOMETRY(clock_window_height),
    CORVANE_GEOMETRY(menu_window_width),   CORVANE_GEOMETRY(menu_window_height),
    CORVANE_GEOMETRY(mem_window_width),    CORVANE_GEOMETRY(mem_window_height),
    CORVANE_GEOMETRY(config_window_width), CORVANE_GEOMETRY(config_window_height),
    CORVANE_GEOMETRY(wiki_window_width),   CORVANE_GEOMETRY(wiki_window_height),
    CORVANE_GEOMETRY(csv_window_width),    CORVANE_GEOMETRY(csv_window_height),
    CORVANE_GEOMETRY(vfo_window_x),        CORVANE_GEOMETRY(vfo_window_y),
    CORVANE_GEOMETRY(mid_window_x),        CORVANE_GEOMETRY(mid_window_y),
    CORVANE_GEOMETRY(right_window_x),      CORVANE_GEOMETRY(right_window_y),
    CORVANE_GEOMETRY(scope_window_x),      CORVANE_GEOMETRY(scope_window_y),
    CORVANE_GEOMETRY(keyer_window_x),      CORVANE_GEOMETRY(keyer_window_y),
    CORVANE_GEOMETRY(clock_window_x),      CORVANE_GEOMETRY(clock_window_y),
    CORVANE_GEOMETRY(menu_window_x),       CORVANE_GEOMETRY(menu_window_y),
    CORVANE_GEOMETRY(mem_window_x),        CORVANE_GEOMETRY(mem_window_y),
    CORVANE_GEOMETRY(config_window_x),     CORVANE_GEOMETRY(config_window_y),
    CORVANE_GEOMETRY(wiki_window_x),       CORVANE_GEOMETRY(wiki_window_y),
    CORVANE_GEOMETRY(csv_window_x),        CORVANE_GEOMETRY(csv_window_y),
};

#undef CORVANE_GEOMETRY

static_assert(kKeyerMemoryCount == kKeyerSlotCount);

// Fields stored under the same name in both records.
template <class Record, class Target>
void copy_common(const Record& from, Target& to) {
  to.selected_radio = from.selected_radio;
  to.selected_theme = from.selected_theme;
  to.performance_profile = from.performance_profile;
  to.port_name = from.port_name;
  to.baud_rate = from.baud_rate;
  to.audio_input_device = from.audio_input_device;
  to.audio_output_device = from.audio_output_device;
  to.audio_monitor_device = from.audio_monitor_device;
  to.audio_mic_device = from.audio_mic_device;
  to.rx_audio_monitor = from.rx_audio_monitor;
  to.frequency = from.frequency;
  to.mode = from.mode;
  to.filter = from.filter;
  to.is_data_mode = from.is_data_mode;
  to.vfo_step = from.vfo_step;
  to.af_gain = from.af_gain;
  to.rf_gain = from.rf_gain;
  to.squelch = from.squelch;
  to.mic_gain = from.mic_gain;
  to.rf_power = from.rf_power;
  to.comp_level = from.comp_level;
  to.monitor_level = from.monitor_level;
  to.preamp = from.preamp;
  to.attenuator = from.attenuator;
  to.agc = from.agc;
  to.tuner = from.tuner;
  to.noise_blanker = from.noise_blanker;
  to.noise_reduction = from.noise_reduction;
  to.noise_blanker_level = from.noise_blanker_level;
  to.noise_reduction_level = from.noise_reduction_level;
  to.show_vfo_window = from.show_vfo_window;
  to.show_mid_window = from.show_mid_window;
  to.show_right_window = from.show_right_window;
  to.show_keyer_window = from.show_keyer_window;
  to.show_clock_window = from.show_clock_window;
  to.show_menu_window = from.show_menu_window;
  to.show_mem_manager = from.show_mem_manager;
  to.show_config_window = from.show_config_window;
  to.show_info_window = from.show_info_window;
  to.show_csv_manager = from.show_csv_manager;
  to.show_gains_window = from.show_gains_window;
  to.tx_lock = from.tx_lock;
  to.usb_rx_level = from.usb_rx_level;
  to.usb_tx_level = from.usb_tx_level;
  to.active_vfo = from.active_vfo;
  to.split_active = from.split_active;
  to.frequency_a = from.frequency_a;
  to.frequency_b = from.frequency_b;
  to.mode_a = from.mode_a;
  to.mode_b = from.mode_b;
  to.filter_a = from.filter_a;
  to.filter_b = from.filter_b;
  to.is_data_mode_a = from.is_data_mode_a;
  to.is_data_mode_b = from.is_data_mode_b;
  to.connection_mode = from.connection_mode;
  to.network_server_port = from.network_server_port;
  to.network_client_ip = from.network_client_ip;
  to.proxy_port_name = from.proxy_port_name;
}

}  // namespace

SettingsRecord settings_record_from_app(const App& app) {
  SettingsRecord r;
  copy_common(app, r);
  r.active_language = app.language_config.active_language;
  for (const GeometryField& g : kGeometry) r.*g.record = app.*g.app;
  r.scope_show_window = app.scope.show_window;
  r.scope_enabled = app.scope.stream_enabled;
  r.scope_span = app.scope.span;
  r.scope_waterfall_offset = app.scope.offset;
  r.scope_waterfall_gain = app.scope.gain;
  r.scope_waterfall_palette = app.scope.palette;
  r.scope_waterfall_width = app.scope.width;
  r.scope_waterfall_height = app.scope.rows;
  for (std::size_t i = 0; i < kKeyerSlotCount; ++i) {
    const KeyerSlot& s = app.keyer.slots[i];
    r.keyer_slots[i] = KeyerSlotRecord{s.label, s.duration, s.interval, s.datamode, s.mp3path};
  }
  r.keyer_chosen_device = app.keyer.chosen_device;
  return r;
}

void apply_settings_record(App& app, const SettingsRecord& r) {
  copy_common(r, app);
  for (const GeometryField& g : kGeometry) app.*g.app = r.*g.record;

  ScopeState scope = ScopeState::with_size(r.scope_waterfall_width, r.scope_waterfall_height);
  scope.span = r.scope_span;
  scope.offset = r.scope_waterfall_offset;
  scope.gain = r.scope_waterfall_gain;
  scope.palette = r.scope_waterfall_palette;
  scope.show_window = r.scope_show_window;
  scope.stream_enabled = r.scope_enabled;
  scope.centre_frequency = r.frequency;
  app.scope = std::move(scope);

  for (std::size_t i = 0; i < kKeyerSlotCount; ++i) {
    const KeyerSlotRecord& s = r.keyer_slots[i];
    KeyerSlot& slot = app.keyer.slots[i];
    slot.label = s.label;
    slot.duration = s.duration;
    slot.interval = s.interval;
    slot.datamode = s.datamode;
    slot.mp3path = s.mp3path;
  }
  app.keyer.chosen_device = r.keyer_chosen_device;
}

void apply_window_sizes(App& app, const SettingsRecord& r) {
  for (std::size_t i = 0; i < 22; ++i) app.*kGeometry[i].app = r.*kGeometry[i].record;
}

namespace {

// One word on the status line and on stderr per run of failed saves.
void report_save(App& app, const SaveOutcome& outcome) {
  std::string error;
  if (!outcome.settings.ok()) {
    error = fmt::format(fmt::runtime(kSettingsSaveFailedStatus), outcome.settings.error());
  } else if (!outcome.history.ok()) {
    error = fmt::format(fmt::runtime(kHistorySaveFailedStatus), outcome.history.error());
  }
  if (error.empty()) {
    app.settings_save_failed = false;
    return;
  }
  if (app.settings_save_failed) return;
  app.settings_save_failed = true;
  app.status_line = error;
  app.services().console->err(error);
}

}  // namespace

void adopt_stored_settings(App& app, const SettingsMap& stored) {
  const std::string db = app.database_path().string();
  app.memories = init_database(db);
  app.names_changed = true;
  SettingsContext context;
  context.default_port_name = default_port_name(app.serial_ports);
  SettingsRecord record = read_settings_record(stored, context);
  (void)correct_window_minima(record);
  // The waterfall's and the spectrum's textures outlive the state rebuilt from the settings.
  const std::optional<std::uint64_t> texture = app.scope.texture;
  const int texture_width = app.scope.texture_width;
  const int texture_height = app.scope.texture_height;
  std::string texture_viewport = std::move(app.scope.texture_viewport);
  SpectrumImage spectrum_image = std::move(app.scope.spectrum_image);
  apply_settings_record(app, record);
  app.scope.texture = texture;
  app.scope.texture_width = texture_width;
  app.scope.texture_height = texture_height;
  app.scope.texture_viewport = std::move(texture_viewport);
  app.scope.spectrum_image = std::move(spectrum_image);
  if (const auto& resolve = app.services().resolve_keyer_output_device) resolve(app.keyer);
  if (auto it = stored.find("active_language"); it != stored.end()) {
    app.language_config.active_language = it->second;
  }

  app.last_freq_sent = app.frequency;
  app.frequency_text = frequency_mhz_text(app.frequency);
  app.scope.centre_frequency = app.frequency;
  app.refresh_eibi_lists();
  Result<std::vector<HistoryRow>> rows =
      read_waterfall_history(app.history_path(), app.scope.width, app.scope.rows);
  if (rows.ok()) app.scope.history = std::move(rows.value());
  app.scope.rebuild_waterfall_image();

  for (const FloatingWindow& w : window_table()) {
    const WindowFields f = window_fields(app, w.id);
    if (f.x != nullptr && f.y != nullptr) app.windows->set_outer_position(w.key, *f.x, *f.y);
    if (f.width != nullptr && f.height != nullptr) {
      app.windows->set_inner_size(w.key, *f.width, *f.height);
    }
  }
  // The radio still holds what it was given from the defaults.
  if (app.link_up) app.radio_synced = false;
  app.settings_read = true;
}

void save_settings(App& app) {
  if (!app.settings_read) {
    Result<SettingsMap> stored = read_settings_table(app.database_path().string());
    if (!stored) {
      app.status_line = fmt::format(fmt::runtime(kSettingsUnreadStatus), stored.error());
      return;
    }
    adopt_stored_settings(app, *stored);
    app.status_line = std::string(kSettingsRereadStatus);
  }
  report_save(app, save_settings_record(app.database_path().string(), settings_record_from_app(app),
                                        app.scope.history, app.scope.width, app.history_path()));
}

}  // namespace corvane
