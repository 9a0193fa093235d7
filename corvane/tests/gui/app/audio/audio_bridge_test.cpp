/*
 * Exercises the path sound takes from a capture callback to a playback callback, layer by layer.
 * The first tests drive the bounded sample channel and its blocking sender directly, the next ones
 * the format conversions and pumps on either side of it, then the limiter that decides how much
 * backlog to drop. The Bridge tests open a whole bridge on the fake sound layer, run the stream
 * callbacks by hand and compare the samples, the call log and the console lines. Where a sender
 * has to wait, it runs in its own thread so that the test thread can release it.
 */
#include "gui/app/audio/audio_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>

#include "gui/app/audio/audio_pumps.h"
#include "gui/app/audio/fake_audio_system.h"
#include "gui/app/audio/sample_channel.h"

namespace corvane::testing {
namespace {

// Upper limit for waits that are expected to succeed. It is no delay: a passing test goes on as
// soon as its condition holds.
constexpr auto kBound = std::chrono::seconds(5);

// Waits (bounded) until `done` holds.
template <class F>
bool eventually(F done) {
  // The steady clock keeps the limit independent of changes to the wall clock.
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Six samples go into a channel of four, so send() must block with two left over. Taking three
// makes room for those two, send() reports all 6, and 4 - 3 + 2 = 3 samples remain for the second
// read.
TEST(SampleChannel, SenderWaitsWhileFullAndGoesOnWhenTheReceiverTakes) {
  auto channel = std::make_shared<SampleChannel>(4);
  SampleReceiver receiver(channel);
  const float samples[6] = {1, 2, 3, 4, 5, 6};
  auto sent = std::async(std::launch::async, [&] {
    SampleSender sender(channel);
    return sender.send(samples, 6);
  });
  // Waiting for a full channel first makes the next check independent of timing: with two samples
  // still unsent, send() cannot have returned.
  ASSERT_TRUE(eventually([&] { return channel->size() == 4; }));
  EXPECT_NE(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  float out[6] = {};
  EXPECT_EQ(receiver.try_recv(out, 3), 3u);
  ASSERT_EQ(sent.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(sent.get(), 6u);
  // Asks for more than is there: try_recv hands over the 3 remaining samples and does not wait for
  // the other 3.
  EXPECT_EQ(receiver.try_recv(out + 3, 6), 3u);
  EXPECT_EQ(std::vector<float>(out, out + 6), std::vector<float>(samples, samples + 6));
  EXPECT_EQ(receiver.try_recv(out, 6), 0u) << "an empty channel returns at once";
}

// With the receiver gone nobody would ever make room, so its release has to wake the sender.
// send() then returns a short count: 2 of the 5 samples had entered the channel.
TEST(SampleChannel, ReleasingTheReceiverFreesAWaitingSender) {
  auto channel = std::make_shared<SampleChannel>(2);
  auto receiver = std::make_unique<SampleReceiver>(channel);
  const float samples[5] = {1, 2, 3, 4, 5};
  auto sent = std::async(std::launch::async, [&] {
    SampleSender sender(channel);
    return sender.send(samples, 5);
  });
  ASSERT_TRUE(eventually([&] { return channel->size() == 2; }));
  receiver.reset();
  ASSERT_EQ(sent.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(sent.get(), 2u);
  // A sender created after the release gets 0 at once, even for a single sample.
  SampleSender late(channel);
  EXPECT_EQ(late.send(samples, 1), 0u);
}

// Both integer formats use 32767 as the scale, and u16 also has its zero at 32767. The lowest i16
// therefore lands just below -1, and the highest u16 just above 1, at 32768 / 32767.
TEST(SamplePumps, ConversionsTruncateClampAndKeepTheSilenceOfEachFormat) {
  EXPECT_FLOAT_EQ(i16_to_float(32767), 1.0f);
  EXPECT_FLOAT_EQ(i16_to_float(-32768), -32768.0f / 32767.0f);
  EXPECT_FLOAT_EQ(u16_to_float(0), -1.0f);
  EXPECT_FLOAT_EQ(u16_to_float(32767), 0.0f);
  EXPECT_NEAR(u16_to_float(65535), 1.00003f, 1e-5f);
  struct Case {
    float v;
    std::int16_t s;
    std::uint16_t u;
  };
  // Clamping happens at the limits of the integer type, so -1.5 gives -32768 and not -32767.
  // Fractions are cut toward zero: 0.5 * 32767 = 16383.5 becomes 16383, and with the u16 offset
  // 49150.5 becomes 49150.
  for (const Case& c : {Case{1.5f, 32767, 65535}, Case{-1.5f, -32768, 0}, Case{0.0f, 0, 32767},
                        Case{0.5f, 16383, 49150}, Case{-0.5f, -16383, 16383}}) {
    EXPECT_EQ(float_to_i16(c.v), c.s) << c.v;
    EXPECT_EQ(float_to_u16(c.v), c.u) << c.v;
  }
}

// A playback buffer of `count` samples of a format, drained from the channel.
template <class T>
std::vector<T> play(SampleFormat format, SampleReceiver& receiver, std::size_t count) {
  std::vector<T> out(count);
  // The pump takes its buffer size in bytes, not in samples.
  audio_playback_pump(format, out.data(), count * sizeof(T), receiver);
  return out;
}

// One channel is fed in two formats and read in three, which shows that it carries plain floats
// and that each pump converts at its own end.
TEST(SamplePumps, CaptureFeedsPlaybackAndAnEmptyChannelPlaysSilence) {
  auto channel = std::make_shared<SampleChannel>(kBridgeChannelCapacity);
  SampleSender sender(channel);
  SampleReceiver receiver(channel);
  const std::int16_t captured[3] = {32767, 0, -16384};
  audio_capture_pump(SampleFormat::I16, captured, sizeof captured, sender);
  const std::uint16_t captured_u[1] = {0};
  audio_capture_pump(SampleFormat::U16, captured_u, sizeof captured_u, sender);
  // 32767 was stored as 1.0 and comes out as 32767 + 32767 = 65534, so a full-scale i16 does not
  // reach the u16 maximum.
  EXPECT_EQ(play<std::uint16_t>(SampleFormat::U16, receiver, 2),
            (std::vector<std::uint16_t>{65534, 32767}));
  // The u16 zero was stored as -1.0 and returns as -32767. Only two samples were left, so the rest
  // of the buffer is filled with silence.
  EXPECT_EQ(play<std::int16_t>(SampleFormat::I16, receiver, 4),
            (std::vector<std::int16_t>{-16384, -32767, 0, 0}));
  // Silence in u16 is the midpoint 32767; filling with zeros would be a full negative swing.
  EXPECT_EQ(play<std::uint16_t>(SampleFormat::U16, receiver, 2),
            (std::vector<std::uint16_t>{32767, 32767}));
  EXPECT_EQ(play<float>(SampleFormat::F32, receiver, 2), (std::vector<float>{0.0f, 0.0f}));
}

// The limiter keeps state between calls, so the steps below form one sequence and their order
// matters. At 96,000 samples a second, half a second is 48,000 consumed samples, or two steps of
// 24,000.
TEST(BacklogLimiter, DropsOnlyWhatStayedInTheChannelForHalfASecond) {
  // 48 kHz stereo leaves the channel: 96 samples per millisecond; 5 ms may stay.
  BacklogLimiter limiter(96'000, 2);
  EXPECT_EQ(limiter.allowance(), 480u);
  struct Step {
    std::size_t consumed;
    std::size_t backlog;
    std::size_t dropped;
  };
  // What counts is the smallest backlog seen within a half second. In the first pair that is
  // 20,001: less the allowance of 480 it leaves 19,521, cut to 19,520 to keep stereo pairs whole.
  // In the second pair it is 400, below the allowance, so the later 50,000 causes no drop.
  const Step steps[] = {
      // Half a second with at least 20 000 waiting: all but the allowance goes, in whole
      // stereo pairs.
      {24'000, 30'000, 0},
      {24'000, 20'001, 19'520},
      // Half a second that once ran nearly dry: nothing goes, whatever came before or after.
      {24'000, 400, 0},
      {24'000, 50'000, 0},
      // A lead below the allowance stays.
      {48'000, 470, 0},
      // A drop is never a split pair.
      {48'000, 1'000, 520},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(limiter.after_read(step.consumed, step.backlog), step.dropped)
        << step.consumed << " " << step.backlog;
  }
}

// Two capture and two playback devices, with one name present in both directions, so a test can
// tell whether a lookup used the right list. The defaults are the microphone and the speakers.
// Fake streams write to the audio member when they are destroyed, so a bridge must be gone before
// the fixture is; bridges held as locals of the test body are.
class Bridge : public ::testing::Test {
 protected:
  Bridge() {
    audio.capture = {device("radio-in", "USB Audio CODEC"), device("mic", "Microphone")};
    audio.playback = {device("speakers", "Speakers"), device("radio-out", "USB Audio CODEC")};
    audio.default_capture = audio.capture[1];
    audio.default_playback = audio.playback[0];
  }
  Result<AudioBridgePtr> open(BridgeKind kind, const std::string& source,
                              const std::string& destination) {
    return open_audio_bridge(audio, kind, source, destination, console);
  }
  FakeAudioSystem audio;
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
};

TEST_F(Bridge, CapturedSamplesReachTheDestinationAndStopReleasesPlaybackFirst) {
  Result<AudioBridgePtr> bridge = open(BridgeKind::Rx, "USB Audio CODEC", "Par défaut");
  ASSERT_TRUE(bridge.ok()) << bridge.error();
  // Both streams are built before either starts, and the capture comes first in both rounds.
  EXPECT_EQ(audio.log, (std::vector<std::string>{"build radio-in", "build speakers",
                                                 "start radio-in", "start speakers"}));
  const float in[3] = {0.25f, -0.5f, 1.5f};
  audio.streams.at("radio-in")->run(const_cast<float*>(in), sizeof in);
  float out[4] = {9, 9, 9, 9};
  audio.streams.at("speakers")->run(out, sizeof out);
  // Float to float passes 1.5 through unclamped. The fourth sample was never captured and is
  // silence.
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.25f, -0.5f, 1.5f, 0.0f}));

  audio.streams.at("radio-in")->fail("device lost");
  audio.streams.at("speakers")->fail("underrun");
  // Stream errors that arrive while the bridge runs go to the error console, each with the prefix
  // of its own side.
  EXPECT_EQ(console->lines(Stream::Err),
            (std::vector<std::string>{"Erreur flux capture RX : device lost",
                                      "Erreur flux écoute PC : underrun"}));

  audio.log.clear();
  bridge.value()->pause();
  // Destroying the bridge destroys the streams, which is what logs the two release lines.
  bridge.value().reset();
  EXPECT_EQ(audio.log, (std::vector<std::string>{"pause radio-in", "pause speakers",
                                                 "release speakers", "release radio-in"}));
}

TEST_F(Bridge, ACaptureThatStartedFarAheadIsBroughtBackToAFewMilliseconds) {
  // Equal mono formats at both ends, so samples pass unchanged and one millisecond is 48 samples.
  audio.configs.insert_or_assign("radio-in", StreamConfig{1, 48000, SampleFormat::F32});
  audio.configs.insert_or_assign("speakers", StreamConfig{1, 48000, SampleFormat::F32});
  Result<AudioBridgePtr> bridge = open(BridgeKind::Rx, "USB Audio CODEC", "Speakers");
  ASSERT_TRUE(bridge.ok()) << bridge.error();
  FakeStream* capture = audio.streams.at("radio-in");
  FakeStream* playback = audio.streams.at("speakers");
  // The playback side starts 900 ms late: that much sound waits in the channel. Then both
  // run 10 ms at a time, the capture just before the playback; each sample is its own index.
  float next = 0.0f;
  // Numbers the samples consecutively across calls. The count stays far below 2^24, so every index
  // is exact in a float and differences between indexes are reliable.
  auto capture_ms = [&](int ms) {
    std::vector<float> block(static_cast<std::size_t>(48 * ms));
    for (float& x : block) x = next++;
    capture->run(block.data(), block.size() * sizeof(float));
  };
  // Puts 900 * 48 = 43,200 samples into the channel from the test's own thread. Nothing reads yet,
  // so the channel has to hold them all or this call would wait.
  capture_ms(900);
  std::vector<float> out(480);
  // 200 steps of 10 ms are two seconds, enough for several half-second windows of the limiter.
  for (int step = 0; step < 200; ++step) {
    capture_ms(10);
    playback->run(out.data(), out.size() * sizeof(float));
  }
  // After two seconds the playback is at most a few milliseconds behind the capture, and
  // still plays consecutive samples within a buffer.
  const float behind_ms = (next - 1.0f - out.back()) / 48.0f;
  EXPECT_LE(behind_ms, 20.0f);
  // A drop may fall between two playback buffers but not inside one, where it would show as a jump
  // in the index.
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], out[i - 1] + 1.0f);
  bridge.value()->pause();
}

// With both names absent the error is about the source, so the source is resolved first. An empty
// name selects the default device, which is how the later cases get past the lookup to the format,
// build and start errors.
TEST_F(Bridge, FailuresGiveTheBridgesOwnTextsAndLeaveNoStream) {
  struct Case {
    BridgeKind kind;
    std::string source, destination;
    std::function<void(FakeAudioSystem&)> script;
    std::string want;
  };
  const auto none = [](FakeAudioSystem&) {};
  const Case cases[] = {
      {BridgeKind::Rx, "Absent", "Absent", none, "Périphérique de réception audio RX introuvable"},
      {BridgeKind::Tx, "Absent", "Absent", none, "Microphone d'entrée PC introuvable"},
      {BridgeKind::Rx, "", "Absent", none, "Périphérique d'écoute audio PC introuvable"},
      {BridgeKind::Tx, "", "Absent", none, "Carte son Icom d'émission TX introuvable"},
      {BridgeKind::Rx, "", "", [](FakeAudioSystem& a) { a.default_capture.reset(); },
       "Périphérique de réception audio RX introuvable"},
      {BridgeKind::Rx, "", "",
       [](FakeAudioSystem& a) { a.configs.emplace("mic", make_error("no capture")); },
       "Erreur format entrée RX : no capture"},
      {BridgeKind::Tx, "", "",
       [](FakeAudioSystem& a) { a.configs.emplace("speakers", make_error("busy")); },
       "Erreur format sortie TX : busy"},
      {BridgeKind::Rx, "", "",
       [](FakeAudioSystem& a) {
         a.configs.emplace("mic", StreamConfig{2, 48000, SampleFormat::Other});
       },
       "Format d'entrée RX non géré"},
      {BridgeKind::Tx, "", "",
       [](FakeAudioSystem& a) {
         a.configs.emplace("speakers", StreamConfig{2, 44100, SampleFormat::Other});
       },
       "Format d'émission TX non géré"},
      {BridgeKind::Tx, "", "", [](FakeAudioSystem& a) { a.build_errors["mic"] = "denied"; },
       "Échec d'ouverture flux capture micro : denied"},
      {BridgeKind::Rx, "", "", [](FakeAudioSystem& a) { a.build_errors["speakers"] = "busy"; },
       "Échec d'ouverture flux écoute PC : busy"},
      {BridgeKind::Rx, "", "", [](FakeAudioSystem& a) { a.start_errors["mic"] = "x"; },
       "Échec démarrage capture RX : x"},
      {BridgeKind::Tx, "", "", [](FakeAudioSystem& a) { a.start_errors["speakers"] = "y"; },
       "Échec démarrage émission TX : y"},
  };
  for (const Case& c : cases) {
    // A copy for each case keeps one scripted failure from leaking into the next.
    FakeAudioSystem fresh = audio;
    c.script(fresh);
    Result<AudioBridgePtr> bridge =
        open_audio_bridge(fresh, c.kind, c.source, c.destination, console);
    ASSERT_FALSE(bridge.ok()) << c.want;
    EXPECT_EQ(bridge.error(), c.want);
    // Live fake streams register themselves in this map and leave it when destroyed. When the
    // second build or a start fails, the streams already built must have been released.
    EXPECT_TRUE(fresh.streams.empty()) << c.want << ": a stream was left behind";
  }
  EXPECT_TRUE(console->entries().empty()) << "a failed start writes nothing itself";
}

// A capture callback blocked on a full channel must be let go by pause() itself. The fake stream's
// own pause only writes a log line, so the release has to come from the bridge.
TEST_F(Bridge, AWaitingCaptureIsReleasedByStop) {
  audio.configs.emplace("mic", StreamConfig{1, 48000, SampleFormat::F32});
  Result<AudioBridgePtr> bridge = open(BridgeKind::Tx, "", "USB Audio CODEC");
  ASSERT_TRUE(bridge.ok());
  FakeStream* capture = audio.streams.at("mic");
  // More than the channel holds, with nobody draining: the capture waits.
  auto captured = std::async(std::launch::async, [capture] {
    // With nobody reading, the last 100 samples find no room.
    std::vector<float> lots(kBridgeChannelCapacity + 100, 0.1f);
    capture->run(lots.data(), lots.size() * sizeof(float));
  });
  EXPECT_NE(captured.wait_for(std::chrono::milliseconds(50)), std::future_status::ready);
  bridge.value()->pause();
  ASSERT_EQ(captured.wait_for(kBound), std::future_status::ready);
  // Only now that the callback has returned may the stream be destroyed, since the other thread
  // was running inside it through a raw pointer.
  bridge.value().reset();
  EXPECT_TRUE(audio.streams.empty());
}

}  // namespace
}  // namespace corvane::testing
