// Round trip of the shared radio: a frequency command written by a Client-mode
// station, through the TCP server and the Server-mode serial session to a fake
// radio on a pty, and the radio's frequency report back to the client's GUI
// channel. The fake radio reports the new frequency as soon as it has the set
// command; the time a real radio takes to retune is not in the figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "comm_network/link_chain.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

bool wait_for_frequency(Receiver<RadioEvent>& gui, std::uint64_t hz,
                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto e = gui.recv_timeout(20ms);
    if (!e.has_value()) continue;
    const auto* f = std::get_if<ev::Frequency>(&*e.value);
    if (f && f->hz == hz) return true;
  }
  return false;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void BM_TcpLinkRoundTrip(benchmark::State& state) {
  auto chain = testing::LinkChain::start();
  if (!chain) {
    state.SkipWithError("the fake radio or the server did not start");
    return;
  }
  // Linked once the radio's first report has reached the client.
  const auto ready_by = std::chrono::steady_clock::now() + 20s;
  bool linked = false;
  while (!linked && std::chrono::steady_clock::now() < ready_by) {
    linked = chain->client_gui.recv_timeout(50ms).has_value();
  }
  if (!linked) {
    state.SkipWithError("the client never heard from the radio");
    return;
  }

  std::vector<double> samples_ms;
  std::uint64_t hz = 7'000'000;
  for (auto _ : state) {
    hz += 100;
    const std::size_t skip = chain->radio().frame_count();
    const auto t0 = std::chrono::steady_clock::now();
    chain->client_commands.send(cmd::SetFrequency{hz});
    if (!chain->radio().wait_for_frame_after(skip, testing::is_command(0x05), 5s)) {
      state.SkipWithError("the set command did not reach the radio");
      return;
    }
    chain->radio().send_frequency_broadcast(hz);
    if (!wait_for_frequency(chain->client_gui, hz, 5s)) {
      state.SkipWithError("the radio's report did not reach the client");
      return;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(took.count());
    samples_ms.push_back(took.count() * 1000.0);
  }
  state.counters["median_ms"] = percentile(samples_ms, 0.5);
  state.counters["p99_ms"] = percentile(samples_ms, 0.99);
}

BENCHMARK(BM_TcpLinkRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
