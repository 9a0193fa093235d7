// The SDL audio layer on a private PulseAudio daemon: a null sink as the speaker and a
// capture device remapped from its monitor, so what the playback stream plays comes back
// through the capture stream. Skipped when pulseaudio is not installed.
#include "sdl_audio_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "opus_codec.h"
#include "signal_tools.h"
#include "temp_dir.h"

extern char** environ;

namespace velmora {
namespace {

using namespace std::chrono_literals;

std::string find_program(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends a process we started: TERM, then KILL if it has not gone within two seconds.
void end_process(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

class PulseDaemon {
 public:
  PulseDaemon() {
    const std::string daemon = find_program("pulseaudio");
    const std::string pactl = find_program("pactl");
    if (daemon.empty() || pactl.empty()) return;
    const std::string runtime = dir_.path().string();
    std::ofstream(dir_.path() / "test.pa")
        << "load-module module-native-protocol-unix\n"
           "load-module module-null-sink rate=48000 sink_name=speaker "
           "sink_properties='device.description=\"Haut-parleur test\"'\n"
           "load-module module-remap-source master=speaker.monitor source_name=loop "
           "source_properties='device.description=\"Retour test\"'\n";
    env_ = {"HOME=" + runtime, "PULSE_RUNTIME_PATH=" + runtime,
            "PULSE_SERVER=unix:" + runtime + "/native", "PATH=/usr/bin:/bin"};
    pid_ = spawn({daemon, "-n", "-F", runtime + "/test.pa", "--daemonize=no", "--exit-idle-time=-1",
                  "--disable-shm=yes", "--use-pid-file=no"},
                 env_);
    ready_ = testing::wait_until(
        [&] {
          const pid_t probe = spawn({pactl, "info"}, env_);
          int status = 0;
          ::waitpid(probe, &status, 0);
          return probe > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        },
        10s);
    if (ready_) {
      ::setenv("PULSE_SERVER", ("unix:" + runtime + "/native").c_str(), 1);
      ::setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
      ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
  }
  ~PulseDaemon() { end_process(pid_); }
  bool ready() const { return ready_; }

 private:
  testing::TempDir dir_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(SdlAudioHost, PlaybackComesBackThroughTheRemappedMonitor) {
  PulseDaemon pulse;
  if (!pulse.ready()) GTEST_SKIP() << "no PulseAudio daemon available";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  {
    SdlAudioHost host;
    const auto outputs = host.device_names(DeviceDirection::Playback);
    const auto inputs = host.device_names(DeviceDirection::Capture);
    ASSERT_TRUE(outputs && inputs);
    EXPECT_NE(std::find(outputs->begin(), outputs->end(), "Haut-parleur test"), outputs->end());
    EXPECT_NE(std::find(inputs->begin(), inputs->end(), "Retour test"), inputs->end());
    EXPECT_FALSE(host.default_config(DeviceDirection::Playback, "Pas là").has_value());
    // The sound server's default devices, which no device is named after.
    EXPECT_TRUE(host.default_config(DeviceDirection::Playback, std::nullopt).has_value());
    EXPECT_TRUE(host.default_config(DeviceDirection::Capture, std::nullopt).has_value());

    const auto out_config = host.default_config(DeviceDirection::Playback, "Haut-parleur test");
    const auto in_config = host.default_config(DeviceDirection::Capture, "Retour test");
    ASSERT_TRUE(out_config && in_config);
    EXPECT_EQ(out_config->sample_rate, 48000);
    EXPECT_EQ(in_config->sample_rate, 48000);

    auto [producer, consumer] = make_packet_queue();
    auto [sender, receiver] = make_frame_queue();
    auto out_level = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto in_level = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto processor_owner = std::make_unique<PlaybackProcessor>(std::move(consumer), out_level,
                                                               out_config->sample_rate);
    auto playback =
        host.build_playback("Haut-parleur test", *out_config, std::move(processor_owner));
    auto capture = host.build_capture(
        "Retour test", *in_config, std::make_unique<CaptureProcessor>(std::move(sender), in_level));
    ASSERT_TRUE(playback && capture);
    ASSERT_TRUE(capture->start());
    ASSERT_TRUE(playback->start());

    // Send a tone as a peer would, one encoded frame every 20 ms, and listen until whole
    // frames of it come back.
    auto encoder = VoiceEncoder::create();
    ASSERT_TRUE(encoder);
    testing::Sine tone(440.0, 0.5);
    std::vector<std::uint8_t> packet(kEncodeBufferSize);
    std::vector<float> heard;
    // The level cells hold the last device buffer's peak: read while the tone
    // still plays and comes back, never after (a buffer of silence stores 0).
    std::vector<std::uint32_t> in_levels;
    std::vector<std::uint32_t> out_levels;
    Frame frame{};
    const std::int64_t first_send = steady_micros();
    std::uint64_t sent = 0;
    const bool came_back = testing::wait_until(
        [&] {
          while (steady_micros() >= first_send + static_cast<std::int64_t>(sent) * kFrameMicros) {
            const int size = encoder->encode(tone.next(kFrameSamples), packet);
            if (size > 0) {
              producer.push(sent, steady_micros(),
                            std::span(packet.data(), static_cast<std::size_t>(size)));
            }
            ++sent;
          }
          while (receiver.try_recv(frame) == FrameRecv::Value) {
            const std::vector<float> samples(frame.begin(), frame.end());
            if (testing::rms(samples) > 0.3) {
              heard.insert(heard.end(), frame.begin(), frame.end());
              if (heard.size() > 20 * kFrameSamples) {
                in_levels.push_back(in_level->load());
                out_levels.push_back(out_level->load());
              }
            }
          }
          return heard.size() >= 60 * kFrameSamples;
        },
        15s);
    capture.reset();
    playback.reset();
    ASSERT_TRUE(came_back);
    // A 0.5 sine has an RMS of 0.354. The codec joins the stream wherever the sink lets the
    // playback start (an idle null sink starts late) and takes a few hundred milliseconds to
    // settle: the last forty frames are measured. On a loaded machine the sound server
    // plays stretches of the stream twice over itself while it catches up (louder, by how
    // much depends on where the copies fall) and a concealed frame wobbles too, in many
    // of the frames at times; the frames it leaves alone all share the tone's loudness.
    heard.erase(heard.begin(), heard.end() - 40 * kFrameSamples);
    std::vector<double> frame_rms;
    for (std::size_t at = 0; at + kFrameSamples <= heard.size(); at += kFrameSamples) {
      const std::vector<float> one(heard.begin() + static_cast<std::ptrdiff_t>(at),
                                   heard.begin() + static_cast<std::ptrdiff_t>(at + kFrameSamples));
      frame_rms.push_back(testing::rms(one));
    }
    std::printf("[ figure ] frame loudness: usual %.3f, median %.3f\n",
                testing::most_shared(frame_rms), testing::middle(frame_rms));
    EXPECT_NEAR(testing::most_shared(frame_rms), 0.3536, 0.06);
    EXPECT_GT(testing::tone_power(heard, 440.0), 100 * testing::tone_power(heard, 1000.0));
    // Peaks: the speech codec's rendering of a pure tone overshoots the 0.5 it was given.
    // The middle reading: one buffer may be a concealed frame on a busy machine.
    EXPECT_NEAR(testing::middle(std::vector<double>(in_levels.begin(), in_levels.end())), 70.0,
                25.0);
    EXPECT_NEAR(testing::middle(std::vector<double>(out_levels.begin(), out_levels.end())), 70.0,
                25.0);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace velmora
