#include "audio_callbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "signal_tools.h"

namespace velmora {
namespace {

LevelCell level() { return std::make_shared<std::atomic<std::uint32_t>>(7); }

TEST(LevelFromPeak, SaturatingTable) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float peak;
    std::uint32_t level;
  } cases[] = {{0.0f, 0},  {1.0f, 100}, {0.5f, 50},          {0.019f, 1},          {1.5f, 150},
               {-0.5f, 0}, {kNan, 0},   {kInf, 4294967295u}, {1e30f, 4294967295u}, {0.009f, 0}};
  for (const auto& c : cases) EXPECT_EQ(level_from_peak(c.peak), c.level) << c.peak;
}

// Capture blocks of any size give whole frames of consecutive samples, none lost or repeated.
TEST(CaptureProcessor, CutsFramesAcrossBlocksOfAnySize) {
  for (std::size_t block : {441u, 480u, 1000u, 960u, 1u}) {
    auto [sender, receiver] = make_frame_queue();
    auto input_level = level();
    CaptureProcessor capture(std::move(sender), input_level);
    std::vector<float> samples(block);
    std::size_t produced = 0;
    std::size_t frames_seen = 0;
    Frame frame{};
    while (frames_seen < 4) {
      for (auto& s : samples) s = static_cast<float>(produced++) * 1e-6f;
      capture.process(samples.data(), block, 1);
      while (receiver.try_recv(frame) == FrameRecv::Value) {
        for (std::size_t i = 0; i < kFrameSamples; ++i) {
          ASSERT_EQ(frame[i], static_cast<float>(frames_seen * kFrameSamples + i) * 1e-6f)
              << "block " << block << " frame " << frames_seen << " sample " << i;
        }
        ++frames_seen;
      }
    }
  }
}

TEST(CaptureProcessor, UsesTheFirstChannelOnlyAndStoresThePeakLevel) {
  auto [sender, receiver] = make_frame_queue();
  auto input_level = level();
  CaptureProcessor capture(std::move(sender), input_level);
  // Stereo: silence on the left, full scale on the right.
  std::vector<float> stereo(2 * kFrameSamples);
  for (std::size_t i = 0; i < kFrameSamples; ++i) stereo[2 * i + 1] = 1.0f;
  capture.process(stereo.data(), kFrameSamples, 2);
  Frame frame{};
  ASSERT_EQ(receiver.try_recv(frame), FrameRecv::Value);
  for (float s : frame) ASSERT_EQ(s, 0.0f);
  EXPECT_EQ(input_level->load(), 0u);

  // Left channel at -1.5 beyond full scale somewhere in the frame.
  for (std::size_t i = 0; i < kFrameSamples; ++i) stereo[2 * i] = 0.25f;
  stereo[2 * 500] = -1.5f;
  capture.process(stereo.data(), kFrameSamples, 2);
  ASSERT_EQ(receiver.try_recv(frame), FrameRecv::Value);
  EXPECT_EQ(frame[500], -1.5f);
  EXPECT_EQ(input_level->load(), 150u);
}

TEST(CaptureProcessor, FullQueueDropsNewFramesButLevelsKeepFollowing) {
  auto [sender, receiver] = make_frame_queue();
  auto input_level = level();
  CaptureProcessor capture(std::move(sender), input_level);
  constexpr int kDepth = static_cast<int>(kFrameQueueDepth);
  std::vector<float> samples(kFrameSamples);
  for (int f = 0; f < kDepth + 5; ++f) {
    std::fill(samples.begin(), samples.end(), static_cast<float>(f) / 1000.0f);
    capture.process(samples.data(), samples.size(), 1);
  }
  EXPECT_EQ(input_level->load(), static_cast<std::uint32_t>((kDepth + 4) / 10));
  Frame frame{};
  for (int f = 0; f < kDepth; ++f) {
    ASSERT_EQ(receiver.try_recv(frame), FrameRecv::Value);
    EXPECT_FLOAT_EQ(frame[0], static_cast<float>(f) / 1000.0f);
  }
  EXPECT_EQ(receiver.try_recv(frame), FrameRecv::Empty);
}

// A capture thread held up on a busy machine hands over what the device recorded meanwhile
// in one block, while the sender is not taking frames (it was held up too): every frame of
// the backlog still reaches the sender, in order, whatever the delay up to a second and a half.
TEST(CaptureProcessor, ABacklogDeliveredAtOnceLosesNoFrame) {
  for (const int late_ms : {100, 240, 500, 1000, 1500}) {
    auto [sender, receiver] = make_frame_queue();
    CaptureProcessor capture(std::move(sender), level());
    const std::size_t frames = static_cast<std::size_t>(late_ms) / 20;
    std::vector<float> block(frames * kFrameSamples);
    for (std::size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<float>(i / kFrameSamples) / 1000.0f;
    }
    capture.process(block.data(), frames * kFrameSamples, 1);
    Frame frame{};
    std::size_t got = 0;
    while (receiver.try_recv(frame) == FrameRecv::Value) {
      EXPECT_FLOAT_EQ(frame[0], static_cast<float>(got) / 1000.0f) << late_ms;
      ++got;
    }
    EXPECT_EQ(got, frames) << late_ms << " ms late";
  }
}

std::int64_t g_fake_now_us = 0;
std::int64_t fake_clock() { return g_fake_now_us; }

TEST(PlaybackProcessor, PlaysThePeersPacketsOnEveryChannelAndSilenceBefore) {
  g_fake_now_us = 1'000'000;
  auto [producer, consumer] = make_packet_queue();
  auto output_level = level();
  PlaybackProcessor playback(std::move(consumer), output_level, 48000, &fake_clock);

  // Nothing received: silence on every channel, level 0.
  std::vector<float> out(3 * 480, 9.0f);  // three channels, 10 ms
  output_level->store(42);
  playback.fill(out.data(), 480, 3);
  for (float s : out) EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(output_level->load(), 0u);

  // Fifty frames of a 0.5 tone, each arriving on time, pulled 10 ms at a time.
  auto encoder = VoiceEncoder::create();
  testing::Sine tone(440.0, 0.5);
  std::vector<std::uint8_t> packet(kEncodeBufferSize);
  std::vector<float> heard;
  for (std::uint64_t seq = 0; seq < 50; ++seq) {
    const auto frame = tone.next(kFrameSamples);
    const int size = encoder->encode(frame, packet);
    ASSERT_GT(size, 0);
    ASSERT_TRUE(producer.push(seq, g_fake_now_us, std::span(packet.data(), std::size_t(size))));
    for (int half = 0; half < 2; ++half) {
      playback.fill(out.data(), 480, 3);
      for (std::size_t i = 0; i < 480; ++i) {
        ASSERT_EQ(out[3 * i], out[3 * i + 1]);
        ASSERT_EQ(out[3 * i], out[3 * i + 2]);
        heard.push_back(out[3 * i]);
      }
      g_fake_now_us += 10'000;
    }
  }
  EXPECT_EQ(playback.jitter().stats().concealed, 0u);
  EXPECT_GE(playback.jitter().stats().played, 48u);
  const std::vector<float> tail(heard.end() - 20 * kFrameSamples, heard.end());
  EXPECT_NEAR(testing::rms(tail), 0.3536, 0.03);
  EXPECT_GT(testing::tone_power(tail, 440.0), 100 * testing::tone_power(tail, 1000.0));
  EXPECT_GT(output_level->load(), 30u);
}

// The device asks 15 ms late once during a tone: the playout is then behind its schedule.
// That delay is given back (a cut in the sound) only once the tone has given way to silence,
// where nobody hears it.
TEST(PlaybackProcessor, CatchesUpInTheSilenceAfterATone) {
  constexpr std::int64_t kStart = 1'000'000;
  g_fake_now_us = kStart;
  auto [producer, consumer] = make_packet_queue();
  PlaybackProcessor playback(std::move(consumer), level(), 48000, &fake_clock);
  auto encoder = VoiceEncoder::create();
  testing::Sine tone(700.0, 0.3);
  std::vector<std::uint8_t> packet(kEncodeBufferSize);
  std::vector<float> out(480);
  // 8 s of the tone, then 2 s of silence; packet k arrives at 20 ms * k, whatever the device.
  constexpr std::uint64_t kToneFrames = 400;
  constexpr std::uint64_t kFrames = 500;
  std::uint64_t sent = 0;
  std::uint64_t cuts_in_tone = 0;
  while (sent < kFrames || g_fake_now_us < kStart + 10'000'000) {
    while (sent < kFrames && kStart + static_cast<std::int64_t>(sent) * 20'000 <= g_fake_now_us) {
      std::vector<float> frame = tone.next(kFrameSamples);
      if (sent >= kToneFrames) std::fill(frame.begin(), frame.end(), 0.0f);
      const int size = encoder->encode(frame, packet);
      ASSERT_GT(size, 0);
      ASSERT_TRUE(producer.push(sent, kStart + static_cast<std::int64_t>(sent) * 20'000,
                                std::span(packet.data(), std::size_t(size))));
      ++sent;
    }
    playback.fill(out.data(), 480, 1);
    g_fake_now_us += 10'000;
    if (g_fake_now_us == kStart + 2'000'000) g_fake_now_us += 15'000;
    if (g_fake_now_us <= kStart + 8'000'000) {
      cuts_in_tone = playback.jitter().stats().trims + playback.jitter().stats().skipped;
    }
  }
  const JitterStats& stats = playback.jitter().stats();
  EXPECT_EQ(cuts_in_tone, 0u);
  EXPECT_GE(stats.trims + stats.skipped, 1u);
  EXPECT_EQ(stats.concealed, 0u);
}

}  // namespace
}  // namespace velmora
