// The sound-device layer as the bridges, the keyer and the device lists see it:
// the host's devices with their names, each device's default stream format,
// callback-driven capture and playback streams, and an output with a player
// for audio files. The program uses the SDL implementation (sdl_audio_system.h);
// tests hand in fakes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace corvane {

enum class AudioDirection { Capture, Playback };

// Sample formats of a stream; the bridges handle the first three only.
enum class SampleFormat { I16, U16, F32, Other };

// The descriptive texts of a device: a first text and the sound adapter's name.
struct DeviceDescription {
  std::optional<std::string> first_text;
  std::optional<std::string> adapter_text;
  friend bool operator==(const DeviceDescription&, const DeviceDescription&) = default;
};

struct AudioDevice {
  // What the layer opens the device by.
  std::string id;
  // None when the layer cannot read it.
  std::optional<std::string> name;
  std::optional<DeviceDescription> description;
  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

struct StreamConfig {
  int channels = 0;
  int sample_rate = 0;
  SampleFormat format = SampleFormat::F32;
};

// Called on the stream's audio thread with the raw interleaved buffer of the
// stream's format: filled by a capture stream, to be filled for a playback one.
using StreamDataCallback = std::function<void(void* data, std::size_t bytes)>;
// Run-time errors of a stream, with the layer's text.
using StreamErrorCallback = std::function<void(const std::string& error)>;

// A built stream, paused until started. Releasing it ends its audio thread and
// waits for it (the data callback and what it holds are released then).
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual Status start() = 0;
  virtual void pause() = 0;
  // Set once a started stream has stopped by itself (its device went away): the layer's
  // text. Looked at from the GUI thread.
  virtual std::optional<std::string> lost() const { return std::nullopt; }
};
using AudioStreamPtr = std::unique_ptr<AudioStream>;

// An output with one player on its mixer. Releasing it stops the sound at once.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Decodes the file and plays it once from its start at full volume; the
  // error is the decoder's text.
  virtual Status play_file(const std::filesystem::path& path) = 0;
};
using SoundOutputPtr = std::unique_ptr<SoundOutput>;

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // The host's devices of a direction, in the layer's order.
  virtual Result<std::vector<AudioDevice>> devices(AudioDirection direction) = 0;
  // The host's default device of a direction, when there is one.
  virtual std::optional<AudioDevice> default_device(AudioDirection direction) = 0;
  virtual Result<StreamConfig> default_config(const AudioDevice& device,
                                              AudioDirection direction) = 0;
  // Builds a paused stream with the layer's default buffer size.
  virtual Result<AudioStreamPtr> build_stream(const AudioDevice& device, AudioDirection direction,
                                              const StreamConfig& config, StreamDataCallback data,
                                              StreamErrorCallback error) = 0;
  // An output with a player on `device`, or on the host's default output when
  // `device` is null.
  virtual Result<SoundOutputPtr> open_output(const AudioDevice* device) = 0;
  // The total length in seconds of an audio file as the decoder reports it;
  // none when the file cannot be opened or decoded or its length is unknown.
  virtual std::optional<double> file_duration(const std::filesystem::path& path) = 0;
  // Called once a frame: lets go of what the device queries since the previous call did not
  // need (a layer may keep the host's sound system up between queries made frame after frame,
  // as an open device list does). Streams and outputs keep what they need themselves.
  virtual void release_unused() {}
  // The caller's device queries are over (a look at the lists that is not
  // repeated on the next frame): lets go at once of what they needed, rather
  // than at the second release_unused after them.
  virtual void queries_done() {}
};

using AudioSystemPtr = std::shared_ptr<AudioSystem>;

}  // namespace corvane
