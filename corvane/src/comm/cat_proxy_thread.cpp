// The bridge thread of one virtual CAT port.
#include <fmt/format.h>

#include <array>
#include <chrono>

#include "comm/cat_proxy.h"
#include "platform/thread_tuning.h"

namespace corvane {

namespace {

constexpr int kReadTimeoutMs = 10;
constexpr auto kPassPause = milliseconds(10);
constexpr std::size_t kReadChunk = 1024;

constexpr std::string_view kLineProgramSilent =
    "⚠️ Port CAT virtuel {} : le programme se tait depuis {:.1f} s pendant son émission, PTT "
    "relâché.";
constexpr std::string_view kLinePortClosed =
    "🔴 Port CAT virtuel {} fermé pendant l'émission du programme : PTT relâché.";

// The release of a key that the program can no longer release itself. A
// session that has gone has ended its own transmission.
void release_for_program(CatProxyParams& params, CatBridge& bridge) {
  (void)params.commands.send(cmd::SetPtt{false});
  bridge.released_for_program();
}

}  // namespace

void cat_proxy_thread(CatProxyParams params) {
  if (params.raise_priority) (void)raise_current_thread_priority();
  if (stop_requested(params.stop) || !params.port) return;
  if (!params.clock) params.clock = system_clock();

  CatBridge bridge(params.radio_address, params.model);
  std::array<std::uint8_t, kReadChunk> read_buffer{};
  std::vector<std::vector<std::uint8_t>> replies;
  std::vector<RadioCommand> commands;

  // Every waiting event is applied before the port is read, and again before a
  // request read is answered (an event may have come during the read's wait), so
  // a request that follows a radio report or a status is answered with it. A
  // channel whose senders are gone (the session has ended) leaves the cache as it
  // stands: the bridge goes on.
  const auto apply_waiting_events = [&] {
    for (;;) {
      auto event = params.events.try_recv();
      if (!event.has_value()) break;
      bridge.apply_event(*event.value, params.clock->now());
    }
  };

  for (;;) {
    apply_waiting_events();

    auto read = params.port->read(read_buffer, kReadTimeoutMs);
    if (!read.ok()) {
      // The port failed or was unplugged (the program's end closed, its pair
      // gone): the bridge ends, and a key the program gave is released first.
      if (bridge.holds_key()) {
        release_for_program(params, bridge);
        if (params.console) {
          params.console->out(fmt::format(fmt::runtime(kLinePortClosed), params.port->name()));
        }
      }
      return;
    }
    if (*read > 0) apply_waiting_events();
    const Instant now = params.clock->now();
    if (*read > 0) {
      replies.clear();
      commands.clear();
      bridge.take_bytes(std::span<const std::uint8_t>(read_buffer.data(), *read), replies, commands,
                        now);
      // Forward before acknowledging, so the command is queued when the program
      // sees FB. A session that has gone and write errors are not the CAT
      // program's concern.
      for (auto& c : commands) {
        const auto* f = std::get_if<cmd::SetFrequency>(&c);
        const auto* ptt = std::get_if<cmd::SetPtt>(&c);
        const std::uint64_t hz = f ? f->hz : 0;
        const bool is_key_order = ptt != nullptr;
        const bool transmit = is_key_order && ptt->transmit;
        if (!params.commands.send(std::move(c))) continue;
        // A frequency on its way to the radio is what the program reads back at
        // once, not the one of the radio's last report.
        if (f) bridge.forwarded_frequency(hz, now);
        if (is_key_order) bridge.forwarded_ptt(transmit);
      }
      for (const auto& r : replies) (void)params.port->write_all(r);
    } else if (const auto silent = bridge.keyer_gone(now)) {
      // Its line stays open when a program dies (the other end of a pair is
      // held by the pair's own process), so a program that polled and stopped
      // while keyed is judged by its silence.
      release_for_program(params, bridge);
      if (params.console) {
        const double secs = std::chrono::duration<double>(*silent).count();
        params.console->out(
            fmt::format(fmt::runtime(kLineProgramSilent), params.port->name(), secs));
      }
    }
    if (stop_requested(params.stop)) return;

    params.clock->sleep_for(kPassPause);
    if (stop_requested(params.stop)) return;
  }
}

}  // namespace corvane
