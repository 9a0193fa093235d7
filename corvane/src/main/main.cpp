// corvane: the main bar of the floating desktop and, around it, the floating
// windows of the station. Start-up runs in a fixed order before the window
// host takes the thread over.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "database/memory_queries.h"
#include "database/settings_table.h"
#include "gui/app/app_services.h"
#include "gui/app/app_version.h"
#include "gui/frame/create_app.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/renderer_choice.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/translations_keyed.h"
#include "gui/view_layout/window_host.h"
#include "main/update_check.h"
#include "platform/folder_lock.h"
#include "platform/message_box.h"
#include "platform/timer_resolution.h"
#include "support/console.h"

namespace corvane {
namespace {

void load_translations(LanguageConfig& language) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    const std::filesystem::path beside = exe.parent_path() / "languages.json";
    if (std::filesystem::exists(beside, ec) && load_language_config(language, beside).ok()) {
      return;
    }
  }
  const std::filesystem::path here = "languages.json";
  if (std::filesystem::exists(here, ec)) (void)load_language_config(language, here);
}

// A second program on the same folder would write its own stale copy of every
// setting over the first one's when it closes. Keys of the texts that say so.
constexpr std::string_view kFolderInUseKey = "status_folder_in_use";
constexpr std::string_view kFolderLockUnavailableKey = "status_folder_lock_unavailable";

// The language the operator chose, for what is said before the program's
// start: the translation file's, then the stored setting's, read without
// waiting for the running program's lock.
LanguageConfig start_language() {
  LanguageConfig language;
  load_translations(language);
  Result<SettingsMap> stored = read_settings_table(kDefaultDatabasePath, 0);
  if (stored.ok()) {
    if (auto it = stored->find("active_language"); it != stored->end()) {
      language.active_language = it->second;
    }
  }
  return language;
}

// None when another program already runs in the working folder (said on
// standard error and in a box); otherwise the lock to hold for this run.
std::optional<FolderLock> lock_working_folder(ConsoleSink& console) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) folder = ".";
  FolderLock lock = FolderLock::acquire(folder);
  if (lock.state() == FolderLock::State::InUse) {
    const std::string text =
        worded_text(start_language(), keyed_text(kFolderInUseKey, {folder.string()}));
    console.err(text);
    (void)show_error_box("Corvane", text);
    return std::nullopt;
  }
  if (lock.state() == FolderLock::State::Unavailable) {
    LanguageConfig language;
    load_translations(language);
    console.err(worded_text(language, keyed_text(kFolderLockUnavailableKey, {lock.error()})));
  }
  return lock;
}

bool gpu_option_given(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--directx" || arg == "--gpu") return true;
  }
  return false;
}

int run(int argc, char** argv) {
  // The 1 ms timer resolution the frame pacing relies on, for the whole run.
  const TimerResolutionGuard timer_resolution;
  set_app_version(kRunningVersion.major, kRunningVersion.minor, kRunningVersion.patch);

  // Without a screen nothing of the program can be seen or used: say so and
  // end before any file is created.
  if (const Status screen = check_screen_available(); !screen) {
    std::fprintf(stderr, "Error: %s\n", screen.error().c_str());
    return 1;
  }

  // Held until the program ends; the system releases it if the process dies.
  const std::optional<FolderLock> folder_lock = lock_working_folder(*std_console());
  if (!folder_lock) return 1;

  if (check_for_update()) return 0;

  LanguageConfig language;
  load_translations(language);

  const std::string title = fmt::format("Corvane Pro --Quenwal-- - V{}", app_version());

  const bool gpu_option = gpu_option_given(argc, argv);
  // Read once for the whole start: App::create takes this same reading, so a
  // locked database holds the start for one busy time-out only.
  Result<SettingsMap> stored = read_settings_table();
  std::optional<std::string> stored_renderer;
  if (stored.ok()) {
    const SettingsMap& settings = stored.value();
    if (auto it = settings.find("graphics_renderer"); it != settings.end()) {
      stored_renderer = it->second;
    }
    if (auto it = settings.find("active_language"); it != settings.end()) {
      language.active_language = it->second;
    }
  }
  // The GL driver is looked at only when neither the settings nor the
  // command line choose.
  const RendererChoice renderer =
      chosen_renderer(stored_renderer, gpu_option)
          ? choose_renderer(stored_renderer, gpu_option, GlDriverSigns{})
          : choose_renderer(stored_renderer, gpu_option, gather_gl_driver_signs());

  HostOptions options;
  options.title = title;
  options.position = {0.0f, 0.0f};
  options.inner_size = {900.0f, 45.0f};
  options.resizable = false;
  options.always_on_top = true;
  options.renderer = renderer.kind;
  options.software_renderer = renderer.software;
  options.font_cache_path = default_font_cache_path();
  // The names' characters are known before the first atlas is made, so that
  // it is made once. A database whose settings could not be read is left
  // alone (App::create says why).
  if (stored.ok()) options.glyphs = name_code_points();

  auto host = WindowHost::create(std::move(options));
  if (!host) {
    std::fprintf(stderr, "Error: %s\n", host.error().c_str());
    return 1;
  }
  App app = create_app(std::move(language), **host, system_app_services(), {}, std::move(stored));
  const Status status = (*host)->run([&app](GuiContext& gui) { app.update(gui); },
                                     [&app](GuiContext& gui) { app.take_worker_news(gui); });
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::run(argc, argv); }
