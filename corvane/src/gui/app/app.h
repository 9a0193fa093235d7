// The application object: the whole state of the GUI program and what it does on
// the GUI thread. Only the GUI thread touches it; workers talk to it through the
// channel ends it holds.
#pragma once

#include <chrono>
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
#include "gui/app/keyer_state.h"
#include "gui/app/scope_state.h"
#include "gui/app/settings/settings_record.h"
#include "gui/app/window_commands.h"
#include "gui/app/window_table.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/translations_keyed.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/result.h"
#include "support/stop_flag.h"
#include "support/worker_thread.h"

namespace corvane {

// `connection_mode` values.
inline constexpr std::uint8_t kConnectionLocal = 0;
inline constexpr std::uint8_t kConnectionServer = 1;
inline constexpr std::uint8_t kConnectionClient = 2;

// Timing rules of the GUI side of the link.
inline constexpr Duration kEventGate = std::chrono::milliseconds(500);
inline constexpr Duration kFrequencySendInterval = std::chrono::milliseconds(50);
inline constexpr Duration kReconnectDelay = std::chrono::milliseconds(1500);
inline constexpr std::uint64_t kPowerOnReconnectAttempts = 2;

// What the main bar and the windows show of the program's own outcomes: keyed
// messages (translations_keyed.h), worded in the active language where they are
// drawn. The ...Key constants are the keys of those that take arguments.
inline constexpr std::string_view kReadyStatus =
    "\x02"
    "status_ready"
    "\x03";
// The stored settings could not be read: the program runs on defaults and
// writes neither the settings nor the waterfall history until a read succeeds.
inline constexpr std::string_view kSettingsUnreadKey = "status_settings_unread";
inline constexpr std::string_view kSettingsUnreadLine =
    "Erreur : réglages de memories.db non lus ({}) ; ils ne seront pas écrasés.";
inline constexpr std::string_view kSettingsRereadStatus =
    "\x02"
    "status_settings_reread"
    "\x03";
// How long a later read of the unread settings waits for a lock another
// connection holds: not at all, so a frame is never held for the busy
// time-out; the next save tries again.
inline constexpr int kSettingsRetryBusyTimeoutMs = 0;
// A save that did not reach the disk, and the first one that did after it.
inline constexpr std::string_view kSettingsSaveFailedKey = "status_settings_save_failed";
inline constexpr std::string_view kHistorySaveFailedKey = "status_history_save_failed";
inline constexpr std::string_view kSettingsSavedAgainStatus =
    "\x02"
    "status_settings_saved_again"
    "\x03";
// The memories table could not be read (a damaged page, a lock held too long).
inline constexpr std::string_view kMemoriesUnreadKey = "status_memories_unread";
// What standard error says of the failures the status line tells (console
// lines are French whatever the language).
inline constexpr std::string_view kMemoriesUnreadLine =
    "Erreur : mémoires de memories.db illisibles ({})";
inline constexpr std::string_view kSettingsSaveFailedLine =
    "Erreur : réglages non enregistrés ({})";
inline constexpr std::string_view kHistorySaveFailedLine =
    "Erreur : historique de la cascade non enregistré ({})";
// How long a store action of the GUI thread (a memory added, changed or
// deleted and the list read again, a settings save, a backup) waits in all for
// a lock another program holds on memories.db before it gives up: every window
// waits for the same frame, so the wait stays short.
inline constexpr std::chrono::milliseconds kStoreLockWait{150};
// The reason of an action that gave up on such a lock, and what a write adds
// to it: nothing of the action was stored.
inline constexpr std::string_view kStoreBusyReason =
    "\x02"
    "status_store_busy"
    "\x03";
// The same when the lock is the program's own EiBi import, which holds it from
// the delete of the old schedule to its commit.
inline constexpr std::string_view kStoreBusyImportReason =
    "\x02"
    "status_store_busy_import"
    "\x03";
inline constexpr std::string_view kStoreBusyNothingWrittenKey = "status_nothing_written_retry";
// The list could not be read again past such a lock: the list shown stays.
inline constexpr std::string_view kMemoriesNotRereadKey = "status_memories_not_reread";
// The backups window before its first export or import.
inline constexpr std::string_view kCsvWaitingStatus =
    "\x02"
    "status_csv_waiting"
    "\x03";
inline constexpr std::string_view kReconnectStatus =
    "\x02"
    "status_reconnecting"
    "\x03";
inline constexpr std::string_view kWindowMinimaNotice =
    "⚠️ Dimensions des viewports inférieures aux formats minima détectées au lancement : "
    "Correction automatique et persistance SQLite WAL effectuées.";
// The same correction when memories.db refused the corrected sizes.
inline constexpr std::string_view kWindowMinimaUnsavedLine =
    "⚠️ Dimensions des viewports inférieures aux formats minima détectées au lancement : "
    "corrigées pour cette session, mais non enregistrées dans memories.db ({}).";
// A missing info.txt that could not be written (a full disk, a read-only folder).
inline constexpr std::string_view kWikiNotCreatedLine =
    "Erreur : info.txt non créé ({}) ; le wiki montre son texte intégré.";

class App;

// The reason to show for a store action run under `wait` that failed with
// `error`: when it gave up on a lock, whose lock (store_busy_reason).
std::string store_failure_reason(const App& app, const LockWaitBudget& wait,
                                 std::string_view error);
// Who holds memories.db locked when a store action gave up on it: the
// program's own EiBi import while it writes, else another program.
std::string_view store_busy_reason(const App& app);

// Opaque to the application core: the window host's per-frame context.
class GuiContext;
// What the frame draws; defined by the frame layer (gui/frame/frame_loop.h).
struct FrameParts;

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
  // Between two frames, when a worker woke the GUI: takes the radio events
  // (each asks for the redraw it needs) and asks for a frame when the knob or
  // an EiBi import sent something, which the next frame takes.
  void take_worker_news(GuiContext& gui);

  // --- helpers for windows ---
  // `link_up` and `radio_synced`.
  bool linked_and_synced() const { return link_up && radio_synced; }
  // Sends when a command sender exists; the result of the send is ignored.
  void send_command(const RadioCommand& command);
  // The state push of a sync, as one batch (one wake of the worker, which takes
  // it whole): on its own channel to a local session (which places it so that
  // it undoes no order a client asked), else as commands. `push` is emptied.
  void send_state(std::vector<RadioCommand>& push);
  // Stamps `last_local_action` with now.
  void stamp_local_action();
  // eibi_results and stations_near_vfo for `frequency`.
  void refresh_eibi_lists();
  // Takes the texts a running EiBi import posted into `status_line`; once it has
  // ended the lists are queried again. Returns whether anything changed.
  bool poll_eibi_import();
  // The program's own work on memories.db that would keep a quit's save out
  // (an EiBi import holds the write lock until its commit) is stopped and its
  // thread joined, bounded: the import rolls back, the old schedule stays.
  void stop_own_store_work();
  // The memory form's write (a new memory, or the one `replacing` names) and the
  // list's delete; `memories` is read again after either. A write the database
  // refused, one that found no row of that id, or a list that cannot be read
  // back is returned as an error for the window to show. The write and the
  // read share one wait of kStoreLockWait for another program's lock: a write
  // that gave up on it stores nothing, reads nothing and says so
  // (kStoreBusyNothingWrittenKey); a write whose list could not be read back past
  // it is stored, and the status line says the list was not read again.
  Status save_memory(const MemoryEntry& memory, std::optional<std::int32_t> replacing);
  Status remove_memory(std::int32_t id);
  // Reads `memories` again (through the schema check). When they cannot be read
  // the list is kept, `memories_error` set, and the status line and standard
  // error say so (standard error once per error text). Another program's lock
  // is waited for kStoreLockWait at most; a read that gave up on it keeps the
  // list, which it does not call unreadable (kMemoriesNotRereadKey).
  Status reload_memories();
  // The settings table as stored now, and one setting written alone (for the
  // choices App holds no copy of, read at start-up only). The read does not
  // wait for a lock another program holds: an empty map then.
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
  // The operator's own orders: to a local session on a channel of their own
  // (the operator is not one of its clients), else to the TCP client.
  std::optional<Sender<RadioCommand>> command_sender;
  std::optional<Sender<RadioCommand>> state_sender;  // Local and Server modes
  std::optional<Receiver<RadioEvent>> event_receiver;
  std::optional<Sender<Rc28LedWord>> rc28_led_sender;
  std::optional<Receiver<Rc28Event>> rc28_event_receiver;
  // The EiBi download's status channel, held while an import runs (idle otherwise).
  EibiImportHandle eibi_status_receiver;
  // Stop flag of the current link; each connection makes a new one so a worker
  // of an earlier link always sees its own stop.
  StopFlag stop_flag = make_stop_flag();
  // The link's worker (serial session or TCP client) and the knob's thread:
  // App stops and joins them (disconnect, and its own end).
  WorkerThread link_worker;
  WorkerThread rc28_worker;

  LanguageConfig language_config;
  // The bars' and windows' bodies the frame draws, set by the frame layer;
  // none: the frame's own steps only. Each application has its own.
  std::shared_ptr<FrameParts> frame_parts;
  // Redraws and window geometry commands; the window host puts itself here.
  std::shared_ptr<WindowCommands> windows = std::make_shared<NullWindowCommands>();

  // ===== settings =====
  // The stored settings (settings_record.h), the last radio state included,
  // except the spectrum's and the keyer's, which only their records (scope,
  // keyer) hold, and the display language, which only language_config holds.
  AppSettings settings;

  // ===== device and port lists =====
  std::vector<std::string> serial_ports;
  std::vector<std::string> input_device_names;
  std::vector<std::string> output_device_names;

  // ===== radio state (the rest is in `settings`) =====
  bool ptt_on = false;
  // Last meter readings: CI-V meters 02, 11, 12, 13, 14.
  std::uint8_t s_meter = 0;
  std::uint8_t po_meter = 0;
  std::uint8_t swr_meter = 0;
  std::uint8_t alc_meter = 0;
  std::uint8_t comp_meter = 0;

  // ===== link state and timers =====
  bool link_up = false;
  // A radio link was started in this run: the first one's session releases
  // the transmitter once, as a run that died may have left it keyed.
  bool radio_linked_once = false;
  bool radio_synced = false;
  bool network_active = false;
  bool rc28_connected = false;
  std::uint64_t reconnect_attempts = 0;
  std::optional<Instant> reconnect_deadline;
  std::uint64_t last_freq_sent = 14'074'000;
  Instant last_freq_sent_at{};
  Instant last_local_action{};

  // ===== floating windows (geometry and show flags are in `settings`; the
  // spectrum window's show flag is scope.show_window) =====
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
  // While the stored settings are unread: the record the program started on
  // (the defaults). When a later read succeeds, what differs from it now is
  // what the user changed meanwhile, and wins over the stored values.
  std::optional<SettingsRecord> unread_start_record;
  // The last save failed and said so; the next one that succeeds clears it,
  // and replaces what it said on the status line, when that still shows.
  bool settings_save_failed = false;
  std::string save_failure_shown;

  // ===== texts, lists and forms =====
  std::string frequency_text = "14.074000";
  std::string status_line{kReadyStatus};
  // The serial-loss report `status_line` was last set to: the next sync clears
  // it, unless another text has replaced it meanwhile.
  std::optional<std::string> serial_loss_shown;
  std::vector<MemoryEntry> memories;
  // Why the memories could not be read at the last reload; the lists show it
  // instead of an empty list.
  std::optional<std::string> memories_error;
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
  // The last failure of the memory manager's store or delete, in full: shown
  // wrapped under its form, where the operator acted, while the main bar has
  // room for its start only. Emptied by the next store or delete that succeeds.
  std::string memory_manager_notice;
  std::string csv_settings_path = "settings_backup.csv";
  std::string csv_memories_path = "memories_backup.csv";
  std::string csv_eibi_path = "eibi_backup.csv";
  std::string csv_status{kCsvWaitingStatus};
  std::string wiki_text;

 private:
  explicit App(AppServices services);
  // Keeps the new link's worker; a refused thread ends the process.
  void adopt_link_worker(Result<WorkerThread> started);

  AppServices services_;
};

// Writes the whole settings record (every pair, one transaction) and rewrites
// waterfall_history.bin. While the stored settings have not been read it first
// reads them again, without waiting for a lock another connection holds: still
// unreadable, nothing is written; readable, they are taken into `app`
// (adopt_stored_settings) and then saved. A failed write is told once on the
// status line and on stderr, until a save succeeds again.
void save_settings(App& app);
// The same save, telling whether the settings record is now stored (the
// history file aside): the error says why not.
Status store_settings(App& app);

// Takes stored settings read after start-up into the running program as
// App::create would have: the settings record, the waterfall history, the
// memories and EiBi lists, the windows' places; the next radio event pushes the
// state to a linked radio again. A setting the user changed since the start
// (it differs from `unread_start_record`) keeps the user's value.
void adopt_stored_settings(App& app, const SettingsMap& stored);

// "{:.6}" of hz / 1 000 000: 14074000 gives "14.074000".
std::string frequency_mhz_text(std::uint64_t hz);

// The ten-line text that info.txt is created with.
std::string_view builtin_wiki_text();

}  // namespace corvane
