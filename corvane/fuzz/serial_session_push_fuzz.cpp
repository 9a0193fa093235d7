// Fuzz target: a Server-mode serial session on the fake clock, fed by the input
// with clients that come, ask and go, a radio port that is lost or cannot be
// opened, and the station's state push in pieces. It aborts when the radio is
// keyed on anything but what the client asked before its PTT on, or when a
// release asked of it is not written within one reopen interval of the port
// being back.
//
// Built with libFuzzer under clang (`make fuzz`); with another compiler it
// gets a driver of its own that feeds it random inputs for FUZZ_SECONDS, or
// replays the files named on its command line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "comm/radio_model.h"
#include "comm/serial_session_harness.h"

namespace corvane::session_test {
namespace {

// The session opens a lost port again this long after it was lost or last tried.
constexpr Duration kReopenInterval = seconds(2);
// A release goes to the head of the queue; it may wait for the command being
// written (its pauses included) and one pace.
constexpr Duration kReleaseSlack = milliseconds(200);

constexpr std::uint64_t kFrequencies[] = {1'816'000,  3'573'000,  7'074'000,  14'074'000,
                                          21'074'000, 28'074'000, 29'999'000, 50'313'000};
constexpr RadioMode kModes[] = {RadioMode::Lsb, RadioMode::Usb, RadioMode::Am, RadioMode::Cw,
                                RadioMode::Fm};

[[noreturn]] void fail(const std::string& why, long at_ms) {
  std::fprintf(stderr, "invariant broken at %ld ms: %s\n", at_ms, why.c_str());
  std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The station's GUI as far as the push goes: it syncs on the radio's first
// report after a connection or a status, and then sends its saved state, here in
// pieces the input chooses.
struct Station {
  bool synced = false;
  std::vector<RadioCommand> pending;

  void take(const std::vector<RadioEvent>& events, std::uint64_t saved_hz) {
    for (const RadioEvent& e : events) {
      if (std::holds_alternative<ev::Status>(e)) {
        synced = false;
      } else if (!synced) {
        synced = true;
        pending = {cmd::SelectVfo{0},
                   cmd::SetFrequency{saved_hz},
                   cmd::SetMode{RadioMode::Usb, 1},
                   cmd::SetDataMode{false},
                   cmd::SelectVfo{1},
                   cmd::SetFrequency{3'650'000},
                   cmd::SetMode{RadioMode::Lsb, 1},
                   cmd::SetDataMode{false},
                   cmd::SelectVfo{0},
                   cmd::SetSplit{false},
                   cmd::SetAfGain{100},
                   cmd::SetRfPower{50},
                   cmd::SetPreamp{0},
                   cmd::SetAgc{2},
                   cmd::SetScopeEnabled{false},
                   cmd::SetScopeSpan{25'000},
                   cmd::SetUsbRxLevel{128},
                   cmd::SetPtt{false}};
      }
    }
  }
};

// What the current client asked, as the invariant reads it.
struct ClientTurn {
  std::optional<std::uint64_t> hz;
  std::optional<std::uint8_t> mode;
  // The frequency and mode asked before each PTT on, and when it was asked: a
  // key-down must be on one of these.
  struct Key {
    Instant at;
    std::optional<std::uint64_t> hz;
    std::optional<std::uint8_t> mode;
  };
  std::vector<Key> keys;
};

void run(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // FUZZ_TRACE=1: each step on standard error, to read a finding.
  static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
  Harness h(/*server_mode=*/true);
  RadioModel radio(h.clock);
  h.port->responder = radio.responder();
  if (!h.start()) fail("the session did not start", 0);
  Station station;
  const std::uint64_t saved_hz = kFrequencies[in.byte() % std::size(kFrequencies)];

  bool client = false;
  ClientTurn turn;
  // The last PTT order any master asked (a release when a client leaves), and
  // since when the radio's port can be opened again.
  bool last_asked_on = false;
  Instant last_ptt_asked_at = h.clock->now();
  Instant port_back_since = h.clock->now();
  std::size_t key_downs_checked = 0;

  auto check = [&] {
    const Instant now = h.clock->now();
    const auto& downs = radio.key_downs();
    for (; key_downs_checked < downs.size(); ++key_downs_checked) {
      const auto& k = downs[key_downs_checked];
      bool asked = false;
      for (const auto& key : turn.keys) {
        if (key.at > k.at) continue;
        if (key.hz && *key.hz != k.hz) continue;
        if (key.mode && *key.mode != k.mode) continue;
        asked = true;
      }
      if (!asked) {
        fail("keyed on " + std::to_string(k.hz) + " Hz, mode " + std::to_string(k.mode) +
                 (turn.hz ? ", the client asked " + std::to_string(*turn.hz) + " Hz" : "") +
                 (turn.mode ? ", mode " + std::to_string(*turn.mode) : ""),
             h.ms(k.at));
      }
    }
    if (radio.keyed() && !last_asked_on && h.port->openable) {
      const Instant since = std::max(last_ptt_asked_at, port_back_since);
      if (now - since > kReopenInterval + kReleaseSlack) {
        fail("still keyed " + std::to_string(h.ms(now) - h.ms(since)) +
                 " ms after a release was asked and the port could open",
             h.ms(now));
      }
    }
  };

  // Each step: what happens, then how long the session runs before the next.
  Duration t{};
  while (!in.done()) {
    const std::uint8_t op = in.byte();
    const std::uint8_t arg = in.byte();
    if (trace) std::fprintf(stderr, "%ld ms: step %d (%d)\n", h.now_ms(), op % 12, arg);
    switch (op % 12) {
      case 0:  // a client connects
        if (!client) {
          client = true;
          turn = {};
          h.set_client(true);
        }
        break;
      case 1:  // the client leaves: the server releases its transmitter
        if (client) {
          client = false;
          h.send(cmd::SetPtt{false});
          last_asked_on = false;
          last_ptt_asked_at = h.clock->now();
          h.set_client(false);
        }
        break;
      case 2:
        if (client) {
          turn.hz = kFrequencies[arg % std::size(kFrequencies)];
          h.send(cmd::SetFrequency{*turn.hz});
        }
        break;
      case 3:
        if (client) {
          const RadioMode m = kModes[arg % std::size(kModes)];
          turn.mode = mode_to_civ(m);
          h.send(cmd::SetMode{m, 1});
        }
        break;
      case 4:
        if (client) {
          turn.keys.push_back({h.clock->now(), turn.hz, turn.mode});
          h.send(cmd::SetPtt{true});
          last_asked_on = true;
          last_ptt_asked_at = h.clock->now();
        }
        break;
      case 5:
        if (client) {
          h.send(cmd::SetPtt{false});
          last_asked_on = false;
          last_ptt_asked_at = h.clock->now();
        }
        break;
      case 6:
        if (client) h.send(cmd::SetAfGain{arg});
        break;
      case 7:  // the port is lost (its next read fails)
        if (h.port->is_open) h.port->read_error = "Input/output error";
        break;
      case 8:  // gone: it cannot be opened
        h.port->openable = false;
        break;
      case 9:  // back
        if (!h.port->openable) port_back_since = h.clock->now();
        h.port->openable = true;
        break;
      case 10: {  // a piece of the station's push
        const std::size_t n = std::min<std::size_t>(station.pending.size(), 1 + arg % 20);
        if (n > 0) {
          std::vector<RadioCommand> piece(station.pending.begin(),
                                          station.pending.begin() + static_cast<std::ptrdiff_t>(n));
          station.pending.erase(station.pending.begin(),
                                station.pending.begin() + static_cast<std::ptrdiff_t>(n));
          (void)h.state.send_batch(piece);
        }
        break;
      }
      case 11:  // the station's GUI saw a status that calls for a new sync
        station.synced = false;
        break;
    }
    // 1 ms to about 3 s, mostly short.
    const Duration step = milliseconds(1 + (arg % 4 == 0 ? arg * 12 : arg % 40));
    t = h.clock->now() - h.t0 + step;
    while (h.clock->now() - h.t0 < t) {
      if (!h.session->run_pass()) fail("the session ended", h.now_ms());
      station.take(h.gui(), saved_hz);
      check();
    }
  }
  // Whatever was asked last is carried out once the port can open.
  h.port->openable = true;
  if (!h.port->is_open) port_back_since = std::max(port_back_since, h.clock->now());
  const Instant end = h.clock->now() + kReopenInterval + seconds(1);
  while (h.clock->now() < end) {
    if (!h.session->run_pass()) fail("the session ended", h.now_ms());
    station.take(h.gui(), saved_hz);
    check();
  }
}

}  // namespace
}  // namespace corvane::session_test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::session_test::run(data, size);
  return 0;
}

#ifdef CORVANE_FUZZ_DRIVER
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

// Without libFuzzer: the files named on the command line are replayed; else
// random inputs are run for FUZZ_SECONDS (60 by default), seeded by FUZZ_SEED.
int main(int argc, char** argv) {
  if (argc > 1 && argv[1][0] == '-') {
    std::printf("random driver: FUZZ_SECONDS=n FUZZ_SEED=n %s [input files to replay]\n", argv[0]);
    return 0;
  }
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream f(argv[i], std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      std::printf("%s: passed\n", argv[i]);
    }
    return 0;
  }
  const char* secs = std::getenv("FUZZ_SECONDS");
  const char* seed_text = std::getenv("FUZZ_SEED");
  const long seconds = secs ? std::atol(secs) : 60;
  const auto seed = seed_text ? std::strtoull(seed_text, nullptr, 10)
                              : static_cast<unsigned long long>(
                                    std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 rng(seed);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  unsigned long long runs = 0;
  std::vector<std::uint8_t> input;
  while (std::chrono::steady_clock::now() < until) {
    input.resize(2 + rng() % 400);
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    // Kept on disk while it runs: an abort leaves the input that broke the rule.
    {
      std::ofstream f("fuzz-last-input", std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(input.data()),
              static_cast<std::streamsize>(input.size()));
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::printf("random driver: %llu runs in %ld s (seed %llu), no finding\n", runs, seconds, seed);
  return 0;
}
#endif
