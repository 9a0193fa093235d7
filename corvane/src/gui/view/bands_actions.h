// Decisions of the bands, memories and EiBi window, apart from drawing: the
// band table, which buttons light up, the texts of the list rows, how the
// memories are grouped, when a search runs and the web search address.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/radio_messages.h"
#include "database/memory_queries.h"

namespace corvane {

class App;

// One band button: its range (both ends inclusive), where it tunes and in
// which mode.
struct BandEntry {
  std::string_view label;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint64_t tune = 0;
  RadioMode mode = RadioMode::Usb;
};

// The five rows of buttons, in display order.
enum class BandRow : std::uint8_t { Hf1, Hf2, VhfUhf, Cb1, Cb2 };

std::span<const BandEntry> band_row(BandRow row);

// The VHF / UHF row exists only for the models that reach it (IC-705,
// IC-9700, IC-7100).
bool model_has_vhf_uhf(std::uint8_t selected_radio);

// A button is lit while the frequency lies in its range.
bool band_active(const BandEntry& band, std::uint64_t hz);

// The frequency lies in a band of the table this model shows.
bool in_any_band(std::uint64_t hz, std::uint8_t selected_radio);

// "<tab_bands text> ★" inside a band, "<tab_bands text> " outside.
std::string bands_selector_label(std::string_view tab_text, bool in_band);

// A band button's click: tunes to the band's frequency in its mode.
void tune_to_band(App& app, const BandEntry& band);

// Button widths of the bands tab for the width W available at its start:
// five per row (HF), three per row (VHF / UHF, CB 1), two per row (CB 2).
float band_width_five(float available);
float band_width_three(float available);
float band_width_two(float available);

// Mode text of a memory row: "LSB", "USB", "AM", "CW", "FM"; empty for a code
// that names no mode.
std::string_view memory_mode_text(RadioMode mode);

// Frequency of a list row in MHz, three decimals, zero-padded to six
// characters: 7 100 000 Hz gives "07.100".
std::string row_frequency_text(std::uint64_t hz);

// |a - b| read as a signed 64-bit difference, so that values on either side of
// each other compare alike.
std::uint64_t frequency_distance(std::uint64_t a, std::uint64_t b);

// Memories tab: a row within 1 000 Hz of the VFO is highlighted.
inline constexpr std::uint64_t kMemoryHighlightHz = 1'000;
bool memory_near_vfo(const MemoryEntry& memory, std::uint64_t vfo_hz);

// Memories tab: the distinct categories in byte order, each with the indexes
// of its memories in list order.
struct MemoryGroup {
  std::string category;
  std::vector<std::size_t> members;
};
std::vector<MemoryGroup> group_memories(const std::vector<MemoryEntry>& memories);

// The EiBi search runs on the button, or when the field lost the keyboard in
// the frame in which Enter was pressed (not when it lost it to a click
// elsewhere).
bool eibi_search_requested(bool button_clicked, bool field_deactivated, bool enter_pressed);

// Runs the search box's query and refreshes the stations near the VFO.
void run_eibi_search(App& app);

// Query-string encoding of UTF-8 text, byte by byte: letters, digits and
// "-._~" stay, a space becomes "+", every other byte "%XX" (upper-case hex).
std::string form_encode(std::string_view text);

// "{name} {kHz} kHz" with the frequency in whole kHz (rounded down).
std::string web_search_query(std::string_view name, std::uint64_t hz);

// The HTTPS address of the search engine with the encoded query.
inline constexpr std::string_view kWebSearchBase = "https://www.google.com/search?q=";
std::string web_search_url(std::string_view name, std::uint64_t hz);

}  // namespace corvane
