// The application object: the whole state of the GUI program and what it does on
// the GUI thread. Only the GUI thread touches it; workers talk to it through the
// channel ends it holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/radio_messages.h"
#include "comm_rc28/rc28.h"
#include "database/eibi_import.h"
#include "database/memory_queries.h"
#include "database/settings_table.h"
#include "gui/app/app_services.h"
#include "gui/app/audio/audio_bridge.h"
#include "gui/app/translations.h"
#include "gui/app/window_commands.h"
#include "gui/app/window_table.h"
#include "gui/keyer/keyer_state.h"
#include "gui/scope/scope_state.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/result.h"
#include "support/stop_flag.h"

namespace corvane {

// `connection_mode` values.
inline constexpr std::uint8_t kConnectionLocal = 0;
inline constexpr std::uint8_t kConnectionServer = 1;
inline constexpr std::uint8_t kConnectionClient = 2;

// Timing rules of the GUI side of the link.
inline constexpr Duration kEventGate = std::chrono::milliseconds(500);
inline constexpr Duration kFrequencySendInterval = std::chrono::milliseconds(50);
inline constexpr Duration kReconnectDelay = std::chrono::milliseconds(1500);
inline constexpr Duration kDisconnectGrace = std::chrono::milliseconds(80);
inline constexpr std::uint64_t kPowerOnReconnectAttempts = 2;

inline constexpr std::string_view kReadyStatus = "Prêt (memories.db actif)";
// The stored settings could not be read: the program runs on defaults and
// writes neither the settings nor the waterfall history until a read succeeds.
inline constexpr std::string_view kSettingsUnreadStatus =
    "Réglages de memories.db non lus ({}) : valeurs par défaut, rien ne sera enregistré";
inline constexpr std::string_view kSettingsUnreadLine =
    "Erreur : réglages de memories.db non lus ({}) ; ils ne seront pas écrasés.";
inline constexpr std::string_view kSettingsRereadStatus =
    "Réglages relus dans memories.db : ils remplacent les valeurs par défaut";
// A save that did not reach the disk.
inline constexpr std::string_view kSettingsSaveFailedStatus =
    "Erreur : réglages non enregistrés ({})";
inline constexpr std::string_view kHistorySaveFailedStatus =
    "Erreur : historique de la cascade non enregistré ({})";
inline constexpr std::string_view kReconnectStatus = "Réaffectation USB... Reconnexion dans 1.5s";
inline constexpr std::string_view kWindowMinimaNotice =
    "⚠️ Dimensions des viewports inférieures aux formats minima détectées au lancement : "
    "Correction automatique et persistance SQLite WAL effectuées.";

// Opaque to the application core: the window host's per-frame context.
class GuiContext;

class App {
 public:
  // Builds the record at start-up (enumerates the serial ports, initialises
  // memories.db, reads the settings, the waterfall history and info.txt, raises
  // windows below their minimum size). Opens no window, starts no thread.
  // `stored`: the settings table as the caller already read it (see
  // read_settings_table); none: read here. When it could not be read, the
  // database is left alone at start-up (a locked file would hold every query
  // for the busy time-out), the program runs on defaults and says so, and
  // nothing is saved until a later read succeeds (save_settings retries it).
  static App create(AppServices services, std::optional<Result<SettingsMap>> stored = std::nullopt);

  App(App&&) = default;
  App& operator=(App&&) = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // --- connection control ---
  // Fresh channels and a fresh stop flag, then the worker of `connection_mode`.
  // Always succeeds: link problems arrive later as status events.
  Status connect();
  // Keyer loop stopped (sound first, then PTT and data mode off), PTT off when
  // transmitting, end of session, stop flag, 80 ms grace, flags cleared, LED
  // word, bridges stopped, channel ends dropped. Safe without a link.
  void disconnect();

  // --- tuning ---
  // Clamps to the model's range; stores, stamps the local action and refreshes
  // the EiBi lists when the value changes. Sends nothing (the throttle does).
  void set_frequency(std::int64_t hz);
  // Band buttons and EiBi rows: frequency and mode, sent at once when synced.
  void tune_with_mode(std::uint64_t hz, RadioMode mode);
  // Memory rows: frequency (not clamped), mode, data, filter, preamp.
  void recall_memory(std::uint64_t hz, RadioMode mode, bool is_data, std::uint8_t filter,
                     std::uint8_t preamp);

  // --- layout and knob ---
  void reset_layout();
  // Bit 24: knob connected; bit 0: transmitting.
  Rc28LedWord rc28_led_word() const;
  void send_rc28_leds();

  // --- frame steps (called by the frame loop in this order) ---
  // Sends a held-back frequency change, at most every 50 ms, while synced.
  void tick_frequency_throttle();
  // Connects again once a pending automatic reconnection falls due.
  void tick_reconnect();
  // Drains the radio events: sync and state push, event gate, status handling,
  // EiBi refresh, redraw requests. Does nothing without an event receiver.
  void pump_radio_events();

  // --- helpers for windows ---
  // `link_up` and `radio_synced`.
  bool linked_and_synced() const { return link_up && radio_synced; }
  // Sends when a command sender exists; the result of the send is ignored.
  void send_command(const RadioCommand& command);
  // Stamps `last_local_action` with now.
  void stamp_local_action();
  // eibi_results and stations_near_vfo for `frequency`.
  void refresh_eibi_lists();
  // Takes the texts a running EiBi import posted into `status_line`; once it has
  // ended the lists are queried again. Returns whether anything changed.
  bool poll_eibi_import();
  // The memory form's write (a new memory, or the one `replacing` names) and the
  // list's delete. On success `memories` is read again; a failure changes
  // nothing and is returned for the window to show.
  Status save_memory(const MemoryEntry& memory, std::optional<std::int32_t> replacing);
  Status remove_memory(std::int32_t id);
  // The settings table as stored now, and one setting written alone (for the
  // choices App holds no copy of, read at start-up only).
  SettingsMap read_stored_settings() const;
  Status store_setting(std::string_view key, std::string_view value);
  std::filesystem::path database_path() const;
  std::filesystem::path history_path() const;
  std::filesystem::path wiki_path() const;
  const AppServices& services() const { return services_; }
  // The window host may set the link waker once it exists.
  AppServices& services() { return services_; }
  Clock& clock() const { return *services_.clock; }

  // --- audio bridges ---
  Status start_rx_bridge();
  Status start_tx_bridge();
  void stop_rx_bridge();
  void stop_tx_bridge();

  // --- defined by the modules above (frame loop, keyer, audio catalogue) ---
  void update(GuiContext& gui);
  void run_frame(GuiContext& gui);
  void tick_keyer(GuiContext& gui);
  void supervise_audio_bridges();
  void refresh_audio_devices();
  // Ends the keyer loop: sound dropped, then PTT and data mode off (sent while
  // the link is up).
  void stop_keyer();

  // ===== sub-records =====
  ScopeState scope;
  KeyerState keyer;
  AudioBridgePtr rx_bridge;  // radio capture -> PC speakers; null when absent
  AudioBridgePtr tx_bridge;  // PC microphone -> radio playback; null when absent

  // ===== worker links =====
  std::optional<Sender<RadioCommand>> command_sender;
  std::optional<Receiver<RadioEvent>> event_receiver;
  std::optional<Sender<Rc28LedWord>> rc28_led_sender;
  std::optional<Receiver<Rc28Event>> rc28_event_receiver;
  // The EiBi download's status channel, held while an import runs (idle otherwise).
  EibiImportHandle eibi_status_receiver;
  // Stop flag of the current link; each connection makes a new one so a worker
  // of an earlier link always sees its own stop.
  StopFlag stop_flag = make_stop_flag();

  LanguageConfig language_config;
  // Redraws and window geometry commands; the window host puts itself here.
  std::shared_ptr<WindowCommands> windows = std::make_shared<NullWindowCommands>();

  // ===== settings mirror =====
  std::uint8_t selected_radio = 0;  // 0 IC-7300, 1 IC-705, 2 IC-9700, 3 IC-7100, 4 IC-7610
  std::uint8_t connection_mode = kConnectionLocal;
  std::string port_name = "COM3";
  std::uint32_t baud_rate = 115200;
  std::uint16_t network_server_port = 50005;
  std::string network_client_ip = "127.0.0.1";
  std::string proxy_port_name;
  std::string audio_input_device;
  std::string audio_output_device;
  std::string audio_monitor_device;
  std::string audio_mic_device;
  bool rx_audio_monitor = false;
  std::uint8_t selected_theme = 0;       // Dark, MediumDark, Colorful, Light
  std::uint8_t performance_profile = 0;  // Standard, Dynamic

  // ===== device and port lists =====
  std::vector<std::string> serial_ports;
  std::vector<std::string> input_device_names;
  std::vector<std::string> output_device_names;

  // ===== radio state (current VFO, then A and B) =====
  std::uint64_t frequency = 14'074'000;
  RadioMode mode = RadioMode::Usb;
  std::uint8_t filter = 1;
  bool is_data_mode = false;
  std::uint64_t frequency_a = 14'074'000;
  std::uint64_t frequency_b = 14'074'000;
  RadioMode mode_a = RadioMode::Usb;
  RadioMode mode_b = RadioMode::Usb;
  std::uint8_t filter_a = 1;
  std::uint8_t filter_b = 1;
  bool is_data_mode_a = false;
  bool is_data_mode_b = false;
  std::uint8_t active_vfo = 0;  // 0 VFO A, any other value VFO B
  bool split_active = false;
  std::uint64_t vfo_step = 10;
  std::uint8_t af_gain = 60;
  std::uint8_t rf_gain = 255;
  std::uint8_t squelch = 0;
  std::uint8_t mic_gain = 128;
  std::uint8_t rf_power = 255;
  std::uint8_t comp_level = 128;
  std::uint8_t monitor_level = 128;
  std::uint8_t noise_blanker_level = 128;
  std::uint8_t noise_reduction_level = 128;
  std::uint8_t usb_rx_level = 128;
  std::uint8_t usb_tx_level = 128;
  std::uint8_t preamp = 0;  // 0 off, 1 AMP1, 2 AMP2
  std::uint8_t agc = 2;     // 1 fast, 2 mid, 3 slow
  bool attenuator = false;
  bool tuner = false;
  bool noise_blanker = false;
  bool noise_reduction = false;
  bool ptt_on = false;
  bool tx_lock = false;
  // Last meter readings: CI-V meters 02, 11, 12, 13, 14.
  std::uint8_t s_meter = 0;
  std::uint8_t po_meter = 0;
  std::uint8_t swr_meter = 0;
  std::uint8_t alc_meter = 0;
  std::uint8_t comp_meter = 0;

  // ===== link state and timers =====
  bool link_up = false;
  bool radio_synced = false;
  bool network_active = false;
  bool rc28_connected = false;
  std::uint64_t reconnect_attempts = 0;
  std::optional<Instant> reconnect_deadline;
  std::uint64_t last_freq_sent = 14'074'000;
  Instant last_freq_sent_at{};
  Instant last_local_action{};

  // ===== floating windows (vfo, mid, right, scope, keyer, clock, menu, mem,
  // config, wiki, csv): inner size, outer position =====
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
  // Show flags (the spectrum window's is scope.show_window).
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
  // What each floating window keeps while the program runs (open, minimised).
  WindowStates window_states{};
  std::optional<std::string> focused_window;
  std::optional<std::string> previous_focused_window;
  bool vfo_panel_hovered = false;
  float knob_angle = 0;
  float knob_accumulator = 0;
  std::uint8_t bands_tab = 0;  // bands, memories, EiBi
  std::optional<bool> expand_request;

  // ===== settings persistence =====
  // The stored settings were read, at start-up or by a later retry: only then
  // may a save write the settings table and the waterfall history.
  bool settings_read = false;
  // The last save failed and said so; the next one that succeeds clears it.
  bool settings_save_failed = false;

  // ===== texts, lists and forms =====
  std::string frequency_text = "14.074000";
  std::string status_line{kReadyStatus};
  // The serial-loss report `status_line` was last set to: the next sync clears
  // it, unless another text has replaced it meanwhile.
  std::optional<std::string> serial_loss_shown;
  std::vector<MemoryEntry> memories;
  std::string eibi_search_text;
  std::vector<EibiStation> eibi_results;
  std::vector<EibiStation> stations_near_vfo;
  // Stored names were replaced (a memory stored, an import): the frame asks
  // the GUI for the glyphs of their characters.
  bool names_changed = false;
  std::string form_category = "📻 RADIODIFFUSION (SWL)";
  std::string form_name;
  std::string form_frequency_text;
  RadioMode form_mode = RadioMode::Am;
  bool form_is_data = false;
  std::uint8_t form_filter = 1;
  std::uint8_t form_preamp = 0;
  std::optional<std::int32_t> editing_memory_id;
  std::string csv_settings_path = "settings_backup.csv";
  std::string csv_memories_path = "memories_backup.csv";
  std::string csv_eibi_path = "eibi_backup.csv";
  std::string csv_status = "En attente...";
  std::string wiki_text;

 private:
  explicit App(AppServices services);

  AppServices services_;
};

// Writes the whole settings record (212 pairs, one transaction) and rewrites
// waterfall_history.bin. While the stored settings have not been read it first
// reads them again: still unreadable, nothing is written; readable, they are
// taken into `app` (adopt_stored_settings) and then saved. A failed write is
// told once on the status line and on stderr, until a save succeeds again.
void save_settings(App& app);

// Takes stored settings read after start-up into the running program as
// App::create would have: the settings record, the waterfall history, the
// memories and EiBi lists, the windows' places; the next radio event pushes the
// state to a linked radio again.
void adopt_stored_settings(App& app, const SettingsMap& stored);

// "{:.6}" of hz / 1 000 000: 14074000 gives "14.074000".
std::string frequency_mhz_text(std::uint64_t hz);

// The ten-line text that info.txt is created with.
std::string_view builtin_wiki_text();

}  // namespace corvane
