#include "gui/dialogs/config_actions.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "database/settings_table.h"
#include "gui/app/app.h"
#include "gui/app/window_table.h"
#include "support/text.h"

namespace corvane {

bool comm_settings_editable(const App& app) { return !app.link_up; }

bool radio_rows_editable(const App& app) {
  return app.settings.connection_mode != kConnectionClient;
}

void ask_devices_after_opening(App& app, const CommSettingsHooks& hooks) {
  bool& asked = window_view<ConfigView>(app, WindowId::Config).devices_asked;
  if (asked) return;
  asked = true;
  if (!app.input_device_names.empty() || !app.output_device_names.empty()) return;
  if (hooks.refresh_audio_devices) hooks.refresh_audio_devices(app);
}

void config_window_opened(App& app) {
  window_view<ConfigView>(app, WindowId::Config).devices_asked = false;
}

void device_list_opened(App& app, const CommSettingsHooks& hooks) {
  if (hooks.refresh_audio_devices) hooks.refresh_audio_devices(app);
}

bool choose_connection_mode(App& app, std::uint8_t mode) {
  if (mode == app.settings.connection_mode) return false;
  app.settings.connection_mode = mode;
  save_settings(app);
  return true;
}

std::uint32_t default_baud_rate(std::uint8_t model) { return radio_model(model).usual_baud_rate; }

bool choose_radio_model(App& app, std::uint8_t model) {
  if (model == app.settings.selected_radio) return false;
  app.settings.selected_radio = model;
  app.settings.baud_rate = default_baud_rate(model);
  save_settings(app);
  return true;
}

bool choose_baud_rate(App& app, std::uint32_t rate) {
  if (rate == app.settings.baud_rate) return false;
  app.settings.baud_rate = rate;
  save_settings(app);
  return true;
}

bool choose_performance_profile(App& app, std::uint8_t profile) {
  if (profile == app.settings.performance_profile) return false;
  app.settings.performance_profile = profile;
  save_settings(app);
  return true;
}

bool choose_language(App& app, std::string_view code) {
  if (code == app.language_config.active_language) return false;
  app.language_config.active_language = std::string(code);
  save_settings(app);
  return true;
}

std::string_view language_name(std::string_view code) {
  for (const LanguageItem& l : kLanguages) {
    if (l.code == code) return l.name;
  }
  return kLanguages[0].name;
}

bool choose_serial_port(App& app, const std::string& port) {
  if (port == app.settings.port_name) return false;
  app.settings.port_name = port;
  save_settings(app);
  return true;
}

bool choose_virtual_port(App& app, const std::string& port) {
  if (port == app.settings.proxy_port_name) return false;
  app.settings.proxy_port_name = port;
  save_settings(app);
  return true;
}

void refresh_serial_ports(App& app) {
  const auto& list = app.services().list_serial_ports;
  if (!list) return;
  Result<std::vector<std::string>> ports = list();
  if (ports.ok()) app.serial_ports = std::move(ports.value());
}

std::optional<std::uint16_t> parse_tcp_port(std::string_view text) {
  return parse_unsigned<std::uint16_t>(text);
}

bool commit_tcp_port_text(App& app, std::string_view text) {
  const std::optional<std::uint16_t> port = parse_tcp_port(text);
  if (!port) return false;
  app.settings.network_server_port = *port;
  save_settings(app);
  return true;
}

void commit_text_field(App& app) { save_settings(app); }

namespace {

// What a file looks like from outside: a write to the database changes the
// database file or its write-ahead log.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(const std::filesystem::path& path) {
  std::error_code ec;
  FileStamp s;
  s.size = std::filesystem::file_size(path, ec);
  if (ec) return FileStamp{};
  s.modified = std::filesystem::last_write_time(path, ec);
  s.exists = !ec;
  return s;
}

// The row shows the stored value on every frame. Opening the database for
// it each frame cost most of an idle desktop's CPU, so the value is read
// again only when it may have changed: at once after a settings write of
// this process; when the database or its log changed on disk, which is
// looked at once a second; and every half minute (file times are coarse: two
// writes in the same tick of the clock look alike). The choice takes effect
// at the next start only.
constexpr std::chrono::seconds kStampCheckInterval{1};
constexpr std::chrono::seconds kRereadInterval{30};

}  // namespace

struct StoredRendererCache {
  std::filesystem::path path;
  std::uint64_t writes = 0;
  FileStamp database;
  FileStamp log;
  std::chrono::steady_clock::time_point read_at{};
  std::chrono::steady_clock::time_point checked_at{};
  std::string value;
  bool valid = false;
};

std::string stored_renderer(App& app) {
  std::shared_ptr<StoredRendererCache>& held =
      window_view<ConfigView>(app, WindowId::Config).renderer;
  if (!held) held = std::make_shared<StoredRendererCache>();
  StoredRendererCache& cache = *held;
  const std::filesystem::path path = app.database_path();
  const std::uint64_t writes = settings_writes();
  const auto now = std::chrono::steady_clock::now();
  const bool same_source = cache.valid && cache.path == path && cache.writes == writes &&
                           now - cache.read_at < kRereadInterval;
  if (same_source && now - cache.checked_at < kStampCheckInterval) return cache.value;
  // The log's name is made only when the files are looked at.
  std::filesystem::path log = path;
  log += "-wal";
  const FileStamp database = stamp_of(path);
  const FileStamp log_stamp = stamp_of(log);
  cache.checked_at = now;
  if (same_source && cache.database == database && cache.log == log_stamp) return cache.value;
  const SettingsMap settings = app.read_stored_settings();
  const auto it = settings.find(std::string(kRendererKey));
  cache.value = it == settings.end() ? std::string(kRendererOpenGl) : it->second;
  cache.path = path;
  cache.writes = writes;
  cache.database = database;
  cache.log = log_stamp;
  cache.read_at = now;
  cache.valid = true;
  return cache.value;
}

bool renderer_is_gpu(std::string_view stored) { return stored == kRendererGpu; }

bool choose_renderer(App& app, std::string_view stored, std::string_view chosen) {
  if (chosen == stored) return false;
  // Read once at start-up, before any window: App holds no copy and the full
  // save never writes it, so it is written here alone.
  const Status saved = app.store_setting(kRendererKey, chosen);
  if (!saved) {
    app.status_line = keyed_text(kSettingsSaveFailedKey, {saved.error()});
  }
  return true;
}

void set_rx_monitoring(App& app, bool on) {
  app.settings.rx_audio_monitor = on;
  save_settings(app);
  if (on) {
    // A bridge that cannot start stays stopped; the frame's supervision
    // reports its own failures.
    (void)app.start_rx_bridge();
  } else {
    app.stop_rx_bridge();
  }
}

std::string& device_setting(App& app, DeviceRow row) {
  switch (row) {
    case DeviceRow::RxInput:
      return app.settings.audio_input_device;
    case DeviceRow::RxOutput:
      return app.settings.audio_monitor_device;
    case DeviceRow::TxSource:
      return app.settings.audio_mic_device;
    case DeviceRow::TxOutput:
      return app.settings.audio_output_device;
  }
  return app.settings.audio_input_device;
}

const std::vector<std::string>& device_choices(const App& app, DeviceRow row) {
  return row == DeviceRow::RxInput || row == DeviceRow::TxSource ? app.input_device_names
                                                                 : app.output_device_names;
}

void after_device_change(App& app, DeviceRow row) {
  save_settings(app);
  if (row == DeviceRow::RxInput || row == DeviceRow::RxOutput) {
    if (app.settings.rx_audio_monitor && app.rx_bridge) {
      app.stop_rx_bridge();
      (void)app.start_rx_bridge();
    }
  } else if (app.ptt_on && app.tx_bridge) {
    app.stop_tx_bridge();
    (void)app.start_tx_bridge();
  }
}

std::string closed_text(std::string_view value, std::string_view empty_text) {
  return std::string(trim(value).empty() ? empty_text : value);
}

}  // namespace corvane
