// The reply parser: cuts CI-V frames out of the session's receive buffer and
// turns what the radio reports into RadioEvents.
#pragma once

#include <cstdint>
#include <vector>

#include "comm/radio_messages.h"
#include "support/clock.h"
#include "support/console.h"

namespace corvane {

// The part of the serial session's state that the parser reads and updates.
struct ParserState {
  bool radio_active = false;               // the radio has answered and is polled
  bool power_on_pending = false;           // a power-on was requested, no answer yet
  Instant last_frame_at{};                 // last accepted frame (watchdog)
  bool transmitting = false;               // last known transmit state
  bool kept_data_mode = false;             // value of the latest SetDataMode
  std::vector<std::uint8_t> scope_buffer;  // scope points being assembled
};

// Largest receive buffer kept while no frame completes.
inline constexpr std::size_t kReceiveBufferLimit = 1024;

// Removes every complete frame from `buffer`, appends the events to `events` and
// updates `state`. Frames from other addresses (echoes) are dropped. Frequencies
// outside the model's range (max_frequency_for_model) give no event. The buffer
// never stays above kReceiveBufferLimit bytes. Writes the "radio detected" line on
// `console` (standard output) when the radio becomes active. Never fails.
void extract_and_decode(std::vector<std::uint8_t>& buffer, std::uint8_t radio_address,
                        std::uint8_t model, ParserState& state, Instant now,
                        std::vector<RadioEvent>& events, ConsoleSink& console);

}  // namespace corvane
