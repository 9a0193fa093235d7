// The audio device layer as the node sees it: device names, a device's default stream
// configuration, and callback streams that run our processors. A stream's audio thread ends
// when the stream object is destroyed, so its processor never runs after that.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_callbacks.h"

namespace velmora {

enum class DeviceDirection { Capture, Playback };

struct StreamConfig {
  int channels = 1;
  int sample_rate = 48000;
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual bool start() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // Names in the host's order, an empty text for a device whose name cannot be read. Empty
  // optional when the host cannot enumerate at all.
  virtual std::optional<std::vector<std::string>> device_names(DeviceDirection direction) = 0;

  // The device's own channel count and rate; empty when it cannot be read.
  virtual std::optional<StreamConfig> default_config(DeviceDirection direction,
                                                     const std::string& name) = 0;

  // Streams of 32-bit float samples at the given configuration with the default buffer size,
  // built paused. Empty when the device cannot be opened that way.
  virtual std::unique_ptr<AudioStream> build_capture(
      const std::string& name, StreamConfig config,
      std::unique_ptr<CaptureProcessor> processor) = 0;
  virtual std::unique_ptr<AudioStream> build_playback(
      const std::string& name, StreamConfig config,
      std::unique_ptr<PlaybackProcessor> processor) = 0;
};

}  // namespace velmora
