#include "gui/dialogs/mem_manager_actions.h"

#include <fmt/format.h>

#include <algorithm>

#include "database/database.h"
#include "gui/app/app.h"

namespace corvane {

std::vector<std::string> memory_categories(const std::vector<MemoryEntry>& memories) {
  std::vector<std::string> out;
  out.reserve(memories.size());
  for (const MemoryEntry& m : memories) out.push_back(m.category);
  // std::string compares as unsigned bytes (char_traits<char>::compare is
  // memcmp), which is the byte order of UTF-8 texts.
  std::stable_sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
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
  const std::string db = app.database_path().string();
  (void)delete_memory(id, db);
  app.memories = init_database(db);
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
