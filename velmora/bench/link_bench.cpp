// Per-frame cost of the voice path: the capture callback's framing, the send side (Opus
// encode and datagram) and the receive side (datagram check, packet queue, jitter buffer,
// decode into the playback buffer), for one 20-ms frame each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio_callbacks.h"
#include "audio_packet.h"
#include "opus_codec.h"

namespace velmora {
namespace {

// Sums two sines sampled at 48 kHz, so the encoder has a signal to work on instead of silence. The
// peak cannot pass 0.3 + 0.15 = 0.45, well inside the float audio range of -1 to 1.
std::vector<float> speech_like(std::size_t count) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    out[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                0.15 * std::sin(2 * std::numbers::pi * 1330 * t));
  }
  return out;
}

void BM_CaptureFraming(benchmark::State& state) {
  auto [sender, receiver] = make_frame_queue();
  auto level = std::make_shared<std::atomic<std::uint32_t>>(0);
  CaptureProcessor capture(std::move(sender), level);
  const auto block = speech_like(kFrameSamples);
  Frame frame{};
  // Taking the frame out in the same iteration keeps the queue from filling, so the receive is
  // part of the measured time.
  for (auto _ : state) {
    capture.process(block.data(), block.size(), 1);
    receiver.try_recv(frame);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureFraming);

void BM_SendFrame(benchmark::State& state) {
  auto encoder = VoiceEncoder::create();
  const auto frame = speech_like(kFrameSamples);
  std::vector<std::uint8_t> packet(kEncodeBufferSize);
  std::vector<std::uint8_t> datagram;
  std::uint64_t seq = 0;
  std::size_t bytes = 0;
  // The encoder is kept across iterations because Opus carries state from one frame to the next,
  // as in a running call.
  for (auto _ : state) {
    const int size = encoder->encode(frame, packet);
    encode_audio_packet(seq++, std::span(packet.data(), static_cast<std::size_t>(size)), datagram);
    bytes += datagram.size();
    benchmark::DoNotOptimize(datagram.data());
  }
  // The mean datagram size: 300 bytes over 3 iterations would report 100.
  state.counters["datagram_bytes"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendFrame);

// The bench's own clock: one frame later on every iteration.
std::int64_t g_bench_now_us = 0;
// Passed to the playback by address; with no parameters, it can reach the time only through a
// global.
std::int64_t bench_clock() { return g_bench_now_us; }

// The voice frame is encoded once before the loop, which keeps the Opus encoder out of the timing.
// Wrapping it in a datagram is still timed, because the sequence number changes on each pass.
void BM_ReceiveFrame(benchmark::State& state) {
  auto encoder = VoiceEncoder::create();
  const auto frame = speech_like(kFrameSamples);
  std::vector<std::uint8_t> packet(kEncodeBufferSize);
  std::vector<std::uint8_t> datagram;
  const int size = encoder->encode(frame, packet);
  auto [producer, consumer] = make_packet_queue();
  auto level = std::make_shared<std::atomic<std::uint32_t>>(0);
  PlaybackProcessor playback(std::move(consumer), level, 48000, &bench_clock);
  std::vector<float> out(kFrameSamples);
  std::uint64_t seq = 0;
  for (auto _ : state) {
    encode_audio_packet(seq, std::span(packet.data(), static_cast<std::size_t>(size)), datagram);
    const auto view = decode_audio_packet(datagram);
    producer.push(view->seq, g_bench_now_us, view->opus_data);
    playback.fill(out.data(), kFrameSamples, 1);
    benchmark::DoNotOptimize(out.data());
    ++seq;
    // Moved on only after the fill, so a packet's arrival stamp and the playback clock agree
    // within an iteration, and packets come exactly one frame apart. The value carries over when
    // the benchmark function runs again, while seq restarts at 0 with a new playback.
    g_bench_now_us += kFrameMicros;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveFrame);

}  // namespace
}  // namespace velmora
