// The radio models the program drives, one row each in the order of their
// `selected_radio` index. Every fact that depends on the model (its stored and
// shown name, CI-V address, frequency range, usual CI-V rate) is read from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// Frequency limits: 30 kHz up to 74.8 MHz on the HF radios, up to 1.3 GHz on
// those that also reach VHF and UHF.
inline constexpr std::uint64_t kMinFrequencyHz = 30'000;
inline constexpr std::uint64_t kMaxFrequencyHzHf = 74'800'000;
inline constexpr std::uint64_t kMaxFrequencyHzVuhf = 1'300'000'000;

struct RadioModel {
  // Stored text of `selected_radio`; shown after "Icom ".
  std::string_view name;
  // The radio's CI-V address as it leaves the factory.
  std::uint8_t civ_address = 0;
  std::uint64_t max_frequency_hz = kMaxFrequencyHzHf;
  // The CI-V rate set with the model (and the stored rate's default).
  std::uint32_t usual_baud_rate = 115200;

  constexpr bool reaches_vhf_uhf() const { return max_frequency_hz > kMaxFrequencyHzHf; }
};

inline constexpr std::array<RadioModel, 5> kRadioModelTable = {{
    {"IC-7300", 0x94, kMaxFrequencyHzHf, 115200},
    {"IC-705", 0xA4, kMaxFrequencyHzVuhf, 115200},
    {"IC-9700", 0xA2, kMaxFrequencyHzVuhf, 115200},
    {"IC-7100", 0x88, kMaxFrequencyHzVuhf, 19200},
    {"IC-7610", 0x98, kMaxFrequencyHzHf, 115200},
}};
inline constexpr std::uint8_t kModelCount = kRadioModelTable.size();

// The row of a `selected_radio` index; an index past the table gives the first
// row (IC-7300).
constexpr const RadioModel& radio_model(std::uint8_t index) {
  return kRadioModelTable[index < kModelCount ? index : 0];
}

// The names in index order, as the settings store them.
inline constexpr std::array<std::string_view, kModelCount> kModelNames = [] {
  std::array<std::string_view, kModelCount> names{};
  for (std::size_t i = 0; i < kModelCount; ++i) names[i] = kRadioModelTable[i].name;
  return names;
}();

constexpr std::uint64_t max_frequency_for_model(std::uint8_t model) {
  return radio_model(model).max_frequency_hz;
}

// "Icom IC-7300" ... by `selected_radio` index (an unknown index: the first row's).
inline std::string model_display_name(std::uint8_t model) {
  return "Icom " + std::string(radio_model(model).name);
}

}  // namespace corvane
