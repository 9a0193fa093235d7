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
  SdlStream(std::unique_ptr<Processor> processor, int channels)
      : processor_(std::move(processor)), channels_(channels) {}

  ~SdlStream() override {
    // Closing pauses the device and joins its audio thread.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }

  bool open(const std::string& name, StreamConfig config, bool capture) {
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
    // An unnamed device can only be reached as the default one.
    device_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), capture ? 1 : 0, &want,
                                  &have, 0);
    return device_ != 0;
  }

  bool start() override {
    SDL_PauseAudioDevice(device_, 0);
    return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
  }

 private:
  static void SDLCALL trampoline(void* user, Uint8* bytes, int length) {
    auto* self = static_cast<SdlStream*>(user);
    const std::size_t frames = static_cast<std::size_t>(length) /
                               (sizeof(float) * static_cast<std::size_t>(self->channels_));
    if constexpr (std::is_same_v<Processor, CaptureProcessor>) {
      self->processor_->process(reinterpret_cast<const float*>(bytes), frames, self->channels_);
    } else {
      self->processor_->fill(reinterpret_cast<float*>(bytes), frames, self->channels_);
    }
  }

  std::unique_ptr<Processor> processor_;
  int channels_;
  SDL_AudioDeviceID device_ = 0;
};

template <typename Processor>
std::unique_ptr<AudioStream> build(const std::string& name, StreamConfig config,
                                   std::unique_ptr<Processor> processor, bool capture) {
  if (config.channels <= 0 || config.channels > 255 || config.sample_rate <= 0) return nullptr;
  auto stream = std::make_unique<SdlStream<Processor>>(std::move(processor), config.channels);
  if (!stream->open(name, config, capture)) return nullptr;
  return stream;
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
                                                         const std::string& name) {
  const int count = SDL_GetNumAudioDevices(is_capture(direction));
  for (int i = 0; i < count; ++i) {
    const char* device = SDL_GetAudioDeviceName(i, is_capture(direction));
    if ((device != nullptr ? device : "") != name) continue;
    SDL_AudioSpec spec{};
    if (SDL_GetAudioDeviceSpec(i, is_capture(direction), &spec) != 0) return std::nullopt;
    // Some drivers leave fields they do not know at zero.
    return StreamConfig{spec.channels > 0 ? spec.channels : 1, spec.freq > 0 ? spec.freq : 48000};
  }
  return std::nullopt;
}

std::unique_ptr<AudioStream> SdlAudioHost::build_capture(
    const std::string& name, StreamConfig config, std::unique_ptr<CaptureProcessor> processor) {
  return build(name, config, std::move(processor), true);
}

std::unique_ptr<AudioStream> SdlAudioHost::build_playback(
    const std::string& name, StreamConfig config, std::unique_ptr<PlaybackProcessor> processor) {
  return build(name, config, std::move(processor), false);
}

}  // namespace velmora
