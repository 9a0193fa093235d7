// The bridge thread of one virtual CAT port.
#include <array>

#include "comm/cat_proxy.h"
#include "platform/thread_tuning.h"

namespace corvane {

namespace {

constexpr int kReadTimeoutMs = 10;
constexpr auto kPassPause = milliseconds(10);
constexpr std::size_t kReadChunk = 1024;

}  // namespace

void cat_proxy_thread(CatProxyParams params) {
  if (params.raise_priority) (void)raise_current_thread_priority();
  if (stop_requested(params.stop) || !params.port) return;
  if (!params.clock) params.clock = system_clock();

  CatBridge bridge(params.radio_address, params.model);
  std::array<std::uint8_t, kReadChunk> read_buffer{};
  std::vector<std::vector<std::uint8_t>> replies;
  std::vector<RadioCommand> commands;

  for (;;) {
    // Every waiting event is applied before the port is read, so a request that
    // follows a radio report is answered with it. A channel whose senders are gone
    // (the session has ended) leaves the cache as it stands: the bridge goes on.
    for (;;) {
      auto event = params.events.try_recv();
      if (!event.has_value()) break;
      bridge.apply_event(*event.value, params.clock->now());
    }

    auto read = params.port->read(read_buffer, kReadTimeoutMs);
    if (!read.ok()) return;  // the port failed or was unplugged: the bridge ends quietly
    if (*read > 0) {
      replies.clear();
      commands.clear();
      bridge.take_bytes(std::span<const std::uint8_t>(read_buffer.data(), *read), replies,
                        commands);
      // Forward before acknowledging, so the command is queued when the program
      // sees FB. A session that has gone and write errors are not the CAT
      // program's concern.
      for (auto& c : commands) {
        const auto* f = std::get_if<cmd::SetFrequency>(&c);
        const bool is_frequency = f != nullptr;
        const std::uint64_t hz = is_frequency ? f->hz : 0;
        // A frequency on its way to the radio is what the program reads back at
        // once, not the one of the radio's last report.
        if (params.commands.send(std::move(c)) && is_frequency) {
          bridge.forwarded_frequency(hz, params.clock->now());
        }
      }
      for (const auto& r : replies) (void)params.port->write_all(r);
    }
    if (stop_requested(params.stop)) return;

    params.clock->sleep_for(kPassPause);
    if (stop_requested(params.stop)) return;
  }
}

}  // namespace corvane
