// The serial session against the fake radio on a pseudo-terminal, in real time:
//  - latency from a command put on the command channel to its last byte read on
//    the radio side (each command sent alone, after the 20 ms pace has elapsed);
//  - CPU time of the session thread per second of wall time while it polls.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "comm/serial_session.h"
#include "comm/serial_session_queue.h"
#include "fixtures/fake_radio.h"
#include "support/channel.h"
#include "support/console.h"

namespace {

using corvane::testing::Bytes;
using corvane::testing::FakeRadio;
using corvane::testing::is_frame;
using SteadyClock = std::chrono::steady_clock;

constexpr int kCommands = 1000;
constexpr auto kCpuWindow = std::chrono::seconds(3);

double thread_cpu_seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Bytes frequency_frame(std::uint64_t hz) {
  Bytes f{0xFE, 0xFE, 0x94, 0xE0, 0x05};
  for (std::uint8_t b : corvane::testing::frequency_bcd(hz)) f.push_back(b);
  f.push_back(0xFD);
  return f;
}

void BM_SerialSessionOnFakeRadio(benchmark::State& state) {
  for (auto _ : state) {
    auto started = FakeRadio::start();
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return;
    }
    FakeRadio& radio = *started.value();

    auto [commands, command_receiver] = corvane::make_channel<corvane::RadioCommand>();
    auto [event_sender, events] = corvane::make_channel<corvane::RadioEvent>();
    auto stop = corvane::make_stop_flag();
    corvane::SerialSessionParams p;
    p.command_receiver = std::move(command_receiver);
    p.command_sender = commands;
    p.event_sender = event_sender;
    p.port_name = radio.port_path();
    p.stop = stop;
    p.baud_rate = 115200;
    p.radio_address = 0x94;
    p.services.console = std::make_shared<corvane::MemoryConsole>();
    std::thread session(corvane::serial_session_thread, std::move(p));
    clockid_t cpu_clock{};
    pthread_getcpuclockid(session.native_handle(), &cpu_clock);

    // The first probe finds the radio 2 s after the start; wait until it is polled.
    if (!radio.wait_for_frame(is_frame({0xFE, 0xFE, 0x94, 0xE0, 0x15, 0x01, 0xFD}),
                              std::chrono::seconds(10))) {
      stop->store(true);
      session.join();
      state.SkipWithError("the session never polled the fake radio");
      return;
    }

    // CPU of the session thread while it polls an answering radio.
    const double cpu0 = thread_cpu_seconds(cpu_clock);
    const auto wall0 = SteadyClock::now();
    std::this_thread::sleep_for(kCpuWindow);
    const double cpu = thread_cpu_seconds(cpu_clock) - cpu0;
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();

    std::vector<double> latencies_us;
    latencies_us.reserve(kCommands);
    for (int i = 0; i < kCommands; ++i) {
      const std::uint64_t hz = 7'000'000 + static_cast<std::uint64_t>(i) * 10;
      const std::size_t skip = radio.frame_count();
      const auto sent = SteadyClock::now();
      commands.send(corvane::cmd::SetFrequency{hz});
      auto got =
          radio.wait_for_frame_after(skip, is_frame(frequency_frame(hz)), std::chrono::seconds(2));
      if (!got) {
        state.SkipWithError("a command did not reach the radio");
        break;
      }
      latencies_us.push_back(std::chrono::duration<double, std::micro>(got->at - sent).count());
      // Let the 20 ms pace elapse so the next command is not held in the queue.
      std::this_thread::sleep_until(got->at + std::chrono::microseconds(20'500));
      while (events.try_recv().has_value()) {
      }
    }

    stop->store(true);
    session.join();

    if (!latencies_us.empty()) {
      std::sort(latencies_us.begin(), latencies_us.end());
      auto at = [&](double q) {
        return latencies_us[std::min(latencies_us.size() - 1,
                                     static_cast<std::size_t>(q * latencies_us.size()))];
      };
      state.counters["latency_median_us"] = at(0.5);
      state.counters["latency_p99_us"] = at(0.99);
      state.counters["latency_max_us"] = latencies_us.back();
    }
    state.counters["session_cpu_ms_per_s"] = 1000.0 * cpu / wall;
  }
}

BENCHMARK(BM_SerialSessionOnFakeRadio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One server pass's worth of a peer's flood that nothing can merge (alternating
// VFO select and frequency orders) pushed through the queue's bounds, then the
// release that follows it: the CPU this costs before the release is queued.
void BM_QueueFloodPastTheHardLimit(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::deque<corvane::RadioCommand> queue;
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 2 == 0) {
        (void)corvane::enqueue_command(
            queue, corvane::cmd::SelectVfo{static_cast<std::uint8_t>(i / 2 % 2)});
      } else {
        (void)corvane::enqueue_command(queue, corvane::cmd::SetFrequency{7'000'000 + i});
      }
    }
    (void)corvane::enqueue_command(queue, corvane::cmd::SetPtt{false});
    benchmark::DoNotOptimize(queue.size());
  }
  state.counters["orders"] = static_cast<double>(n);
}

BENCHMARK(BM_QueueFloodPastTheHardLimit)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
