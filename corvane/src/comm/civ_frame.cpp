/*
 * Turns radio commands into the CI-V byte frames that carry them, and converts frequencies and
 * levels to and from their decimal-coded form. encode_command picks the command bytes for a
 * RadioCommand, shapes its value with the BCD helpers and has build_civ_frame wrap the result,
 * giving a list of writes in sending order. Nothing is kept here between calls: the one value that
 * outlives a command, the filter last set with a mode, lives in a variable the caller passes in.
 * The virtual CAT bridge uses the same frequency conversions in the other direction, to read a
 * program's requests and answer them.
 */
#include "comm/civ_frame.h"

#include <type_traits>

namespace corvane {

std::uint8_t civ_address_for_model(std::uint8_t model) { return radio_model(model).civ_address; }

// The sub-command is optional rather than zero by default because 0x00 is a real sub-command.
// Address 0x94, command 0x1C, sub-command 0x00 and data 01 give FE FE 94 E0 1C 00 01 FD.
std::vector<std::uint8_t> build_civ_frame(std::uint8_t radio_address, std::uint8_t command,
                                          std::optional<std::uint8_t> sub_command,
                                          const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> frame;
  // Seven covers two preamble bytes, two addresses, command, sub-command and end byte; one goes
  // unused when there is no sub-command.
  frame.reserve(7 + data.size());
  frame.push_back(kCivPreamble);
  frame.push_back(kCivPreamble);
  frame.push_back(radio_address);
  frame.push_back(kCivController);
  frame.push_back(command);
  if (sub_command) frame.push_back(*sub_command);
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(kCivEnd);
  return frame;
}

// 14 074 000 Hz becomes 00 40 07 14 00: each pass takes the two lowest digits, then divides by
// 100.
std::array<std::uint8_t, 5> frequency_to_bcd(std::uint64_t hz) {
  // Two decimal digits per byte, least significant pair first; digits above the
  // tenth are not representable and are dropped.
  std::array<std::uint8_t, 5> out{};
  for (auto& byte : out) {
    const auto units = static_cast<std::uint8_t>(hz % 10);
    const auto tens = static_cast<std::uint8_t>((hz / 10) % 10);
    byte = static_cast<std::uint8_t>(tens << 4 | units);
    hz /= 100;
  }
  return out;
}

// Inverse of frequency_to_bcd. It needs five readable bytes and does not check their digits: 0x1A
// would count as 20, which is why the CAT bridge runs is_bcd first.
std::uint64_t bcd_to_frequency(const std::uint8_t* five_bytes) {
  std::uint64_t hz = 0;
  // The last byte holds the highest digits, so the walk goes backwards: 00 40 07 14 00 builds 0,
  // 14, 1407, 140740, 14074000.
  for (int k = 4; k >= 0; --k) {
    const std::uint8_t b = five_bytes[k];
    hz = hz * 100 + 10u * (b >> 4) + (b & 0x0F);
  }
  return hz;
}

// Unlike a frequency, a level goes out with its highest digits first: 128 becomes 01 28 and 255
// becomes 02 55. The hundreds never exceed 2, so they need no packing.
std::array<std::uint8_t, 2> level_to_bcd(std::uint8_t level) {
  const auto hundreds = static_cast<std::uint8_t>(level / 100);
  const auto rest = static_cast<std::uint8_t>(level % 100);
  return {hundreds, static_cast<std::uint8_t>((rest / 10) << 4 | (rest % 10))};
}

// Only exact totals match and nothing is rounded to a neighbour: 150 000 Hz falls to the default
// and gives 5 000.
std::uint32_t half_span_for_total(std::uint32_t total_hz) {
  switch (total_hz) {
    case 5'000:
      return 2'500;
    case 20'000:
      return 10'000;
    case 50'000:
      return 25'000;
    case 100'000:
      return 50'000;
    case 200'000:
      return 100'000;
    case 500'000:
      return 250'000;
    case 1'000'000:
      return 500'000;
    default:
      // 10 000 Hz included: the radio's narrowest centred span is sent instead.
      return 5'000;
  }
}

namespace {

// Puts the bytes that select the setting in front of the two level bytes: prefix 0A with level 128
// gives 0A 01 28.
std::vector<std::uint8_t> level_data(std::initializer_list<std::uint8_t> prefix,
                                     std::uint8_t level) {
  std::vector<std::uint8_t> data(prefix);
  const auto bcd = level_to_bcd(level);
  data.insert(data.end(), bcd.begin(), bcd.end());
  return data;
}

std::uint8_t flag(bool on) { return on ? 0x01 : 0x00; }

}  // namespace

// remembered_filter is both read and written, so commands must be encoded in the order they are
// sent, with the same variable each time. An empty list means the command has nothing to write to
// the radio.
std::vector<CivWrite> encode_command(const RadioCommand& command, std::uint8_t radio_address,
                                     std::uint8_t& remembered_filter) {
  const auto frame = [radio_address](std::uint8_t cmd, std::optional<std::uint8_t> sub,
                                     std::vector<std::uint8_t> data = {}) {
    return build_civ_frame(radio_address, cmd, sub, data);
  };
  const auto one = [](std::vector<std::uint8_t> bytes) {
    std::vector<CivWrite> writes;
    writes.push_back(CivWrite{std::move(bytes)});
    return writes;
  };

  return std::visit(
      [&](const auto& c) -> std::vector<CivWrite> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::SetFrequency>) {
          const auto bcd = frequency_to_bcd(c.hz);
          return one(frame(0x05, std::nullopt, {bcd.begin(), bcd.end()}));
        } else if constexpr (std::is_same_v<T, cmd::SetMode>) {
          // Kept because the data mode command carries a filter byte too, while SetDataMode itself
          // brings none.
          remembered_filter = c.filter;
          return one(frame(0x06, mode_to_civ(c.mode), {c.filter}));
        } else if constexpr (std::is_same_v<T, cmd::SetDataMode>) {
          // After a mode set with filter 2, switching data on sends 1A 06 01 02. Switching it off
          // sends 00 for both bytes and leaves the remembered filter alone for the next time.
          if (c.on) return one(frame(0x1A, 0x06, {0x01, remembered_filter}));
          return one(frame(0x1A, 0x06, {0x00, 0x00}));
        } else if constexpr (std::is_same_v<T, cmd::SetPtt>) {
          return one(frame(0x1C, 0x00, {flag(c.transmit)}));
        } else if constexpr (std::is_same_v<T, cmd::SelectVfo>) {
          // Any VFO number other than 0 selects the second one, the same rule the CAT bridge
          // applies to ActiveVfo events.
          return one(frame(0x07, c.vfo == 0 ? 0x00 : 0x01));
        } else if constexpr (std::is_same_v<T, cmd::ExchangeVfo>) {
          return one(frame(0x07, 0xB0));
        } else if constexpr (std::is_same_v<T, cmd::EqualizeVfo>) {
          return one(frame(0x07, 0xA0));
        } else if constexpr (std::is_same_v<T, cmd::SetSplit>) {
          return one(frame(0x0F, flag(c.on)));
        } else if constexpr (std::is_same_v<T, cmd::SetAfGain>) {
          // For the 14 levels the selector byte travels at the head of the data instead of as a
          // sub-command; the bytes in the frame come out the same.
          return one(frame(0x14, std::nullopt, level_data({0x01}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetRfGain>) {
          return one(frame(0x14, std::nullopt, level_data({0x02}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetSquelch>) {
          return one(frame(0x14, std::nullopt, level_data({0x03}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetMicGain>) {
          return one(frame(0x14, std::nullopt, level_data({0x0B}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetRfPower>) {
          return one(frame(0x14, std::nullopt, level_data({0x0A}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetCompLevel>) {
          return one(frame(0x14, std::nullopt, level_data({0x0E}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetMonitorLevel>) {
          return one(frame(0x14, std::nullopt, level_data({0x15}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetPreamp>) {
          return one(frame(0x16, 0x02, {c.value}));
        } else if constexpr (std::is_same_v<T, cmd::SetAttenuator>) {
          return one(frame(0x11, c.on ? 0x20 : 0x00));
        } else if constexpr (std::is_same_v<T, cmd::SetAgc>) {
          return one(frame(0x16, 0x12, {c.value}));
        } else if constexpr (std::is_same_v<T, cmd::SetTuner>) {
          return one(frame(0x1C, 0x01, {flag(c.on)}));
        } else if constexpr (std::is_same_v<T, cmd::SetNoiseBlanker>) {
          return one(frame(0x16, 0x22, {flag(c.on)}));
        } else if constexpr (std::is_same_v<T, cmd::SetNoiseReduction>) {
          return one(frame(0x16, 0x40, {flag(c.on)}));
        } else if constexpr (std::is_same_v<T, cmd::SetNoiseBlankerLevel>) {
          return one(frame(0x14, std::nullopt, level_data({0x12}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetNoiseReductionLevel>) {
          return one(frame(0x14, std::nullopt, level_data({0x06}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetScopeEnabled>) {
          // Scope on/off (27 10), then the data output to the PC (27 11); the radio
          // needs a moment between the two.
          std::vector<CivWrite> writes;
          // Order matters in this list: it is the order of the writes, and this one carries the
          // delay that separates it from the next.
          writes.push_back(CivWrite{frame(0x27, 0x10, {flag(c.on)}), 20});
          writes.push_back(CivWrite{frame(0x27, 0x11, {flag(c.on)})});
          return writes;
        } else if constexpr (std::is_same_v<T, cmd::SetScopeSpan>) {
          // Centre mode first (27 14 00 00), then the half span of the main scope.
          const auto bcd = frequency_to_bcd(half_span_for_total(c.hz));
          // The leading 00 names the main scope. A total of 100 000 Hz is halved to 50 000, so the
          // data reads 00 then 00 00 05 00 00.
          std::vector<std::uint8_t> data{0x00};
          data.insert(data.end(), bcd.begin(), bcd.end());
          std::vector<CivWrite> writes;
          writes.push_back(CivWrite{frame(0x27, 0x14, {0x00, 0x00}), 25});
          writes.push_back(CivWrite{frame(0x27, 0x15, data)});
          return writes;
        } else if constexpr (std::is_same_v<T, cmd::SetPowerSwitch>) {
          // Power-on yields no write here, since a plain frame does not wake a sleeping radio;
          // wake_up_sequence builds those bytes.
          if (c.on) return {};
          std::vector<CivWrite> writes;
          writes.push_back(CivWrite{frame(0x18, 0x00), 0, true});
          return writes;
        } else if constexpr (std::is_same_v<T, cmd::SetUsbRxLevel>) {
          // The setting is numbered by two bytes after 1A 05, so level 128 is sent as 1A 05 00 60
          // 01 28.
          return one(frame(0x1A, 0x05, level_data({0x00, 0x60}, c.level)));
        } else if constexpr (std::is_same_v<T, cmd::SetUsbTxLevel>) {
          return one(frame(0x1A, 0x05, level_data({0x00, 0x65}, c.level)));
        } else {
          // A command type added to RadioCommand without a branch above stops the build here
          // instead of silently encoding to nothing.
          static_assert(std::is_same_v<T, cmd::EndSession>);
          return {};
        }
      },
      command);
}

// Decides by type alone, not by value. The types listed set an absolute frequency or level, where
// a later value replaces an earlier one. Orders such as PTT or a VFO exchange answer false: two
// exchanges merged into one would leave the VFOs swapped.
bool is_coalescing(const RadioCommand& command) {
  return std::visit(
      [](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        return std::is_same_v<T, cmd::SetFrequency> || std::is_same_v<T, cmd::SetAfGain> ||
               std::is_same_v<T, cmd::SetRfGain> || std::is_same_v<T, cmd::SetSquelch> ||
               std::is_same_v<T, cmd::SetMicGain> || std::is_same_v<T, cmd::SetRfPower> ||
               std::is_same_v<T, cmd::SetCompLevel> || std::is_same_v<T, cmd::SetMonitorLevel> ||
               std::is_same_v<T, cmd::SetNoiseBlankerLevel> ||
               std::is_same_v<T, cmd::SetNoiseReductionLevel> ||
               std::is_same_v<T, cmd::SetUsbRxLevel> || std::is_same_v<T, cmd::SetUsbTxLevel>;
      },
      command);
}

std::vector<std::uint8_t> wake_up_sequence(std::uint8_t radio_address) {
  // A sleeping radio needs a run of preamble bytes to wake its CI-V port before
  // the power-on command itself.
  std::vector<std::uint8_t> bytes(150, kCivPreamble);
  // This frame brings its own FE FE, so the whole sequence is 157 bytes: 150 of run-up and 7 of
  // power-on command.
  const auto on = build_civ_frame(radio_address, 0x18, 0x01, {});
  bytes.insert(bytes.end(), on.begin(), on.end());
  return bytes;
}

// With nothing in extra the frame ends right after the command or sub-command. For 1C 00 that is
// the seven-byte form that reads the transmit state; a data byte after it would make it a PTT
// order.
std::vector<std::uint8_t> poll_frame(std::uint8_t radio_address, std::uint8_t command,
                                     std::optional<std::uint8_t> sub_command,
                                     const std::vector<std::uint8_t>& extra) {
  return build_civ_frame(radio_address, command, sub_command, extra);
}

}  // namespace corvane
