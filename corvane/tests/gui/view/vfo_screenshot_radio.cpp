// The radio of the VFO window's screenshot script: a fake IC-7300 on a
// pseudo-terminal. Prints, one line each on standard output:
//   "port <path>"          at once: the port to give the program
//   "controller"           when the first frame from the program arrives
//   "broadcast <hz>"       when it reports its own frequency (transceive)
//   "frequency <hz>"       each time the program changes the radio's frequency
// Ends on SIGTERM or SIGINT, or after its time limit.
//
//   vfo_screenshot_radio [--frequency HZ] [--after-ms N] [--limit-s S]
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "fixtures/fake_radio.h"
#include "support/text.h"

namespace {

// Lock-free, so a signal handler may set it.
std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop.store(true); }

template <class T>
bool read_arg(int argc, char** argv, int& i, T& out) {
  if (i + 1 >= argc) return false;
  const std::optional<T> v = corvane::parse_unsigned<T>(argv[++i]);
  if (!v) return false;
  out = *v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  std::uint64_t report_hz = 7'100'000;
  std::uint32_t after_ms = 3'000;
  std::uint32_t limit_s = 120;
  for (int i = 1; i < argc; ++i) {
    bool ok = false;
    if (std::strcmp(argv[i], "--frequency") == 0) ok = read_arg(argc, argv, i, report_hz);
    if (std::strcmp(argv[i], "--after-ms") == 0) ok = read_arg(argc, argv, i, after_ms);
    if (std::strcmp(argv[i], "--limit-s") == 0) ok = read_arg(argc, argv, i, limit_s);
    if (!ok) {
      std::fprintf(stderr, "usage: %s [--frequency HZ] [--after-ms N] [--limit-s S]\n", argv[0]);
      return 2;
    }
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);

  auto radio = corvane::testing::FakeRadio::start();
  if (!radio.ok()) {
    std::fprintf(stderr, "fake radio: %s\n", radio.error().c_str());
    return 1;
  }
  corvane::testing::FakeRadio& r = *radio.value();
  std::printf("port %s\n", r.port_path().c_str());
  std::fflush(stdout);

  const auto deadline = steady_clock::now() + seconds(limit_s);
  std::optional<steady_clock::time_point> report_at;
  bool reported = false;
  std::uint64_t last_frequency = r.frequency();
  while (!g_stop.load() && steady_clock::now() < deadline) {
    if (!report_at) {
      if (r.frame_count() > 0) {
        report_at = steady_clock::now() + milliseconds(after_ms);
        std::printf("controller\n");
        std::fflush(stdout);
      }
    } else if (!reported && steady_clock::now() >= *report_at) {
      // The program pushes its own state when the radio first answers; the
      // radio then reports a change of its own, as a turn of its dial would.
      r.send_frequency_broadcast(report_hz);
      last_frequency = report_hz;
      reported = true;
      std::printf("broadcast %llu\n", static_cast<unsigned long long>(report_hz));
      std::fflush(stdout);
    } else if (reported && r.frequency() != last_frequency) {
      last_frequency = r.frequency();
      std::printf("frequency %llu\n", static_cast<unsigned long long>(last_frequency));
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return 0;
}
