#include "gui/dialogs/mem_manager_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "gui/app/app.h"
#include "gui/view_layout/fonts.h"

namespace corvane {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// One character of the display text and the original characters it stands
// for (a dropped selector or joiner goes with the character before it).
struct DisplayUnit {
  std::string shown;
  std::string original;
};

std::vector<DisplayUnit> display_units(std::string_view text) {
  std::vector<DisplayUnit> units;
  std::string leading;  // dropped characters before any shown one
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n =
        std::min(utf8_length(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::string_view ch = text.substr(i, n);
    i += n;
    std::string shown = display_text(ch);
    if (shown.empty()) {
      if (units.empty()) {
        leading += ch;
      } else {
        units.back().original += ch;
      }
      continue;
    }
    units.push_back({std::move(shown), leading + std::string(ch)});
    leading.clear();
  }
  if (!leading.empty()) units.push_back({"", leading});
  return units;
}

}  // namespace

std::string text_after_display_edit(std::string_view original, std::string_view edited) {
  const std::vector<DisplayUnit> units = display_units(original);
  // Longest run of whole units kept at the start, then at the end.
  std::size_t prefix = 0, prefix_bytes = 0;
  while (prefix < units.size() && edited.substr(prefix_bytes).starts_with(units[prefix].shown)) {
    prefix_bytes += units[prefix].shown.size();
    ++prefix;
  }
  std::size_t suffix = 0, suffix_bytes = 0;
  while (suffix < units.size() - prefix) {
    const std::string& shown = units[units.size() - 1 - suffix].shown;
    if (suffix_bytes + shown.size() > edited.size() - prefix_bytes) break;
    if (!edited.substr(0, edited.size() - suffix_bytes).ends_with(shown)) break;
    suffix_bytes += shown.size();
    ++suffix;
  }
  std::string out;
  for (std::size_t i = 0; i < prefix; ++i) out += units[i].original;
  out += edited.substr(prefix_bytes, edited.size() - prefix_bytes - suffix_bytes);
  for (std::size_t i = units.size() - suffix; i < units.size(); ++i) out += units[i].original;
  return out;
}

std::vector<std::string> memory_categories(const std::vector<MemoryEntry>& memories) {
  // Sorted as views, then copied once each: the list is drawn every frame.
  std::vector<std::string_view> names;
  names.reserve(memories.size());
  for (const MemoryEntry& m : memories) names.push_back(m.category);
  // Views compare as unsigned bytes (char_traits<char>::compare is memcmp),
  // which is the byte order of UTF-8 texts.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return std::vector<std::string>(names.begin(), names.end());
}

std::vector<const MemoryEntry*> memories_of_category(const std::vector<MemoryEntry>& memories,
                                                     std::string_view category) {
  std::vector<const MemoryEntry*> out;
  for (const MemoryEntry& m : memories) {
    if (m.category == category) out.push_back(&m);
  }
  return out;
}

bool memory_near_vfo(std::uint64_t memory_hz, std::uint64_t vfo_hz) {
  const std::uint64_t distance = memory_hz > vfo_hz ? memory_hz - vfo_hz : vfo_hz - memory_hz;
  return distance < 1001;
}

std::string memory_row_frequency(std::uint64_t hz) {
  return fmt::format("{:07.3f} MHz", static_cast<double>(hz) / 1'000'000.0);
}

std::string memory_row_mode(const MemoryEntry& memory) {
  return fmt::format("[{}{} / FIL{} / AMP{}]", mode_upper_name(memory.mode),
                     memory.is_data ? "-D" : "", memory.filter, memory.preamp);
}

std::string_view form_mode_name(RadioMode mode) { return mode_name(mode); }
std::string_view form_mode_item(RadioMode mode) { return mode_upper_name(mode); }

void delete_memory_row(App& app, std::int32_t id) {
  std::string name;
  for (const MemoryEntry& m : app.memories) {
    if (m.id == id) name = m.name;
  }
  const std::string shown_before = app.status_line;
  if (const Status deleted = app.remove_memory(id); !deleted) {
    app.status_line = keyed_text(kMemoryDeleteFailedKey, {deleted.error()});
    app.memory_manager_notice = app.status_line;
  } else {
    app.memory_manager_notice.clear();
    // The newest outcome, unless the list read back after it said more.
    if (app.status_line == shown_before) app.status_line = keyed_text(kMemoryDeletedKey, {name});
  }
}

void edit_memory_row(App& app, const MemoryEntry& memory) {
  app.editing_memory_id = memory.id;
  app.form_category = memory.category;
  app.form_name = memory.name;
  app.form_frequency_text = frequency_mhz_text(memory.frequency);
  app.form_mode = memory.mode;
  app.form_is_data = memory.is_data;
  app.form_filter = memory.filter;
  app.form_preamp = memory.preamp;
}

}  // namespace corvane
