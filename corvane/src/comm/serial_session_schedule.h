// The serial session's polling schedule: meters, transmit state and a round robin
// of every other reading, at rates that drop by half while the scope streams (the
// sweeps then take most of the CI-V line).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/clock.h"

namespace corvane {

// One poll request: command, optional sub-command and up to two more bytes (the
// USB levels read as 1A 05 00 60 / 1A 05 00 65).
struct PollRequest {
  std::uint8_t command = 0;
  std::optional<std::uint8_t> sub_command;
  std::array<std::uint8_t, 2> extra{};
  std::uint8_t extra_size = 0;
};

// The round-robin table, 22 entries: 03, 04, 07, 0F, 14 01 ... 27 15 (last).
inline constexpr std::size_t kRoundRobinSize = 22;

// FE FE addr E0 command [sub] [extra] FD.
std::vector<std::uint8_t> request_frame(std::uint8_t radio_address, const PollRequest& request);

// Requests due in one pass, in the order they go out (at most three).
struct DueRequests {
  std::array<PollRequest, 3> items{};
  std::size_t size = 0;
  const PollRequest* begin() const { return items.data(); }
  const PollRequest* end() const { return items.data() + size; }
};

struct PollSchedule {
  Instant last_meter_poll_at{};
  Instant last_ptt_poll_at{};
  Instant last_slow_poll_at{};  // shared with the standby probe
  bool rx_meter_toggle = false;
  unsigned tx_meter_index = 0;
  unsigned round_robin_index = 0;

  void reset(Instant start);
  // Transmitting: a transmit meter (15 11/12/13/14 in turn) and 1C 00.
  // Receiving: 15 01 / 15 02 in turn, 1C 00 and the next round-robin entry.
  // Meters every 40 ms (80 ms with the scope on), 1C 00 every 150 ms (250 ms),
  // round robin every 250 ms (500 ms), its scope-span entry after 750 ms (1.5 s).
  DueRequests due(Instant now, bool transmitting, bool scope_on);
  // The first instant at which due() has something to ask.
  Instant next_due(bool transmitting, bool scope_on) const;
};

}  // namespace corvane
