#include "voip_app.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace velmora {
namespace {

// "Name (2)" -> "Name": the number a sound system adds to a device it sees again after an
// unplug, or next to another of the same name.
std::string_view without_number(std::string_view name) {
  if (name.size() < 4 || name.back() != ')') return name;
  const auto open = name.rfind(" (");
  if (open == std::string_view::npos || open + 3 > name.size() - 1) return name;
  const std::string_view digits = name.substr(open + 2, name.size() - open - 3);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return name;
  return name.substr(0, open);
}

constexpr auto kDeviceCheckPeriod = std::chrono::seconds(1);

std::string describe(const std::string& name) { return name.empty() ? "(sans nom)" : name; }

std::optional<std::string> lost_message(const VoipApp& app) {
  if (app.input_lost && app.output_lost) {
    return "Périphériques audio perdus : " + describe(app.session_input) + ", " +
           describe(app.session_output) + ". En attente de leur retour...";
  }
  if (app.input_lost) {
    return "Entrée audio perdue : " + describe(app.session_input) + ". En attente de son retour...";
  }
  if (app.output_lost) {
    return "Sortie audio perdue : " + describe(app.session_output) +
           ". En attente de son retour...";
  }
  return std::nullopt;
}

// A lost stream of the running session: its device opened again if it is listed again.
// True when it came back now.
bool reopen_stream(VoipApp& app, AudioStream* stream, DeviceDirection direction,
                   const std::string& wanted, bool& lost) {
  if (stream == nullptr || !lost) return false;
  const std::optional<DeviceName> device = resolve_device(app, direction, wanted);
  if (!device || !stream->reopen(*device)) return false;
  lost = false;
  return true;
}

}  // namespace

std::optional<std::string> find_device(const std::vector<std::string>& names,
                                       const std::string& wanted) {
  if (std::find(names.begin(), names.end(), wanted) != names.end()) return wanted;
  const std::string_view base = without_number(wanted);
  for (const std::string& name : names) {
    if (without_number(name) == base) return name;
  }
  return std::nullopt;
}

void refresh_device_lists(VoipApp& app) {
  // A host that cannot enumerate leaves the lists empty; START then reports the missing device.
  app.input_devices =
      app.audio->device_names(DeviceDirection::Capture).value_or(std::vector<std::string>{});
  app.output_devices =
      app.audio->device_names(DeviceDirection::Playback).value_or(std::vector<std::string>{});
}

VoipApp::~VoipApp() {
  if (link) {
    link->stop();
    link.reset();
  }
  if (runtime) runtime->shutdown();
  input_stream.reset();
  output_stream.reset();
}

std::unique_ptr<VoipApp> build_app(AudioHost& audio, std::filesystem::path config_path) {
  auto app = std::make_unique<VoipApp>();
  app->audio = &audio;
  app->config_path = std::move(config_path);
  app->config = load_config(app->config_path);
  refresh_device_lists(*app);
  app->runtime = std::make_unique<Runtime>();
  return app;
}

void save_config(const VoipApp& app) { write_config(app.config_path, app.config); }

std::optional<DeviceName> resolve_device(VoipApp& app, DeviceDirection direction,
                                         const std::string& wanted) {
  const std::vector<std::string>& names =
      direction == DeviceDirection::Capture ? app.input_devices : app.output_devices;
  if (std::optional<std::string> found = find_device(names, wanted)) return DeviceName(*found);
  // The configuration's own default names the system's default device, which the sound
  // server may not list under that name.
  if (wanted == kDefaultDeviceName && app.audio->default_config(direction, std::nullopt)) {
    return DeviceName(std::nullopt);
  }
  return std::nullopt;
}

void watch_devices(VoipApp& app, std::chrono::steady_clock::time_point now) {
  if (!app.session_running->load()) return;
  if (app.input_stream && app.input_stream->lost()) app.input_lost = true;
  if (app.output_stream && app.output_stream->lost()) app.output_lost = true;
  bool input_back = false;
  bool output_back = false;
  if ((app.input_lost || app.output_lost) && now >= app.next_device_check) {
    app.next_device_check = now + kDeviceCheckPeriod;
    // The devices as they are now: a reopen looks its device up there.
    refresh_device_lists(app);
    input_back = reopen_stream(app, app.input_stream.get(), DeviceDirection::Capture,
                               app.session_input, app.input_lost);
    output_back = reopen_stream(app, app.output_stream.get(), DeviceDirection::Playback,
                                app.session_output, app.output_lost);
  }
  std::optional<std::string> message = lost_message(app);
  // Standard error gets each change once, as the window shows it.
  if (input_back)
    std::fprintf(stderr, "velmora: entrée audio rétablie : %s\n",
                 describe(app.session_input).c_str());
  if (output_back)
    std::fprintf(stderr, "velmora: sortie audio rétablie : %s\n",
                 describe(app.session_output).c_str());
  if (message && message != app.device_message) {
    std::fprintf(stderr, "velmora: %s\n", message->c_str());
  }
  app.device_message = std::move(message);
}

void start_session(VoipApp& app) {
  if (app.session_running->load()) return;
  save_config(app);
  app.error_message.reset();
  const RoleSettings settings = active_settings(app.config);

  // The devices as they are now (one may have been unplugged and plugged back in since the
  // lists were made); both searches run even when the first fails.
  refresh_device_lists(app);
  const std::optional<DeviceName> input =
      resolve_device(app, DeviceDirection::Capture, settings.selected_input);
  const std::optional<DeviceName> output =
      resolve_device(app, DeviceDirection::Playback, settings.selected_output);
  if (!input || !output) {
    app.error_message = kDeviceNotFoundText;
    return;
  }

  const auto input_config = app.audio->default_config(DeviceDirection::Capture, *input);
  const auto output_config = app.audio->default_config(DeviceDirection::Playback, *output);
  if (!input_config || !output_config) {
    app.error_message = kStreamFailedText;
    return;
  }

  auto [frame_sender, frame_receiver] = make_frame_queue();
  auto [packet_producer, packet_consumer] = make_packet_queue();
  LinkSettings link = link_settings(settings.local_port, settings.remote_ip, settings.remote_port);

  auto capture = app.audio->build_capture(
      *input, *input_config,
      std::make_unique<CaptureProcessor>(std::move(frame_sender), app.input_level));
  std::unique_ptr<AudioStream> playback;
  if (capture) {
    playback = app.audio->build_playback(
        *output, *output_config,
        std::make_unique<PlaybackProcessor>(std::move(packet_consumer), app.output_level,
                                            output_config->sample_rate, &steady_micros,
                                            app.playout = std::make_shared<PlayoutCounters>()));
  }
  if (!capture || !playback || !capture->start() || !playback->start()) {
    capture.reset();
    playback.reset();
    app.error_message = kStreamFailedText;
    return;
  }
  app.input_stream = std::move(capture);
  app.output_stream = std::move(playback);
  app.session_input = settings.selected_input;
  app.session_output = settings.selected_output;
  app.input_lost = false;
  app.output_lost = false;
  app.device_message.reset();
  app.session_running->store(true);
  app.link = start_network_task(app.runtime->context(), std::move(link), std::move(frame_receiver),
                                std::move(packet_producer), app.session_running, app.link_up);
}

void stop_session(VoipApp& app) {
  app.session_running->store(false);
  app.link_up->store(false);
  // Capture first: its end closes the frame queue for the network task.
  app.input_stream.reset();
  app.output_stream.reset();
  app.input_lost = false;
  app.output_lost = false;
  app.device_message.reset();
  if (app.link) {
    app.link->stop();
    app.link.reset();
  }
  // A datagram decoded while the flags were being cleared may have set the light again
  // before the close took effect on the link's strand; after the close nothing can.
  app.link_up->store(false);
}

}  // namespace velmora
