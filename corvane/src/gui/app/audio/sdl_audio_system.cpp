#include "gui/app/audio/sdl_audio_system.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

namespace corvane {
namespace {

int capture_flag(AudioDirection d) { return d == AudioDirection::Capture ? 1 : 0; }

std::string sdl_error() {
  const char* e = SDL_GetError();
  return e != nullptr && *e != '\0' ? std::string(e) : std::string("erreur audio inconnue");
}

SampleFormat format_of(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_S16SYS:
      return SampleFormat::I16;
    case AUDIO_U16SYS:
      return SampleFormat::U16;
    case AUDIO_F32SYS:
      return SampleFormat::F32;
    default:
      return SampleFormat::Other;
  }
}

SDL_AudioFormat sdl_format(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16:
      return AUDIO_S16SYS;
    case SampleFormat::U16:
      return AUDIO_U16SYS;
    default:
      return AUDIO_F32SYS;
  }
}

// One use of SDL's audio subsystem. SDL counts the uses and runs the subsystem (and with it
// the driver's device watch: with ALSA a thread that looks for new cards several times a
// second) only while one is held.
class AudioUse {
 public:
  AudioUse() : up_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~AudioUse() {
    if (up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  AudioUse(const AudioUse&) = delete;
  AudioUse& operator=(const AudioUse&) = delete;
  bool up() const { return up_; }

 private:
  bool up_;
};

// The callbacks of one stream, reached from SDL's audio thread.
struct StreamCallbacks {
  StreamDataCallback data;
  StreamErrorCallback error;
};

void SDLCALL trampoline(void* user, Uint8* stream, int len) {
  auto* cb = static_cast<StreamCallbacks*>(user);
  if (len > 0) cb->data(stream, static_cast<std::size_t>(len));
}

class SdlStream final : public AudioStream {
 public:
  SdlStream(std::unique_ptr<AudioUse> use, SDL_AudioDeviceID device,
            std::unique_ptr<StreamCallbacks> callbacks)
      : use_(std::move(use)), device_(device), callbacks_(std::move(callbacks)) {}
  // Closing waits for the audio thread; the callbacks go after it.
  ~SdlStream() override { SDL_CloseAudioDevice(device_); }
  Status start() override {
    SDL_PauseAudioDevice(device_, 0);
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return make_error(sdl_error());
    started_ = true;
    return ok_status();
  }
  void pause() override {
    SDL_PauseAudioDevice(device_, 1);
    started_ = false;
  }
  // SDL stops an opened device whose hardware is gone (unplugged, or its sound server
  // dropped it); it never starts again by itself.
  std::optional<std::string> lost() const override {
    if (!started_ || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return std::nullopt;
    return std::string("périphérique déconnecté");
  }

 private:
  std::unique_ptr<AudioUse> use_;  // released last, once the device is closed
  SDL_AudioDeviceID device_;
  std::unique_ptr<StreamCallbacks> callbacks_;
  bool started_ = false;
};

// SDL_mixer has one output per process: the keyer's player, or a short-lived
// one to read a file's length.
std::mutex g_mixer_mu;
bool g_mixer_open = false;

class MixerOutput final : public SoundOutput {
 public:
  explicit MixerOutput(std::unique_ptr<AudioUse> use) : use_(std::move(use)) {}
  ~MixerOutput() override {
    Mix_HaltMusic();
    if (music_ != nullptr) Mix_FreeMusic(music_);
    Mix_CloseAudio();
    std::lock_guard lock(g_mixer_mu);
    g_mixer_open = false;
  }
  Status play_file(const std::filesystem::path& path) override {
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) return make_error(Mix_GetError());
    if (music_ != nullptr) {
      Mix_HaltMusic();
      Mix_FreeMusic(music_);
    }
    music_ = music;
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    if (Mix_PlayMusic(music_, 1) != 0) return make_error(Mix_GetError());
    return ok_status();
  }

 private:
  // Released after the mixer is closed (the destructor's body runs first).
  std::unique_ptr<AudioUse> use_;
  Mix_Music* music_ = nullptr;
};

Result<SoundOutputPtr> open_mixer(const char* device_name) {
  // The mixer brings SDL's audio up by itself when it is down, and never takes it down again:
  // with a use of ours held first, it finds it up and the use ends with the output.
  auto use = std::make_unique<AudioUse>();
  if (!use->up()) return make_error(sdl_error());
  {
    std::lock_guard lock(g_mixer_mu);
    if (g_mixer_open) return make_error("sortie audio déjà ouverte");
    g_mixer_open = true;
  }
  if (Mix_OpenAudioDevice(48000, AUDIO_S16SYS, 2, 1024, device_name, SDL_AUDIO_ALLOW_ANY_CHANGE) !=
      0) {
    std::string e = Mix_GetError();
    std::lock_guard lock(g_mixer_mu);
    g_mixer_open = false;
    return make_error(e);
  }
  return SoundOutputPtr(std::make_unique<MixerOutput>(std::move(use)));
}

// SDL's audio is up only while something needs it: each stream and each output holds a use
// of its own, and the device queries one that lasts until release_unused finds it unused.
class SdlAudioSystem final : public AudioSystem {
 public:
  SdlAudioSystem() { Mix_Init(MIX_INIT_MP3); }

  void release_unused() override {
    if (!queried_) query_use_.reset();
    queried_ = false;
  }

  void queries_done() override {
    query_use_.reset();
    queried_ = false;
  }

  Result<std::vector<AudioDevice>> devices(AudioDirection direction) override {
    if (!query()) return make_error(sdl_error());
    const int capture = capture_flag(direction);
    const int n = SDL_GetNumAudioDevices(capture);
    if (n < 0) return make_error(sdl_error());
    std::vector<AudioDevice> out;
    for (int i = 0; i < n; ++i) {
      AudioDevice d;
      if (const char* name = SDL_GetAudioDeviceName(i, capture)) {
        d.name = name;
        d.id = name;
      }
      d.description = DeviceDescription{};
      out.push_back(std::move(d));
    }
    return out;
  }

  std::optional<AudioDevice> default_device(AudioDirection direction) override {
    if (!query()) return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec device_format{};
    if (SDL_GetDefaultAudioInfo(&name, &device_format, capture_flag(direction)) != 0) {
      // Without default information (some drivers), the layer's first device.
      Result<std::vector<AudioDevice>> all = devices(direction);
      if (all.ok() && !all.value().empty() && all.value().front().name) {
        return all.value().front();
      }
      return std::nullopt;
    }
    AudioDevice d;
    if (name != nullptr) {
      d.name = name;
      d.id = name;
      SDL_free(name);
    }
    d.description = DeviceDescription{};
    return d;
  }

  Result<StreamConfig> default_config(const AudioDevice& device,
                                      AudioDirection direction) override {
    if (!query()) return make_error(sdl_error());
    const int capture = capture_flag(direction);
    const int n = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < n; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, capture);
      if (name == nullptr || device.id != name) continue;
      SDL_AudioSpec device_format{};
      if (SDL_GetAudioDeviceSpec(i, capture, &device_format) != 0) return make_error(sdl_error());
      return StreamConfig{device_format.channels, device_format.freq,
                          format_of(device_format.format)};
    }
    char* name = nullptr;
    SDL_AudioSpec device_format{};
    if (SDL_GetDefaultAudioInfo(&name, &device_format, capture) == 0) {
      const bool same = name != nullptr && device.id == name;
      SDL_free(name);
      if (same)
        return StreamConfig{device_format.channels, device_format.freq,
                            format_of(device_format.format)};
    }
    return make_error(direction == AudioDirection::Capture ? "périphérique sans capture"
                                                           : "périphérique sans lecture");
  }

  Result<AudioStreamPtr> build_stream(const AudioDevice& device, AudioDirection direction,
                                      const StreamConfig& config, StreamDataCallback data,
                                      StreamErrorCallback error) override {
    auto use = std::make_unique<AudioUse>();
    if (!use->up()) return make_error(sdl_error());
    auto callbacks =
        std::make_unique<StreamCallbacks>(StreamCallbacks{std::move(data), std::move(error)});
    SDL_AudioSpec want{};
    want.freq = config.sample_rate;
    want.format = sdl_format(config.format);
    want.channels = static_cast<Uint8>(config.channels);
    // About 10 ms per callback: SDL's default (4096 frames, 85 ms at 48 kHz) would put most of
    // a bridge's delay in the two device buffers. Named, the size is also the latency SDL asks
    // of the sound server (PulseAudio, PipeWire).
    want.samples = static_cast<Uint16>(std::clamp(config.sample_rate / 100, 64, 4096));
    want.callback = trampoline;
    want.userdata = callbacks.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        device.id.empty() ? nullptr : device.id.c_str(), capture_flag(direction), &want, &have, 0);
    if (id == 0) return make_error(sdl_error());
    return AudioStreamPtr(std::make_unique<SdlStream>(std::move(use), id, std::move(callbacks)));
  }

  Result<SoundOutputPtr> open_output(const AudioDevice* device) override {
    return open_mixer(device != nullptr && !device->id.empty() ? device->id.c_str() : nullptr);
  }

  std::optional<double> file_duration(const std::filesystem::path& path) override {
    std::optional<double> seconds;
    auto read = [&] {
      Mix_Music* music = Mix_LoadMUS(path.c_str());
      if (music == nullptr) return;
      const double d = Mix_MusicDuration(music);
      if (d >= 0.0) seconds = d;
      Mix_FreeMusic(music);
    };
    // The decoder wants an open mixer; open one for the reading when none is.
    Result<SoundOutputPtr> output = open_mixer(nullptr);
    read();
    return seconds;
  }

 private:
  // SDL's audio for the device queries, up from the first one on.
  bool query() {
    queried_ = true;
    if (!query_use_) query_use_ = std::make_unique<AudioUse>();
    if (query_use_->up()) return true;
    query_use_.reset();  // tried again on the next query
    return false;
  }

  std::unique_ptr<AudioUse> query_use_;
  bool queried_ = false;
};

}  // namespace

AudioSystemPtr make_sdl_audio_system() { return std::make_shared<SdlAudioSystem>(); }

}  // namespace corvane
