#include "voip_app.h"

#include <algorithm>

namespace velmora {
namespace {

bool device_present(AudioHost& audio, DeviceDirection direction, const std::string& name) {
  auto names = audio.device_names(direction);
  return names && std::find(names->begin(), names->end(), name) != names->end();
}

}  // namespace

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
  // A host that cannot enumerate leaves the lists empty; START then reports the missing device.
  app->input_devices =
      audio.device_names(DeviceDirection::Capture).value_or(std::vector<std::string>{});
  app->output_devices =
      audio.device_names(DeviceDirection::Playback).value_or(std::vector<std::string>{});
  app->runtime = std::make_unique<Runtime>();
  return app;
}

void save_config(const VoipApp& app) { write_config(app.config_path, app.config); }

void start_session(VoipApp& app) {
  if (app.session_running->load()) return;
  save_config(app);
  app.error_message.reset();
  const RoleSettings settings = active_settings(app.config);

  // Both searches run even when the first fails.
  const bool input_found =
      device_present(*app.audio, DeviceDirection::Capture, settings.selected_input);
  const bool output_found =
      device_present(*app.audio, DeviceDirection::Playback, settings.selected_output);
  if (!input_found || !output_found) {
    app.error_message = kDeviceNotFoundText;
    return;
  }

  const auto input_config =
      app.audio->default_config(DeviceDirection::Capture, settings.selected_input);
  const auto output_config =
      app.audio->default_config(DeviceDirection::Playback, settings.selected_output);
  if (!input_config || !output_config) {
    app.error_message = kStreamFailedText;
    return;
  }

  auto [frame_sender, frame_receiver] = make_frame_queue();
  auto [packet_producer, packet_consumer] = make_packet_queue();
  LinkSettings link = link_settings(settings.local_port, settings.remote_ip, settings.remote_port);

  auto capture = app.audio->build_capture(
      settings.selected_input, *input_config,
      std::make_unique<CaptureProcessor>(std::move(frame_sender), app.input_level));
  std::unique_ptr<AudioStream> playback;
  if (capture) {
    playback = app.audio->build_playback(
        settings.selected_output, *output_config,
        std::make_unique<PlaybackProcessor>(std::move(packet_consumer), app.output_level,
                                            output_config->sample_rate));
  }
  if (!capture || !playback || !capture->start() || !playback->start()) {
    capture.reset();
    playback.reset();
    app.error_message = kStreamFailedText;
    return;
  }
  app.input_stream = std::move(capture);
  app.output_stream = std::move(playback);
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
  if (app.link) {
    app.link->stop();
    app.link.reset();
  }
  // A datagram decoded while the flags were being cleared may have set the light again
  // before the close took effect on the link's strand; after the close nothing can.
  app.link_up->store(false);
}

}  // namespace velmora
