// When the SDL layer has SDL's audio subsystem up: only while a stream or an output is open,
// and from a device query until a frame passes without one. On SDL's silent driver, which
// every machine has.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "gui/app/audio/sdl_audio_system.h"

namespace corvane::testing {
namespace {

bool audio_up() { return SDL_WasInit(SDL_INIT_AUDIO) != 0; }

class SdlAudioUse : public ::testing::Test {
 protected:
  // Each test is a process of its own: the driver is chosen before SDL's audio first starts.
  void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(SdlAudioUse, UpOnlyWhileSomethingNeedsIt) {
  AudioSystemPtr audio = make_sdl_audio_system();
  EXPECT_FALSE(audio_up()) << "a layer alone starts nothing";

  struct Query {
    const char* what;
    std::function<void(AudioSystem&)> run;
  };
  const Query queries[] = {
      {"device list", [](AudioSystem& a) { (void)a.devices(AudioDirection::Playback); }},
      {"default device", [](AudioSystem& a) { (void)a.default_device(AudioDirection::Playback); }},
      {"default format",
       [](AudioSystem& a) { (void)a.default_config(AudioDevice{}, AudioDirection::Playback); }},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.what);
    q.run(*audio);
    EXPECT_TRUE(audio_up());
    audio->release_unused();
    EXPECT_TRUE(audio_up()) << "kept through the frame of the query";
    q.run(*audio);
    audio->release_unused();
    EXPECT_TRUE(audio_up()) << "kept while queried frame after frame";
    audio->release_unused();
    EXPECT_FALSE(audio_up()) << "let go after a frame without a query";
  }

  Result<AudioStreamPtr> stream = audio->build_stream(
      AudioDevice{}, AudioDirection::Playback, StreamConfig{2, 48000, SampleFormat::F32},
      [](void* data, std::size_t bytes) { std::memset(data, 0, bytes); },
      [](const std::string&) {});
  ASSERT_TRUE(stream.ok()) << stream.error();
  audio->release_unused();
  audio->release_unused();
  EXPECT_TRUE(audio_up()) << "an open stream keeps it";
  stream.value().reset();
  EXPECT_FALSE(audio_up()) << "down with the stream";
  // The silent driver opens one device at a time.
  Result<SoundOutputPtr> output = audio->open_output(nullptr);
  ASSERT_TRUE(output.ok()) << output.error();
  audio->release_unused();
  audio->release_unused();
  EXPECT_TRUE(audio_up()) << "an open output keeps it";
  output.value().reset();
  EXPECT_FALSE(audio_up()) << "down with the output";

  (void)audio->devices(AudioDirection::Playback);
  audio.reset();
  EXPECT_FALSE(audio_up()) << "down with the layer";
}

}  // namespace
}  // namespace corvane::testing
