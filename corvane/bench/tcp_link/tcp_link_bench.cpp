// Round trip of the shared radio: a frequency command written by a Client-mode
// station, through the TCP server and the Server-mode serial session to a fake
// radio on a pty, and the radio's frequency report back to the client's GUI
// channel. The fake radio reports the new frequency as soon as it has the set
// command; the time a real radio takes to retune is not in the figure.
// And the release of a keyed radio written behind a burst of mode changes: from
// the last byte of the burst leaving the client to the release's frame on the
// radio.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "comm_network/link_chain.h"
#include "comm_network/loopback.h"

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

const testing::Bytes kPttOn = {0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x01, 0xFD};
const testing::Bytes kPttOff = {0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x00, 0xFD};

testing::Bytes command_bytes(const RadioCommand& c) {
  return testing::framed(tcp::encode_command(c));
}

bool send_all(int fd, const testing::Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// state.range(0) MiB of alternating SetMode, then the release, as one stream from
// a client that reads its events all along.
void BM_PttReleaseBehindBurst(benchmark::State& state) {
  auto chain = testing::LinkChain::start({.client_station = false, .port_name = {}});
  if (!chain) {
    state.SkipWithError("the fake radio or the server did not start");
    return;
  }
  tcp::Socket client = testing::connect_loopback(chain->port());
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    std::uint8_t sink[65536];
    while (reading) {
      if (::recv(client.fd(), sink, sizeof sink, MSG_DONTWAIT) <= 0) {
        std::this_thread::sleep_for(2ms);
      }
    }
  });
  struct EndReader {
    std::atomic<bool>& reading;
    std::thread& reader;
    ~EndReader() {
      reading = false;
      reader.join();
    }
  } end_reader{reading, reader};
  if (!chain->radio().wait_for_frame(testing::is_command(0x15), 15s)) {
    state.SkipWithError("the session never polled the radio");
    return;
  }

  testing::Bytes burst;
  for (int modes = 0; burst.size() < static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
       ++modes) {
    const auto m = command_bytes(cmd::SetMode{modes % 2 ? RadioMode::Usb : RadioMode::Lsb, 1});
    burst.insert(burst.end(), m.begin(), m.end());
  }
  const auto release = command_bytes(cmd::SetPtt{false});
  burst.insert(burst.end(), release.begin(), release.end());

  std::vector<double> samples_ms;
  for (auto _ : state) {
    const std::size_t before_on = chain->radio().frame_count();
    if (!send_all(client.fd(), command_bytes(cmd::SetPtt{true})) ||
        !chain->radio().wait_for_frame_after(before_on, testing::is_frame(kPttOn), 5s)) {
      state.SkipWithError("the radio was not keyed");
      return;
    }
    const std::size_t seen = chain->radio().frame_count();
    if (!send_all(client.fd(), burst)) {
      state.SkipWithError("the burst could not be written");
      return;
    }
    const auto written = std::chrono::steady_clock::now();
    auto off = chain->radio().wait_for_frame_after(seen, testing::is_frame(kPttOff), 10s);
    if (!off) {
      state.SkipWithError("the release never reached the radio");
      return;
    }
    const std::chrono::duration<double> took = off->at - written;
    state.SetIterationTime(std::max(took.count(), 0.0));
    samples_ms.push_back(took.count() * 1000.0);
    // The rest of the burst's modes settle before the next key-down.
    std::this_thread::sleep_for(300ms);
  }
  state.counters["median_ms"] = percentile(samples_ms, 0.5);
  state.counters["max_ms"] = percentile(samples_ms, 1.0);
}

BENCHMARK(BM_PttReleaseBehindBurst)
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
