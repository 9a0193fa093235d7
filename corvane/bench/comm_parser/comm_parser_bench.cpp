// Throughput of the CI-V reply parser on traffic shaped like a polled IC-7300
// with its scope stream on: poll replies, meter readings and scope sweeps, read
// from the port in chunks of varying size as the serial session reads them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "comm/civ_frame.h"
#include "comm/civ_parser.h"
#include "support/console.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kAddress = 0x94;

void append_reply(Bytes& out, std::initializer_list<std::uint8_t> body, std::size_t& frames) {
  out.insert(out.end(), {0xFE, 0xFE, kCivController, kAddress});
  out.insert(out.end(), body);
  out.push_back(kCivEnd);
  ++frames;
}

// About one second of traffic: 30 scope sweeps (11 divisions each), and between
// them the replies of the polling schedule and the meters.
Bytes recorded_mix(std::size_t& frames) {
  Bytes out;
  frames = 0;
  for (int sweep = 0; sweep < 30; ++sweep) {
    append_reply(out, {0x03, 0x00, 0x40, 0x07, 0x14, 0x00}, frames);
    append_reply(out, {0x15, 0x02, 0x01, static_cast<std::uint8_t>(sweep)}, frames);
    append_reply(out, {0x15, 0x11, 0x00, 0x00}, frames);
    append_reply(out, {0x15, 0x12, 0x00, 0x12}, frames);
    append_reply(out, {0x04, 0x01, 0x02}, frames);
    append_reply(out, {0x14, 0x01, 0x01, 0x28}, frames);
    append_reply(out, {0x1C, 0x00, 0x00}, frames);
    append_reply(out, {0xFB}, frames);
    // Our own poll echoed back on the bus.
    out.insert(out.end(), {0xFE, 0xFE, kAddress, kCivController, 0x15, 0x02, kCivEnd});
    ++frames;
    // Sweep header (centre mode, half span 25 kHz), then ten divisions.
    append_reply(out,
                 {0x27, 0x00, 0x00, 0x01, 0x11, 0x00, 0x00, 0x00, 0x07, 0x14, 0x00, 0x00, 0x50,
                  0x02, 0x00, 0x00, 0x00},
                 frames);
    const std::uint8_t numbers[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11};
    for (std::uint8_t n : numbers) {
      out.insert(out.end(), {0xFE, 0xFE, kCivController, kAddress, 0x27, 0x00, 0x00, n, 0x11});
      const int points = n == 0x11 ? 25 : 50;
      for (int i = 0; i < points; ++i) {
        out.push_back(static_cast<std::uint8_t>((i * 7 + sweep * 13 + n) % 0xA0));
      }
      out.push_back(kCivEnd);
      ++frames;
    }
  }
  return out;
}

// Read sizes between 1 and `max_chunk`, from a fixed pseudo-random sequence.
std::vector<std::size_t> chunk_sizes(std::size_t total, std::size_t max_chunk) {
  std::vector<std::size_t> sizes;
  std::uint32_t x = 12345;
  for (std::size_t done = 0; done < total;) {
    x = x * 1103515245u + 12345u;
    std::size_t n = 1 + (x >> 8) % max_chunk;
    if (n > total - done) n = total - done;
    sizes.push_back(n);
    done += n;
  }
  return sizes;
}

void BM_ParseRecordedMix(benchmark::State& st) {
  std::size_t frames_per_pass = 0;
  const Bytes stream = recorded_mix(frames_per_pass);
  const auto sizes = chunk_sizes(stream.size(), static_cast<std::size_t>(st.range(0)));
  MemoryConsole console;
  std::size_t events = 0;
  for (auto _ : st) {
    Bytes buffer;
    buffer.reserve(4096);
    ParserState state;
    std::vector<RadioEvent> out;
    std::size_t at = 0;
    for (std::size_t n : sizes) {
      buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                    stream.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
      extract_and_decode(buffer, kAddress, 0, state, Instant{}, out, console);
      events += out.size();
      out.clear();
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * stream.size()));
  st.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(st.iterations() * frames_per_pass), benchmark::Counter::kIsRate);
  st.counters["events/s"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseRecordedMix)->Arg(64)->Arg(1024);

// Line noise without any frame (a wrong baud rate): the bounded buffer keeps the
// cost per byte flat.
void BM_ParseNoise(benchmark::State& st) {
  Bytes noise(1024);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    noise[i] = static_cast<std::uint8_t>((i * 37) % 0xF0);
  }
  MemoryConsole console;
  Bytes buffer;
  ParserState state;
  std::vector<RadioEvent> out;
  for (auto _ : st) {
    buffer.insert(buffer.end(), noise.begin(), noise.end());
    extract_and_decode(buffer, kAddress, 0, state, Instant{}, out, console);
    benchmark::DoNotOptimize(buffer.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * noise.size()));
}
BENCHMARK(BM_ParseNoise);

}  // namespace
}  // namespace corvane
