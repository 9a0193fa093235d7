// An audio layer without devices: the test thread plays the audio threads, feeding capture
// blocks and pulling playback buffers through the processors of the live streams.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio_layer.h"

namespace velmora::testing {

class FakeAudioHost : public AudioHost {
 public:
  std::vector<std::string> inputs{"Micro test", ""};
  std::vector<std::string> outputs{"Haut-parleur test"};
  bool enumeration_fails = false;
  // Whether the system has a default device in each direction.
  bool has_default = false;
  bool playback_build_fails = false;
  StreamConfig capture_config{1, 48000};
  StreamConfig playback_config{2, 48000};

  // Live processors (null once their stream is released) and what happened, in order.
  CaptureProcessor* capture = nullptr;
  PlaybackProcessor* playback = nullptr;
  // A live stream's device gone (set by the test; cleared by a reopen that finds it listed).
  bool capture_lost = false;
  bool playback_lost = false;
  std::vector<std::string> events;

  std::optional<std::vector<std::string>> device_names(DeviceDirection direction) override {
    if (enumeration_fails) return std::nullopt;
    return direction == DeviceDirection::Capture ? inputs : outputs;
  }

  std::optional<StreamConfig> default_config(DeviceDirection direction,
                                             const DeviceName& name) override {
    if (!name && !has_default) return std::nullopt;
    return direction == DeviceDirection::Capture ? capture_config : playback_config;
  }

  std::unique_ptr<AudioStream> build_capture(const DeviceName& name, StreamConfig config,
                                             std::unique_ptr<CaptureProcessor> processor) override {
    events.push_back("build capture " + shown(name));
    capture = processor.get();
    return std::make_unique<Stream<CaptureProcessor>>(this, std::move(processor), &capture,
                                                      &capture_lost, "capture", config);
  }

  std::unique_ptr<AudioStream> build_playback(
      const DeviceName& name, StreamConfig config,
      std::unique_ptr<PlaybackProcessor> processor) override {
    events.push_back("build playback " + shown(name));
    if (playback_build_fails) return nullptr;
    playback = processor.get();
    return std::make_unique<Stream<PlaybackProcessor>>(this, std::move(processor), &playback,
                                                       &playback_lost, "playback", config);
  }

  static std::string shown(const DeviceName& name) { return name ? *name : "(default)"; }

  // Mono block into the live capture stream (duplicated on every device channel).
  void feed(const std::vector<float>& mono) {
    if (capture == nullptr) return;
    const auto channels = static_cast<std::size_t>(capture_config.channels);
    std::vector<float> block(mono.size() * channels);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = mono[i / channels];
    capture->process(block.data(), mono.size(), capture_config.channels);
  }

  // First channel of a playback buffer of `frames` device frames.
  std::vector<float> pull(std::size_t frames) {
    std::vector<float> mono(frames, 0.0f);
    if (playback == nullptr) return mono;
    const auto channels = static_cast<std::size_t>(playback_config.channels);
    std::vector<float> buffer(frames * channels, 0.0f);
    playback->fill(buffer.data(), frames, playback_config.channels);
    for (std::size_t i = 0; i < frames; ++i) mono[i] = buffer[i * channels];
    return mono;
  }

 private:
  template <typename Processor>
  class Stream : public AudioStream {
   public:
    Stream(FakeAudioHost* host, std::unique_ptr<Processor> processor, Processor** live, bool* lost,
           std::string kind, StreamConfig config)
        : host_(host),
          processor_(std::move(processor)),
          live_(live),
          lost_(lost),
          kind_(std::move(kind)) {
      host_->events.push_back(kind_ + " config " + std::to_string(config.channels) + "x" +
                              std::to_string(config.sample_rate));
    }
    ~Stream() override {
      *live_ = nullptr;
      host_->events.push_back("release " + kind_);
    }
    bool start() override {
      host_->events.push_back("start " + kind_);
      return true;
    }
    bool lost() const override { return *lost_; }
    bool reopen(const DeviceName& name) override {
      host_->events.push_back("reopen " + kind_ + " " + shown(name));
      const auto& names = kind_ == "capture" ? host_->inputs : host_->outputs;
      const bool there =
          name ? std::find(names.begin(), names.end(), *name) != names.end() : host_->has_default;
      if (there) *lost_ = false;
      return there;
    }

   private:
    FakeAudioHost* host_;
    std::unique_ptr<Processor> processor_;
    Processor** live_;
    bool* lost_;
    std::string kind_;
  };
};

}  // namespace velmora::testing
