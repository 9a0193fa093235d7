// CI-V framing: FE FE, destination, source, command, [sub-command], data..., FD.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "comm/radio_messages.h"

namespace corvane {

inline constexpr std::uint8_t kCivPreamble = 0xFE;
inline constexpr std::uint8_t kCivEnd = 0xFD;
inline constexpr std::uint8_t kCivController = 0xE0;
inline constexpr std::uint8_t kCivBroadcast = 0x00;
inline constexpr std::uint8_t kCivOk = 0xFB;
inline constexpr std::uint8_t kCivNg = 0xFA;

// Radio CI-V address by `selected_radio` index, from the model table. An index out of range
// gives the IC-7300's.
inline constexpr std::array<std::uint8_t, kModelCount> civ_address_table = [] {
  std::array<std::uint8_t, kModelCount> addresses{};
  for (std::size_t i = 0; i < kModelCount; ++i) addresses[i] = kRadioModelTable[i].civ_address;
  return addresses;
}();
std::uint8_t civ_address_for_model(std::uint8_t model);

// FE FE addr E0 cmd [sub] data... FD.
std::vector<std::uint8_t> build_civ_frame(std::uint8_t radio_address, std::uint8_t command,
                                          std::optional<std::uint8_t> sub_command,
                                          const std::vector<std::uint8_t>& data);

// Frequency form: ten BCD digits, least significant pair first (14 074 000 -> 00 40 07 14 00).
std::array<std::uint8_t, 5> frequency_to_bcd(std::uint64_t hz);
// Reads the five bytes back.
std::uint64_t bcd_to_frequency(const std::uint8_t* five_bytes);
// Level form: hundreds digit, then tens|units (255 -> 02 55).
std::array<std::uint8_t, 2> level_to_bcd(std::uint8_t level);
// Half span sent for a total scope span (the seven known totals, else 5 000).
std::uint32_t half_span_for_total(std::uint32_t total_hz);

// One write of the session: the bytes, then an optional pause before the next write.
struct CivWrite {
  std::vector<std::uint8_t> bytes;
  unsigned pause_after_ms = 0;
  bool drain_after = false;  // wait until the bytes have left the port
};

// The writes for one queued command. `remembered_filter` is the filter of the
// latest SetMode taken from the queue (1 until the first one); SetMode updates it.
// SetPowerSwitch(on) and EndSession give no writes (the session handles them).
std::vector<CivWrite> encode_command(const RadioCommand& command, std::uint8_t radio_address,
                                     std::uint8_t& remembered_filter);

// True for the kinds of which the queue keeps only the latest: the frequency, the
// seven levels 8..14, the noise levels 21 and 22 and the USB levels 26 and 27.
bool is_coalescing(const RadioCommand& command);

// Power-on wake-up: 150 x FE, then FE FE addr E0 18 01 FD (157 bytes, one write).
std::vector<std::uint8_t> wake_up_sequence(std::uint8_t radio_address);

// A poll request (no data): FE FE addr E0 cmd [sub] [extra...] FD.
std::vector<std::uint8_t> poll_frame(std::uint8_t radio_address, std::uint8_t command,
                                     std::optional<std::uint8_t> sub_command = std::nullopt,
                                     const std::vector<std::uint8_t>& extra = {});

}  // namespace corvane
