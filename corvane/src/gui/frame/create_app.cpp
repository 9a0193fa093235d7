/*
 * Builds the App from the stored settings, then starts the RC-28 worker and joins the two through
 * a pair of channels: events come in, LED words go out. The link and the worker get the same
 * waker.
 */
#include "gui/frame/create_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "database/settings_table.h"
#include "gui/frame/frame_loop.h"

namespace corvane {
App create_app(LanguageConfig language, GuiContext& gui, AppServices services,
               std::function<Result<WorkerThread>(Rc28Params)> start_knob,
               std::optional<Result<SettingsMap>> stored) {
  WakerPtr waker = gui.waker();
  services.link.waker = waker;
  // Must run before App::create, because services, which holds the working directory, is moved
  // into it.
  if (!stored) {
    stored = read_settings_table((services.working_dir / kDefaultDatabasePath).string());
  }
  // After a failed read the language passed in stays active, and App::create still receives the
  // error.
  if (stored->ok()) {
    const SettingsMap& settings = stored->value();
    if (auto it = settings.find("active_language"); it != settings.end()) {
      language.active_language = it->second;
    }
  }
  App app = App::create(std::move(services), std::move(stored));
  app.language_config = std::move(language);
  app.windows = host_window_commands(gui);
  frame_parts_of(app) = program_frame_parts();

  auto [event_sender, event_receiver] = make_channel<Rc28Event>();
  auto [led_sender, led_receiver] = make_channel<Rc28LedWord>();
  Rc28Params params{std::move(event_sender), std::move(led_receiver), waker};
  params.clock = app.services().clock;
  params.console = app.services().console;
  // An empty start_knob selects start_rc28_thread; a caller may pass its own starter instead.
  Result<WorkerThread> started =
      start_knob ? start_knob(std::move(params)) : start_rc28_thread(std::move(params));
  if (!started.ok()) {
    std::fputs("Error: impossible de démarrer le fil du bouton RC-28\n", stderr);
    std::abort();
  }
  app.rc28_worker = std::move(started.value());
  app.rc28_event_receiver = std::move(event_receiver);
  app.rc28_led_sender = std::move(led_sender);
  return app;
}

}  // namespace corvane
