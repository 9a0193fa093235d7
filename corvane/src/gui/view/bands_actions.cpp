/*
 * Holds the band table and answers the questions the bands window asks about a frequency, a memory
 * or a list row. The current frequency is compared with the table to light buttons and mark the
 * tab; a click goes the other way, from a table entry to the application object. Memories are
 * grouped by index, so the groups refer to the caller's list instead of copying it. Only
 * tune_to_band and run_eibi_search act on App; the other functions just return values.
 */
#include "gui/view/bands_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "gui/app/app.h"

namespace corvane {

namespace {

using M = RadioMode;

// The numbers are low, high and tune in hertz. In all the rows each tune value lies within its own
// range, 30m right at its lower end, so a button lights up once its frequency is set.
constexpr std::array<BandEntry, 5> kHf1{{
    {"160m", 1'800'000, 2'000'000, 1'840'000, M::Lsb},
    {"80m", 3'500'000, 3'800'000, 3'650'000, M::Lsb},
    {"40m", 7'000'000, 7'200'000, 7'100'000, M::Lsb},
    {"30m", 10'100'000, 10'150'000, 10'100'000, M::Cw},
    {"20m", 14'000'000, 14'350'000, 14'200'000, M::Usb},
}};
constexpr std::array<BandEntry, 5> kHf2{{
    {"17m", 18'068'000, 18'168'000, 18'100'000, M::Usb},
    {"15m", 21'000'000, 21'450'000, 21'200'000, M::Usb},
    {"12m", 24'890'000, 24'990'000, 24'900'000, M::Usb},
    {"10m", 28'000'000, 29'700'000, 28'500'000, M::Usb},
    {"6m", 50'000'000, 52'000'000, 50'100'000, M::Usb},
}};
constexpr std::array<BandEntry, 3> kVhfUhf{{
    {"2m VHF", 144'000'000, 146'000'000, 145'500'000, M::Fm},
    {"70cm UHF", 430'000'000, 440'000'000, 433'500'000, M::Fm},
    {"23cm SHF", 1'240'000'000, 1'300'000'000, 1'296'000'000, M::Fm},
}};
constexpr std::array<BandEntry, 3> kCb1{{
    {"CB C19", 26'960'000, 27'410'000, 27'185'000, M::Am},
    {"SSTV", 27'650'000, 27'750'000, 27'700'000, M::Usb},
    {"11m DX", 27'553'000, 27'557'000, 27'555'000, M::Usb},
}};
// "88m" and "80m" share 3 500 000 Hz: both light up there.
constexpr std::array<BandEntry, 2> kCb2{{
    {"45m", 6'500'000, 6'700'000, 6'660'000, M::Lsb},
    {"88m", 3'200'000, 3'500'000, 3'420'000, M::Lsb},
}};

// in_any_band sees just the rows listed here, so a new BandRow value needs an entry here as well
// as a case in band_row.
constexpr BandRow kAllRows[] = {BandRow::Hf1, BandRow::Hf2, BandRow::VhfUhf, BandRow::Cb1,
                                BandRow::Cb2};

bool unreserved(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::span<const BandEntry> band_row(BandRow row) {
  switch (row) {
    case BandRow::Hf1:
      return kHf1;
    case BandRow::Hf2:
      return kHf2;
    case BandRow::VhfUhf:
      return kVhfUhf;
    case BandRow::Cb1:
      return kCb1;
    case BandRow::Cb2:
      return kCb2;
  }
  // Reached only by a value that is none of the enumerators; an empty span makes the callers'
  // loops do nothing.
  return {};
}

bool model_has_vhf_uhf(std::uint8_t selected_radio) {
  // The index is checked first so that radio_model is not asked for a model beyond kModelCount.
  return selected_radio < kModelCount && radio_model(selected_radio).reaches_vhf_uhf();
}

bool band_active(const BandEntry& band, std::uint64_t hz) {
  return band.low <= hz && hz <= band.high;
}

bool in_any_band(std::uint64_t hz, std::uint8_t selected_radio) {
  for (BandRow row : kAllRows) {
    // Without this skip the tab would show its star at 145 500 000 Hz on a model whose window has
    // no button for it.
    if (row == BandRow::VhfUhf && !model_has_vhf_uhf(selected_radio)) continue;
    for (const BandEntry& band : band_row(row)) {
      if (band_active(band, hz)) return true;
    }
  }
  return false;
}

std::string bands_selector_label(std::string_view tab_text, bool in_band) {
  return fmt::format("{} {}", tab_text, in_band ? "★" : "");
}

void tune_to_band(App& app, const BandEntry& band) { app.tune_with_mode(band.tune, band.mode); }

float band_width_five(float available) {
  // Five buttons leave four gaps of 6 points, hence 24, and each gives up 1 more point as slack:
  // 329 gives 305 / 5 - 1 = 60. The floor of 10 keeps the width positive in a very narrow window.
  return std::max((available - 24.0f) / 5.0f - 1.0f, 10.0f);
}

float band_width_three(float available) {
  return std::max((available - 12.0f) / 3.0f - 1.5f, 10.0f);
}

float band_width_two(float available) { return std::max((available - 6.0f) * 0.5f - 1.5f, 10.0f); }

std::string_view memory_mode_text(RadioMode mode) {
  // A mode has a name here if its code converts back to a mode; otherwise the row's brackets stay
  // empty.
  return mode_from_civ(mode_to_civ(mode)) ? mode_upper_name(mode) : "";
}

std::string row_frequency_text(std::uint64_t hz) {
  // The width of six counts the decimal point and is a minimum: 3 650 000 Hz gives "03.650", 433
  // 500 000 Hz gives "433.500".
  return fmt::format("{:06.3f}", static_cast<double>(hz) / 1'000'000.0);
}

// With a = 5 and b = 8 the subtraction wraps to 2^64 - 3, which reads as -3 and returns 3.
std::uint64_t frequency_distance(std::uint64_t a, std::uint64_t b) {
  // Wrapping subtraction read as signed, as the stored frequencies are.
  const auto diff = static_cast<std::int64_t>(a - b);
  // The one value whose negation does not fit in a signed 64-bit integer, so it is built without
  // negating.
  if (diff == INT64_MIN) return static_cast<std::uint64_t>(INT64_MAX) + 1u;
  return static_cast<std::uint64_t>(diff < 0 ? -diff : diff);
}

bool memory_near_vfo(const MemoryEntry& memory, std::uint64_t vfo_hz) {
  return frequency_distance(vfo_hz, memory.frequency) <= kMemoryHighlightHz;
}

std::vector<MemoryGroup> group_memories(const std::vector<MemoryEntry>& memories) {
  // std::map orders std::string keys by their bytes.
  std::map<std::string, std::vector<std::size_t>> by_category;
  // Indexes are added in ascending order, which keeps the list order within each category.
  for (std::size_t i = 0; i < memories.size(); ++i) by_category[memories[i].category].push_back(i);
  std::vector<MemoryGroup> out;
  out.reserve(by_category.size());
  for (auto& [category, members] : by_category) out.push_back({category, std::move(members)});
  return out;
}

bool eibi_search_requested(bool button_clicked, bool field_deactivated, bool enter_pressed) {
  return button_clicked || (field_deactivated && enter_pressed);
}

void run_eibi_search(App& app) { app.refresh_eibi_lists(); }

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // A plain char may be signed; bytes above 0x7F would then give negative indexes into kHex. "é"
    // is the bytes C3 A9 and becomes "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string web_search_query(std::string_view name, std::uint64_t hz) {
  return fmt::format("{} {} kHz", name, hz / 1000);
}

std::string web_search_url(std::string_view name, std::uint64_t hz) {
  return std::string(kWebSearchBase) + form_encode(web_search_query(name, hz));
}

}  // namespace corvane
