// A scripted sound-device layer for tests: devices and their default formats,
// streams whose callbacks the test drives, and an output that records what it
// plays. Every operation is logged in order.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app/audio/audio_system.h"

namespace corvane::testing {

// Declared early because streams and outputs keep a raw pointer to the system that made them. They
// write to it even in their destructors, so the system must outlive them.
class FakeAudioSystem;

// Stores the callbacks and runs them only when a test calls run() or fail(), on the calling
// thread. While it lives, it can be found in the owner's streams map under its device id.
class FakeStream final : public AudioStream {
 public:
  FakeStream(FakeAudioSystem* owner, std::string id, StreamDataCallback data,
             StreamErrorCallback error);
  ~FakeStream() override;
  Status start() override;
  void pause() override;

  // Runs one buffer through the data callback, as the audio thread would.
  void run(void* data, std::size_t bytes) { data_(data, bytes); }
  // Reports an error through the callback and leaves lost() unchanged; lose() does the reverse, so
  // a test that needs both effects calls both.
  void fail(const std::string& text) { error_(text); }
  // The device goes away: the stream stops by itself, as a real layer reports it.
  void lose(const std::string& text) { lost_ = text; }
  std::optional<std::string> lost() const override { return lost_; }

 private:
  FakeAudioSystem* owner_;
  std::string id_;
  StreamDataCallback data_;
  StreamErrorCallback error_;
  std::optional<std::string> lost_;
};

class FakeOutput final : public SoundOutput {
 public:
  FakeOutput(FakeAudioSystem* owner, std::string id) : owner_(owner), id_(std::move(id)) {}
  ~FakeOutput() override;
  Status play_file(const std::filesystem::path& path) override;

 private:
  FakeAudioSystem* owner_;
  std::string id_;
};

// With description set to false, the two texts are ignored and the device has no description at
// all, which is not the same as a description with empty texts.
inline AudioDevice device(std::string id, std::optional<std::string> name,
                          std::optional<std::string> first = std::nullopt,
                          std::optional<std::string> adapter = std::nullopt,
                          bool description = true) {
  AudioDevice d;
  d.id = std::move(id);
  d.name = std::move(name);
  if (description) d.description = DeviceDescription{std::move(first), std::move(adapter)};
  return d;
}

// Tests fill in the public fields to script the answers and read the log and the live objects
// afterwards. Nothing is locked, so the tests have to keep access from several threads apart.
class FakeAudioSystem final : public AudioSystem {
 public:
  std::vector<AudioDevice> capture;
  std::vector<AudioDevice> playback;
  // Affects devices() only; default_device() still answers.
  bool enumeration_fails = false;
  std::optional<AudioDevice> default_capture;
  std::optional<AudioDevice> default_playback;
  // Default formats by device id (a device without one: 48 kHz mono float).
  std::map<std::string, Result<StreamConfig>> configs;
  std::map<std::string, std::string> build_errors;  // by device id
  std::map<std::string, std::string> start_errors;  // by device id
  // Applies to every output, whichever device is asked for.
  std::optional<std::string> output_error;
  std::optional<std::string> decode_error;
  std::map<std::string, double> durations;  // by file name

  std::vector<std::string> log;
  // The pointers do not own the streams. There is one entry for each id, so a second stream with
  // the same id would replace the first here; tests give capture and playback devices distinct
  // ids.
  std::map<std::string, FakeStream*> streams;  // live streams by device id
  int live_outputs = 0;
  std::function<void()> on_output_closed;  // called as an output goes away

  Result<std::vector<AudioDevice>> devices(AudioDirection direction) override {
    if (enumeration_fails) return make_error("enumeration failed");
    return direction == AudioDirection::Capture ? capture : playback;
  }
  std::optional<AudioDevice> default_device(AudioDirection direction) override {
    return direction == AudioDirection::Capture ? default_capture : default_playback;
  }
  Result<StreamConfig> default_config(const AudioDevice& d, AudioDirection) override {
    auto it = configs.find(d.id);
    if (it != configs.end()) return it->second;
    return StreamConfig{1, 48000, SampleFormat::F32};
  }
  Result<AudioStreamPtr> build_stream(const AudioDevice& d, AudioDirection, const StreamConfig&,
                                      StreamDataCallback data, StreamErrorCallback error) override {
    // A scripted failure returns before anything is logged or created, so the log holds successful
    // builds only.
    if (auto it = build_errors.find(d.id); it != build_errors.end()) {
      return make_error(it->second);
    }
    log.push_back("build " + d.id);
    return AudioStreamPtr(std::make_unique<FakeStream>(this, d.id, data, error));
  }
  Result<SoundOutputPtr> open_output(const AudioDevice* d) override {
    // A null device stands for the system default and is logged as "default".
    const std::string id = d ? d->id : "default";
    if (output_error) return make_error(*output_error);
    log.push_back("open output " + id);
    // Paired with the decrement in the output's destructor; a failed open has already returned and
    // does not count.
    ++live_outputs;
    return SoundOutputPtr(std::make_unique<FakeOutput>(this, id));
  }
  std::optional<double> file_duration(const std::filesystem::path& path) override {
    // Looks up the last path component only, so a file is found in whatever folder it lies. An
    // unknown name gives no duration.
    auto it = durations.find(path.filename().string());
    if (it == durations.end()) return std::nullopt;
    return it->second;
  }
};

inline FakeStream::FakeStream(FakeAudioSystem* owner, std::string id, StreamDataCallback data,
                              StreamErrorCallback error)
    : owner_(owner), id_(std::move(id)), data_(std::move(data)), error_(std::move(error)) {
  // Registers the stream so that a test can reach it after the bridge has taken ownership.
  owner_->streams[id_] = this;
}
inline FakeStream::~FakeStream() {
  owner_->log.push_back("release " + id_);
  owner_->streams.erase(id_);
}
inline Status FakeStream::start() {
  if (auto it = owner_->start_errors.find(id_); it != owner_->start_errors.end()) {
    return make_error(it->second);
  }
  owner_->log.push_back("start " + id_);
  return ok_status();
}
// Only logs. run() still works afterwards, so a test can deliver a buffer to a paused stream.
inline void FakeStream::pause() { owner_->log.push_back("pause " + id_); }

inline FakeOutput::~FakeOutput() {
  owner_->log.push_back("close output " + id_);
  --owner_->live_outputs;
  // Called last, so the callback already sees the lowered count and the "close output" line.
  if (owner_->on_output_closed) owner_->on_output_closed();
}
inline Status FakeOutput::play_file(const std::filesystem::path& path) {
  if (owner_->decode_error) return make_error(*owner_->decode_error);
  // The generic form uses forward slashes on every platform, which keeps expected log lines the
  // same. The call returns at once without any playing time.
  owner_->log.push_back("play " + path.generic_string());
  return ok_status();
}

}  // namespace corvane::testing
