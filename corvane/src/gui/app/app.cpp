#include "gui/app/app.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "database/database.h"
#include "database/settings_table.h"
#include "gui/app/app_settings.h"
#include "gui/app/settings/settings_record.h"
#include "gui/app/settings/settings_save.h"
#include "support/text.h"

namespace corvane {

namespace {

constexpr const char* kWikiFile = "info.txt";

constexpr std::string_view kBuiltinWiki =
    "============================================================\n"
    "              CORVANE - MINI WIKI (MULTI-POSTES)\n"
    "============================================================\n"
    "Fichier info.txt éditable.\n"
    "\n"
    "1. CONFIGURATION INITIALE : Ouvrez \"📂 Menu Principal -> ⚙ Paramètres de "
    "Communication\". Choisissez votre modèle d'Icom (IC-7300, IC-705, IC-9700, IC-7100, "
    "IC-7610), son port COM et connectez.\n"
    "2. CONTRÔLE VFO : Molette ou Saisie en MHz, flèches clavier pour fréquence/pas (STEP). "
    "Gère la HF, VHF et UHF jusqu'à 1.3 GHz selon le poste.\n"
    "3. PTT : Barre d'espace active l'émission si la souris est sur l'app. TX LOCK active le "
    "Toggle PTT.\n"
    "4. BASES DE DONNÉES : SQL local + EiBi Space, synchro stations probables automatique à "
    "l'heure UTC.\n"
    "5. BACKUPS : Sauvegardes de vos configurations et de vos mémoires complètes au format "
    "CSV.\n";

// A file saved in a single-byte code page (the usual case on the target systems)
// is shown with its bytes taken as Latin-1 rather than not at all.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Writes the built-in text to a new info.txt whole or not at all: written to a
// temporary file first, then linked in under its name, which also keeps a
// file that appeared meanwhile. A disk that is full leaves no info.txt (the
// next start tries again) rather than an empty one that every later start
// would show.
Status create_wiki_file(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  std::error_code ec;
  {
    errno = 0;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
      return make_error(fmt::format("{} : {}", temp.string(), std::strerror(errno)));
    }
    const bool written =
        std::fwrite(kBuiltinWiki.data(), 1, kBuiltinWiki.size(), f) == kBuiltinWiki.size();
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
      const int code = write_errno != 0 ? write_errno : (errno != 0 ? errno : EIO);
      std::filesystem::remove(temp, ec);
      return make_error(fmt::format("{} : {}", path.string(), std::strerror(code)));
    }
  }
  std::filesystem::create_hard_link(temp, path, ec);
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  if (ec && ec != std::errc::file_exists) {
    return make_error(fmt::format("{} : {}", path.string(), ec.message()));
  }
  return ok_status();
}

// The wiki text: info.txt as it stands, or the built-in text written to a new
// info.txt when none exists. An existing file is never replaced. `created`
// tells whether a missing file could be written.
std::string read_or_create_wiki(const std::filesystem::path& path, Status& created) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) {
    created = create_wiki_file(path);
    if (!created) return std::string(kBuiltinWiki);
  }
  // Something other than a readable file (a folder, a broken link): shown as the
  // built-in text, left in place.
  if (!std::filesystem::is_regular_file(path, ec)) return std::string(kBuiltinWiki);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string(kBuiltinWiki);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::string(kBuiltinWiki);
  if (is_valid_utf8(bytes)) return bytes;
  return latin1_to_utf8(bytes);
}

}  // namespace

std::string_view builtin_wiki_text() { return kBuiltinWiki; }

std::string frequency_mhz_text(std::uint64_t hz) {
  return fmt::format("{:.6f}", static_cast<double>(hz) / 1'000'000.0);
}

App::App(AppServices services) : services_(std::move(services)) {
  if (!services_.clock) services_.clock = system_clock();
  if (!services_.console) services_.console = std_console();
}

App::~App() = default;

App App::create(AppServices services, std::optional<Result<SettingsMap>> stored) {
  App app(std::move(services));
  const AppServices& sv = app.services_;
  const std::string db = app.database_path().string();

  // 1. Serial ports.
  if (sv.list_serial_ports) {
    Result<std::vector<std::string>> ports = sv.list_serial_ports();
    if (ports.ok()) app.serial_ports = std::move(ports.value());
  }
  // The settings are read before anything else touches the database: when they
  // cannot be, the database is left alone for the rest of the start.
  if (!stored) stored = read_settings_table(db);
  app.settings_read = stored->ok();
  // 2. Database.
  if (app.settings_read) (void)app.reload_memories();
  // 3-4, 6-8, 12. Settings (every missing or bad key takes its default).
  SettingsContext context;
  context.default_port_name = default_port_name(app.serial_ports);
  SettingsRecord record =
      read_settings_record(app.settings_read ? stored->value() : SettingsMap{}, context);
  apply_settings_record(app, record);
  if (sv.resolve_keyer_output_device) sv.resolve_keyer_output_device(app.keyer);

  // 5. Current VFO (the record already holds the active VFO's values).
  app.last_freq_sent = app.settings.frequency;
  app.frequency_text = frequency_mhz_text(app.settings.frequency);
  app.scope.centre_frequency = app.settings.frequency;
  if (app.settings_read) app.refresh_eibi_lists();

  // 9. Waterfall history, cut at the width of the image, as many rows as it shows.
  Result<std::vector<HistoryRow>> rows =
      read_waterfall_history(app.history_path(), app.scope.width, app.scope.rows);
  if (rows.ok()) {
    app.scope.history = std::move(rows.value());
    app.scope.rebuild_waterfall_image();
  }

  // 10. Wiki text.
  Status wiki_created = ok_status();
  app.wiki_text = read_or_create_wiki(app.wiki_path(), wiki_created);
  if (!wiki_created) {
    sv.console->err(fmt::format(fmt::runtime(kWikiNotCreatedLine), wiki_created.error()));
  }

  // 11. Windows below their minimum size: corrected, and stored at once when the
  // stored settings are known (never over settings that could not be read).
  if (correct_window_minima(record)) {
    apply_window_sizes(app, record);
    if (app.settings_read) {
      // The notice says the sizes were stored only when they were.
      const Status saved = save_settings_batch(window_size_pairs(record), db);
      if (saved) {
        sv.console->out(kWindowMinimaNotice);
      } else {
        sv.console->err(fmt::format(fmt::runtime(kWindowMinimaUnsavedLine), saved.error()));
      }
    }
  }

  // 13. The rest.
  const Instant now = sv.clock->now();
  app.last_freq_sent_at = now;
  app.last_local_action = now;
  app.stop_flag = make_stop_flag();
  if (!app.settings_read) app.unread_start_record = settings_record_from_app(app);
  if (app.memories_error) {
    app.status_line = keyed_text(kMemoriesUnreadKey, {*app.memories_error});
  } else if (app.settings_read) {
    app.status_line = std::string(kReadyStatus);
  } else {
    app.status_line = keyed_text(kSettingsUnreadKey, {stored->error()});
    sv.console->err(fmt::format(fmt::runtime(kSettingsUnreadLine), stored->error()));
    // The memories were not read either: the lists say why rather than look
    // empty, until a later read of the settings reads them too.
    app.memories_error = stored->error();
  }
  return app;
}

void App::send_command(const RadioCommand& command) {
  if (command_sender) (void)command_sender->send(command);
}

void App::send_state(std::vector<RadioCommand>& push) {
  if (state_sender) {
    (void)state_sender->send_batch(push);
  } else if (command_sender) {
    (void)command_sender->send_batch(push);
  }
  push.clear();
}

void App::stamp_local_action() { last_local_action = services_.clock->now(); }

void App::refresh_eibi_lists() {
  const std::string db = database_path().string();
  eibi_results = search_eibi(eibi_search_text, settings.frequency, db);
  stations_near_vfo = stations_near(settings.frequency, db);
}

bool App::poll_eibi_import() {
  if (!eibi_status_receiver.in_progress()) return false;
  EibiImportPoll poll = eibi_status_receiver.poll();
  if (!poll.texts.empty()) status_line = poll.texts.back();
  if (poll.finished) {
    refresh_eibi_lists();
    names_changed = true;
  }
  return !poll.texts.empty() || poll.finished;
}

void App::stop_own_store_work() {
  if (!eibi_status_receiver.in_progress()) return;
  if (eibi_status_receiver.stop_and_join()) refresh_eibi_lists();
}

std::string_view store_busy_reason(const App& app) {
  return app.eibi_status_receiver.holds_database() ? kStoreBusyImportReason : kStoreBusyReason;
}

std::string store_failure_reason(const App& app, const LockWaitBudget& wait,
                                 std::string_view error) {
  return wait.gave_up() ? std::string(store_busy_reason(app)) : std::string(error);
}

namespace {

Status nothing_written_busy(const App& app) {
  return make_error(keyed_text(kStoreBusyNothingWrittenKey, {store_busy_reason(app)}));
}

}  // namespace

Status App::save_memory(const MemoryEntry& memory, std::optional<std::int32_t> replacing) {
  const std::string db = database_path().string();
  // The memory is written in one transaction, so a write that gave up stored nothing.
  LockWaitBudget wait(kStoreLockWait);
  Status stored = ok_status();
  if (replacing) {
    MemoryEntry row = memory;
    row.id = *replacing;
    stored = update_memory(row, db);
  } else {
    stored = add_memory(memory, db);
  }
  if (!stored && wait.gave_up()) return nothing_written_busy(*this);
  // Read again whatever the write gave: a memory deleted elsewhere leaves the
  // list too. A write that cannot be read back (a damaged table) never shows,
  // so it is no success.
  const Status reread = reload_memories();
  if (!stored) return stored;
  // The new name may hold characters the font does not have yet.
  names_changed = true;
  // Stored; only the lock kept the list from being read back (the status line
  // says so), which the next reload catches up with.
  if (!reread && wait.gave_up()) return ok_status();
  return reread;
}

Status App::remove_memory(std::int32_t id) {
  LockWaitBudget wait(kStoreLockWait);
  const Status deleted = delete_memory(id, database_path().string());
  if (!deleted && wait.gave_up()) return nothing_written_busy(*this);
  const Status reread = reload_memories();
  if (!deleted) return deleted;
  if (!reread && wait.gave_up()) return ok_status();
  return reread;
}

Status App::reload_memories() {
  LockWaitBudget wait(kStoreLockWait);
  Result<std::vector<MemoryEntry>> read = init_and_read_memories(database_path().string());
  if (!read && wait.gave_up()) {
    // The table may be whole: the list shown stays, and is not called unreadable.
    const std::string_view reason = store_busy_reason(*this);
    status_line = keyed_text(kMemoriesNotRereadKey, {reason});
    return make_error(std::string(reason));
  }
  if (!read) {
    status_line = keyed_text(kMemoriesUnreadKey, {read.error()});
    if (memories_error != read.error()) {
      services_.console->err(fmt::format(fmt::runtime(kMemoriesUnreadLine),
                                         worded_text(language_config, read.error())));
    }
    memories_error = read.error();
    return make_error(read.error());
  }
  memories = std::move(read.value());
  memories_error.reset();
  return ok_status();
}

SettingsMap App::read_stored_settings() const {
  // Read for what a window shows, on the GUI thread: a lock another program
  // holds is not waited for (an empty map, as for any failed read).
  Result<SettingsMap> stored =
      read_settings_table(database_path().string(), kSettingsRetryBusyTimeoutMs);
  if (!stored) return {};
  return std::move(stored.value());
}

Status App::store_setting(std::string_view key, std::string_view value) {
  LockWaitBudget wait(kStoreLockWait);
  const Status saved =
      save_settings_batch({{std::string(key), std::string(value)}}, database_path().string());
  if (!saved) return make_error(store_failure_reason(*this, wait, saved.error()));
  return saved;
}

std::filesystem::path App::database_path() const {
  return services_.working_dir / std::string(kDefaultDatabasePath);
}

std::filesystem::path App::history_path() const {
  return services_.working_dir / std::string(kWaterfallHistoryFile);
}

std::filesystem::path App::wiki_path() const { return services_.working_dir / kWikiFile; }

}  // namespace corvane
