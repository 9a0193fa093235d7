// The audio device layer on SDL2 audio (the system's default host). SDL's audio subsystem
// must be initialised before use.
#pragma once

#include "audio_layer.h"

namespace velmora {

class SdlAudioHost : public AudioHost {
 public:
  std::optional<std::vector<std::string>> device_names(DeviceDirection direction) override;
  std::optional<StreamConfig> default_config(DeviceDirection direction,
                                             const DeviceName& name) override;
  std::unique_ptr<AudioStream> build_capture(const DeviceName& name, StreamConfig config,
                                             std::unique_ptr<CaptureProcessor> processor) override;
  std::unique_ptr<AudioStream> build_playback(
      const DeviceName& name, StreamConfig config,
      std::unique_ptr<PlaybackProcessor> processor) override;
};

}  // namespace velmora
