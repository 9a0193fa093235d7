// The frame's audio-bridge supervision and the sound-device lists of the
// communication settings.
#include <string>

#include "gui/app/app.h"
#include "gui/app/audio/audio_catalogue.h"
#include "support/text.h"

namespace corvane {

inline constexpr std::string_view kRxStartFailed = "Échec de l'activation du retour d'écoute RX : ";
inline constexpr std::string_view kTxStartFailed = "Échec de l'activation du pont d'émission TX : ";

void App::supervise_audio_bridges() {
  // A bridge whose device went away says so (its stream's run-time error line)
  // and is stopped; while it is still wanted, the start below then tries again
  // on every frame until the device is back.
  if (rx_bridge && !rx_bridge->running()) stop_rx_bridge();
  if (tx_bridge && !tx_bridge->running()) stop_tx_bridge();
  // RX first: on keying the RX bridge stops before the TX bridge starts, and
  // on unkeying it starts again before the TX bridge stops.
  const bool rx_wanted = link_up && radio_synced && settings.rx_audio_monitor && !ptt_on;
  if (rx_wanted && !rx_bridge) {
    if (Status s = start_rx_bridge(); !s.ok()) {
      services().console->err(std::string(kRxStartFailed) + s.error());
    }
  } else if (!rx_wanted && rx_bridge) {
    stop_rx_bridge();
  }
  const bool tx_wanted = link_up && radio_synced && settings.is_data_mode && ptt_on;
  if (tx_wanted && !tx_bridge) {
    if (Status s = start_tx_bridge(); !s.ok()) {
      services().console->err(std::string(kTxStartFailed) + s.error());
    }
  } else if (!tx_wanted && tx_bridge) {
    stop_tx_bridge();
  }
  if (AudioSystem* audio = services().audio.get()) audio->release_unused();
}

void App::refresh_audio_devices() {
  AudioSystem* audio = services().audio.get();
  if (audio == nullptr) {
    input_device_names.clear();
    output_device_names.clear();
    return;
  }
  input_device_names = unique_device_names(device_display_names(*audio, AudioDirection::Capture));
  output_device_names = unique_device_names(device_display_names(*audio, AudioDirection::Playback));
  struct Fill {
    std::string* setting;
    AudioDirection direction;
  };
  for (const Fill& f : {Fill{&settings.audio_input_device, AudioDirection::Capture},
                        Fill{&settings.audio_output_device, AudioDirection::Playback},
                        Fill{&settings.audio_monitor_device, AudioDirection::Playback},
                        Fill{&settings.audio_mic_device, AudioDirection::Capture}}) {
    if (!trim(*f.setting).empty()) continue;
    std::optional<AudioDevice> d = audio->default_device(f.direction);
    if (d && d->name) *f.setting = *d->name;
  }
  // A look asked for by the operator, not repeated frame after frame: the
  // host's sound system need not stay up for it.
  audio->queries_done();
}

}  // namespace corvane
