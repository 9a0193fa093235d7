#include "sdl_audio_host.h"

#include <SDL.h>

#include <algorithm>

namespace velmora {
namespace {

int is_capture(DeviceDirection direction) { return direction == DeviceDirection::Capture ? 1 : 0; }

Uint16 device_buffer_frames(int sample_rate) {
  return static_cast<Uint16>(std::clamp(sample_rate / 100, 64, 4096));
}

// The SDL audio thread calls back with a byte buffer; ours are always 32-bit floats.
template <typename Processor>
class SdlStream : public AudioStream {
 public:
  SdlStream(std::unique_ptr<Processor> processor, StreamConfig config, bool capture)
      : processor_(std::move(processor)), config_(config), capture_(capture) {}

  ~SdlStream() override { close(); }

  bool open(const DeviceName& name) {
    const StreamConfig config = config_;
    SDL_AudioSpec want{};
    want.freq = config.sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(config.channels);
    // About 10 ms per callback. SDL's default (4096 frames, 85 ms) would put most of a
    // conversation's delay in the device buffers; with a named size SDL also asks the sound
    // server (PulseAudio, PipeWire) for a latency of that buffer.
    want.samples = device_buffer_frames(config.sample_rate);
    want.callback = &SdlStream::trampoline;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No name is SDL's way to the system's default device, and the only way to a device
    // whose name cannot be read.
    const char* device_name = name && !name->empty() ? name->c_str() : nullptr;
    device_ = SDL_OpenAudioDevice(device_name, capture_ ? 1 : 0, &want, &have, 0);
    started_ = false;
    return device_ != 0;
  }

  bool start() override {
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    started_ = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
    return started_;
  }

  // SDL stops a device whose hardware is gone and never starts it again by itself (a lost
  // capture device would otherwise go on feeding silence).
  bool lost() const override {
    return started_ && (device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED);
  }

  bool reopen(const DeviceName& name) override {
    close();
    return open(name) && start();
  }

 private:
  // Closing pauses the device and joins its audio thread: the processor is ours alone after.
  void close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  static void SDLCALL trampoline(void* user, Uint8* bytes, int length) {
    auto* self = static_cast<SdlStream*>(user);
    const int channels = self->config_.channels;
    const std::size_t frames =
        static_cast<std::size_t>(length) / (sizeof(float) * static_cast<std::size_t>(channels));
    if constexpr (std::is_same_v<Processor, CaptureProcessor>) {
      self->processor_->process(reinterpret_cast<const float*>(bytes), frames, channels);
    } else {
      self->processor_->fill(reinterpret_cast<float*>(bytes), frames, channels);
    }
  }

  std::unique_ptr<Processor> processor_;
  StreamConfig config_;
  bool capture_;
  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
};

template <typename Processor>
std::unique_ptr<AudioStream> build(const DeviceName& name, StreamConfig config,
                                   std::unique_ptr<Processor> processor, bool capture) {
  if (config.channels <= 0 || config.channels > 255 || config.sample_rate <= 0) return nullptr;
  auto stream = std::make_unique<SdlStream<Processor>>(std::move(processor), config, capture);
  if (!stream->open(name)) return nullptr;
  return stream;
}

// Some drivers leave fields they do not know at zero.
StreamConfig config_of(const SDL_AudioSpec& format) {
  return StreamConfig{format.channels > 0 ? format.channels : 1,
                      format.freq > 0 ? format.freq : 48000};
}

}  // namespace

std::optional<std::vector<std::string>> SdlAudioHost::device_names(DeviceDirection direction) {
  const int count = SDL_GetNumAudioDevices(is_capture(direction));
  if (count < 0) return std::nullopt;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, is_capture(direction));
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

std::optional<StreamConfig> SdlAudioHost::default_config(DeviceDirection direction,
                                                         const DeviceName& name) {
  const int capture = is_capture(direction);
  const int count = SDL_GetNumAudioDevices(capture);
  if (!name) {
    char* default_name = nullptr;
    SDL_AudioSpec format{};
    if (SDL_GetDefaultAudioInfo(&default_name, &format, capture) == 0) {
      SDL_free(default_name);
      return config_of(format);
    }
    // A driver that cannot name its default device still opens one when there is any; SDL
    // converts from the usual mono or stereo at 48 kHz.
    if (count > 0) return StreamConfig{capture != 0 ? 1 : 2, 48000};
    return std::nullopt;
  }
  for (int i = 0; i < count; ++i) {
    const char* device = SDL_GetAudioDeviceName(i, capture);
    if ((device != nullptr ? device : "") != *name) continue;
    SDL_AudioSpec format{};
    if (SDL_GetAudioDeviceSpec(i, capture, &format) != 0) return std::nullopt;
    return config_of(format);
  }
  return std::nullopt;
}

std::unique_ptr<AudioStream> SdlAudioHost::build_capture(
    const DeviceName& name, StreamConfig config, std::unique_ptr<CaptureProcessor> processor) {
  return build(name, config, std::move(processor), true);
}

std::unique_ptr<AudioStream> SdlAudioHost::build_playback(
    const DeviceName& name, StreamConfig config, std::unique_ptr<PlaybackProcessor> processor) {
  return build(name, config, std::move(processor), false);
}

}  // namespace velmora
