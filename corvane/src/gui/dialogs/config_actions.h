// Decisions of the communication settings window: what each row stores, when
// it saves, which bridge a device change restarts, the renderer choice kept
// in the settings table alone. The window file only draws and calls these.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class App;

struct StoredRendererCache;

// What the window keeps between frames, in its window state (window_view).
struct ConfigView {
  // The port's text while its field holds the keyboard: kept as typed, checked
  // only when the field lets go of it.
  std::optional<std::string> port_edit;
  // The stored renderer as last read (see stored_renderer); made on first use.
  std::shared_ptr<StoredRendererCache> renderer;
  // The device lists were looked at since the window opened.
  bool devices_asked = false;
};

// What the window reaches beyond App's own fields (the audio catalogue is
// another module; tests hand in their own).
struct CommSettingsHooks {
  std::function<void(App&)> refresh_audio_devices;
};

// The settings can be edited only while no link runs; the radio rows also
// need a mode other than Client (the distant server owns the radio).
bool comm_settings_editable(const App& app);
bool radio_rows_editable(const App& app);

// The sound-device lists. Asking for them brings up the host's sound system,
// and with it the driver's watch for new cards (with ALSA a thread that looks
// ten times a second): the window asks only when the operator needs a list,
// never frame after frame, so that the sound system rests while the window
// is merely shown (also on a host without any sound device, whose lists stay
// empty).
// Before the rows, on every frame: once after the window opened, when both
// lists are empty, they are asked for (blank device settings then take the
// names of the default devices).
void ask_devices_after_opening(App& app, const CommSettingsHooks& hooks);
// The frame in which the window opens: the lists may be asked for once more.
void config_window_opened(App& app);
// The operator opened a device list: asked for again before it is shown, so a
// sound card plugged in since is there.
void device_list_opened(App& app, const CommSettingsHooks& hooks);

struct ComboItem {
  std::uint8_t value;
  std::string_view key;  // translation key of its text
};
inline constexpr std::array<ComboItem, 3> kConnectionModes{{
    {0, "lbl_connection_local"},
    {1, "lbl_connection_server"},
    {2, "lbl_connection_client"},
}};
inline constexpr std::array<std::uint32_t, 6> kBaudRates{4800, 9600, 19200, 38400, 57600, 115200};
struct LanguageItem {
  std::string_view code;
  std::string_view name;
};
inline constexpr std::array<LanguageItem, 5> kLanguages{{
    {"fr", "Français"},
    {"en", "English"},
    {"de", "Deutsch"},
    {"it", "Italiano"},
    {"ru", "Русский"},
}};

// Each returns whether it changed the value (and so saved).
bool choose_connection_mode(App& app, std::uint8_t mode);
// A new model also sets its usual CI-V rate (radio_models.h).
bool choose_radio_model(App& app, std::uint8_t model);
std::uint32_t default_baud_rate(std::uint8_t model);
bool choose_baud_rate(App& app, std::uint32_t rate);
bool choose_performance_profile(App& app, std::uint8_t profile);
bool choose_language(App& app, std::string_view code);
// Closed text of the language row: the name of the code, French for any
// unknown code.
std::string_view language_name(std::string_view code);
// Replaces `port_name` by a port of the list.
bool choose_serial_port(App& app, const std::string& port);
// Replaces the whole virtual port text with one name (empty: none).
bool choose_virtual_port(App& app, const std::string& port);

// The serial ports enumerated again; the list is kept when the enumeration
// fails. `port_name` is never touched.
void refresh_serial_ports(App& app);

// TCP port text: digits with one optional leading '+', 0 to 65535.
std::optional<std::uint16_t> parse_tcp_port(std::string_view text);
// When the port field loses focus: a valid text is stored and saved; any
// other is dropped. Returns whether it stored.
bool commit_tcp_port_text(App& app, std::string_view text);
// A text field that lost focus (server address, manual ports): save.
void commit_text_field(App& app);

// --- renderer, kept only in the settings table ---
inline constexpr std::string_view kRendererKey = "graphics_renderer";
inline constexpr std::string_view kRendererGpu = "Gpu";
inline constexpr std::string_view kRendererOpenGl = "OpenGl";
// The stored value, "OpenGl" when the key is absent or the table unreadable.
// Kept in the window's state and read again only when it may have changed.
std::string stored_renderer(App& app);
// Whether the row shows the GPU entry (only for exactly "Gpu").
bool renderer_is_gpu(std::string_view stored);
// Writes the single pair (graphics_renderer, chosen) when it differs from
// the stored value; nothing else is saved. Returns whether it wrote.
bool choose_renderer(App& app, std::string_view stored, std::string_view chosen);

// --- RX monitoring and the sound devices ---
// Saves, then starts the RX bridge when switched on, stops it when off.
void set_rx_monitoring(App& app, bool on);

enum class DeviceRow { RxInput, RxOutput, TxSource, TxOutput };
struct DeviceRowInfo {
  DeviceRow row;
  std::string_view caption_key;
};
inline constexpr std::array<DeviceRowInfo, 4> kDeviceRows{{
    {DeviceRow::RxInput, "lbl_rx_audio_input"},
    {DeviceRow::RxOutput, "lbl_rx_audio_output"},
    {DeviceRow::TxSource, "lbl_tx_audio_source"},
    {DeviceRow::TxOutput, "lbl_tx_audio_output"},
}};
// The device the row edits and the list it offers.
std::string& device_setting(App& app, DeviceRow row);
const std::vector<std::string>& device_choices(const App& app, DeviceRow row);
// Setting value that names the host's default device.
inline constexpr std::string_view kDefaultDevice = "Par défaut";
// After a row's device changed: saves, then restarts the row's bridge when it
// runs for its purpose (RX rows: monitoring on and the RX bridge running; TX
// rows: transmitting and the TX bridge running) so it opens the new device.
void after_device_change(App& app, DeviceRow row);

// Closed text of a combo box showing a free text: the text itself when it is
// not blank, else `empty_text`.
std::string closed_text(std::string_view value, std::string_view empty_text);

}  // namespace corvane
