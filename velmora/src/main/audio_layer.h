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

// A device as START opens it: by its listed name, or (no name) the system's default device.
using DeviceName = std::optional<std::string>;

// The name the configuration gives for the system's default device.
inline constexpr const char* kDefaultDeviceName = "Default";

struct StreamConfig {
  int channels = 1;
  int sample_rate = 48000;
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual bool start() = 0;
  // True once the started device has gone (unplugged, or dropped by the sound server): the
  // stream then records or plays nothing until it is opened again.
  virtual bool lost() const = 0;
  // Closes the device (its audio thread ends) and opens and starts `name` in its place with
  // the same processor and configuration; false when that cannot be done now.
  virtual bool reopen(const DeviceName& name) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // Names in the host's order, an empty text for a device whose name cannot be read. Empty
  // optional when the host cannot enumerate at all.
  virtual std::optional<std::vector<std::string>> device_names(DeviceDirection direction) = 0;

  // The device's own channel count and rate; empty when it cannot be read, or (no name) when
  // the system has no default device in that direction.
  virtual std::optional<StreamConfig> default_config(DeviceDirection direction,
                                                     const DeviceName& name) = 0;

  // Streams of 32-bit float samples at the given configuration with the default buffer size,
  // built paused. Empty when the device cannot be opened that way.
  virtual std::unique_ptr<AudioStream> build_capture(
      const DeviceName& name, StreamConfig config, std::unique_ptr<CaptureProcessor> processor) = 0;
  virtual std::unique_ptr<AudioStream> build_playback(
      const DeviceName& name, StreamConfig config,
      std::unique_ptr<PlaybackProcessor> processor) = 0;
};

}  // namespace velmora
