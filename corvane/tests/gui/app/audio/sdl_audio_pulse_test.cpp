// The SDL layer against a private PulseAudio daemon with null devices: names,
// defaults, a bridge carrying a tone into the radio's sink, and the keyer's
// player with an MP3's length. Skipped where pulseaudio is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/app/audio/audio_bridge.h"
#include "gui/app/audio/audio_catalogue.h"
#include "gui/app/audio/sdl_audio_system.h"

namespace corvane::testing {
namespace {

constexpr auto kBound = std::chrono::seconds(8);

const char* const kPulseaudio = "/usr/bin/pulseaudio";

class PulseDaemon {
 public:
  PulseDaemon() {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string. If it fails,
    // the constructor returns with no directory, no child and ready_ false, a state the destructor
    // accepts.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvane-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the daemon starts. radio_in re-exports the monitor of the radio sink, which lets a
    // test capture whatever was played into the radio. The 440 Hz tone is the default source and
    // the script's only sound generator.
    std::ofstream(dir_ / "test.pa")
        << "load-module module-null-sink sink_name=radio "
           "sink_properties=device.description=IC-7300-Codec\n"
        << "load-module module-null-sink sink_name=speakers "
           "sink_properties=device.description=PC-Speakers\n"
        << "load-module module-remap-source master=radio.monitor source_name=radio_in "
           "source_properties=device.description=Radio-Loopback\n"
        << "load-module module-sine-source source_name=tone frequency=440 rate=48000\n"
        << "load-module module-native-protocol-unix\n"
        << "set-default-sink speakers\n"
        << "set-default-source tone\n";
    ::setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (dir_ / "native").string()).c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    // Built before the fork, as the environment above is set before it: the child inherits both
    // and finds its socket directory through PULSE_RUNTIME_PATH.
    const std::string script = (dir_ / "test.pa").string();
    // The child reaches _exit only when execv fails. _exit skips the exit handlers and stream
    // buffers copied from the test process. The socket then never appears, and ready_ stays false
    // after the full wait.
    pid_ = ::fork();
    if (pid_ == 0) {
      const char* argv[] = {kPulseaudio,
                            "-n",
                            "-F",
                            script.c_str(),
                            "--daemonize=no",
                            "--exit-idle-time=-1",
                            "--log-target=stderr",
                            "--log-level=0",
                            nullptr};
      ::execv(kPulseaudio, const_cast<char* const*>(argv));
      ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < until) {
      if (std::filesystem::exists(dir_ / "native")) {
        ready_ = true;
        // The socket exists just before the modules are all loaded.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~PulseDaemon() {
    // pid_ is still -1 when no child was started, and kill(-1) would signal every process this
    // user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // With WNOHANG, waitpid returns 0 while the child runs and reaps it once it has ended. After
      // 5 s the child is killed outright and reaped with a blocking wait, so no zombie is left.
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // The error_code overload reports failure without throwing, which matters in a destructor. The
    // directory goes last, once the daemon no longer uses it.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ready() const { return ready_; }
  // Tests also put their scratch files here; they vanish with the daemon.
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Each test gets a daemon of its own, so no device or stream state passes from one test to the
// next.
class SdlPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is, with
    // either pointer possibly null.
    if (!std::filesystem::exists(kPulseaudio)) GTEST_SKIP() << "pulseaudio is not installed";
    daemon_ = std::make_unique<PulseDaemon>();
    if (!daemon_->ready()) GTEST_SKIP() << "the private sound server did not start";
    // Made after the daemon, whose constructor sets the variables that choose SDL's driver and the
    // server to connect to.
    audio_ = make_sdl_audio_system();
  }
  void TearDown() override {
    // The audio layer closes while its server is still running.
    audio_.reset();
    daemon_.reset();
  }
  std::unique_ptr<PulseDaemon> daemon_;
  AudioSystemPtr audio_;
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(SdlPulse, ListsTheServersDevicesAndFindsTheRadioCodec) {
  const std::vector<std::string> playback = device_display_names(*audio_, AudioDirection::Playback);
  EXPECT_TRUE(contains(playback, "IC-7300-Codec")) << ::testing::PrintToString(playback);
  EXPECT_TRUE(contains(playback, "PC-Speakers"));
  const std::vector<std::string> capture = device_display_names(*audio_, AudioDirection::Capture);
  EXPECT_TRUE(contains(capture, "Radio-Loopback")) << ::testing::PrintToString(capture);
  std::optional<AudioDevice> def = audio_->default_device(AudioDirection::Playback);
  ASSERT_TRUE(def && def->name);
  EXPECT_EQ(*def->name, "PC-Speakers");
  // Automatic choice lands on the radio's codec although the server's default sink is PC-Speakers.
  EXPECT_EQ(keyer_device_status(*audio_, "Sélection automatique"), "Auto (Icom) : IC-7300-Codec");
}

// The RMS of what a capture stream on `device` hears, once it hears sound.
double heard_rms(AudioSystem& audio, const std::string& device) {
  // The capture callback appends to `heard` while this thread reads it, hence the lock. Both are
  // declared before the stream, so they are destroyed after it and the callback's references stay
  // valid.
  std::mutex mu;
  std::vector<float> heard;
  AudioDevice d;
  d.id = device;
  d.name = device;
  Result<AudioStreamPtr> stream = audio.build_stream(
      d, AudioDirection::Capture, StreamConfig{1, 48000, SampleFormat::F32},
      [&](void* data, std::size_t bytes) {
        std::lock_guard lock(mu);
        const auto* f = static_cast<const float*>(data);
        heard.insert(heard.end(), f, f + bytes / sizeof(float));
      },
      [](const std::string&) {});
  // -1 marks a stream that could not be opened or started, as opposed to 0 for silence; both fail
  // a caller's "greater than 0.01" check.
  if (!stream.ok() || !stream.value()->start().ok()) return -1;
  const auto until = std::chrono::steady_clock::now() + kBound;
  double rms = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mu);
    // 4800 mono samples are 0.1 s at 48 kHz. Only the newest 0.1 s is measured, so silence from
    // before the sound arrived does not pull the level down.
    if (heard.size() < 4800) continue;
    double sum = 0;
    const std::size_t n = 4800;
    for (std::size_t i = heard.size() - n; i < heard.size(); ++i) sum += heard[i] * heard[i];
    rms = std::sqrt(sum / n);
    // Without sound the loop runs its full 8 s and the last window's level is returned.
    if (rms > 0.01) break;
  }
  stream.value()->pause();
  return rms;
}

TEST_F(SdlPulse, TheTxBridgeCarriesTheMicrophoneIntoTheRadio) {
  auto console = std::make_shared<MemoryConsole>();
  Result<AudioBridgePtr> bridge =
      open_audio_bridge(*audio_, BridgeKind::Tx, "", "IC-7300-Codec", console);
  ASSERT_TRUE(bridge.ok()) << bridge.error();
  // The sound's way round: tone source, bridge, radio sink, its monitor, Radio-Loopback, and back
  // to this capture.
  EXPECT_GT(heard_rms(*audio_, "Radio-Loopback"), 0.01);
  bridge.value()->pause();
  // The bridge is gone before the console is read, so errors printed while closing count too.
  bridge.value().reset();
  EXPECT_TRUE(console->lines(Stream::Err).empty());
}

// An MPEG-1 Layer III file of silent frames (44.1 kHz mono, 128 kbit/s): each
// frame a header and zero side information, 1152 samples long.
void write_silent_mp3(const std::filesystem::path& path, int frames) {
  std::ofstream out(path, std::ios::binary);
  // 144 * 128000 / 44100 is 417.96, so an unpadded frame takes 417 bytes. Another size would put
  // the next header where a decoder does not expect it.
  std::vector<char> frame(417, 0);
  frame[0] = static_cast<char>(0xFF);
  frame[1] = static_cast<char>(0xFB);
  frame[2] = static_cast<char>(0x90);
  frame[3] = static_cast<char>(0xC0);
  for (int i = 0; i < frames; ++i) out.write(frame.data(), frame.size());
}

TEST_F(SdlPulse, TheKeyerPlayerPlaysAnMp3AndKnowsItsLength) {
  const std::filesystem::path mp3 = daemon_->dir() / "silence.mp3";
  write_silent_mp3(mp3, 200);
  std::optional<double> seconds = audio_->file_duration(mp3);
  ASSERT_TRUE(seconds);
  // 200 frames last 5.224 s. Estimating from the file size, 83400 bytes at 128 kbit/s, gives 5.213
  // s, which the tolerance also admits.
  EXPECT_NEAR(*seconds, 200 * 1152 / 44100.0, 0.1);
  EXPECT_FALSE(audio_->file_duration(daemon_->dir() / "absent.mp3"));

  std::optional<AudioDevice> codec = find_keyer_output_device(*audio_, "Sélection automatique");
  ASSERT_TRUE(codec);
  Result<SoundOutputPtr> output = audio_->open_output(&*codec);
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_TRUE(output.value()->play_file(mp3).ok());
  // Closed again before play_file reads it. The name ends in .mp3, so only the content can get it
  // refused.
  std::ofstream(daemon_->dir() / "text.mp3") << "no sound here";
  EXPECT_FALSE(output.value()->play_file(daemon_->dir() / "text.mp3").ok());
  output.value().reset();
  // The mixer is free again for the next phase.
  Result<SoundOutputPtr> again = audio_->open_output(nullptr);
  EXPECT_TRUE(again.ok());
}

}  // namespace
}  // namespace corvane::testing
