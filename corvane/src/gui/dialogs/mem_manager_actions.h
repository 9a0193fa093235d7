// Decisions of the SQL memory manager window, apart from its drawing: the
// category list, the rows of a category, the row texts and highlight, and the
// delete and edit buttons of a row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/memory_queries.h"

namespace corvane {

class App;

// One preset button of the form: its caption key and the category it sets.
struct CategoryPreset {
  std::string_view caption_key;
  std::string_view category;
};
inline constexpr CategoryPreset kCategoryPresets[] = {
    {"tag_urgency", "🔴 URGENCE & SÉCURITÉ HF"},
    {"tag_swl", "📻 RADIODIFFUSION (SWL)"},
    {"tag_aero", "✈️ AVIATION & VOLMET"},
    {"tag_time", "⏰ SIGNAUX HORAIRES"},
};

// Every category of the list once, in byte order of the UTF-8 texts (texts
// that differ in case, spacing or a variation selector stay apart).
std::vector<std::string> memory_categories(const std::vector<MemoryEntry>& memories);

// The entries of one category (exact text), in list order.
std::vector<const MemoryEntry*> memories_of_category(const std::vector<MemoryEntry>& memories,
                                                     std::string_view category);

// A memory at most 1000 Hz from the VFO.
bool memory_near_vfo(std::uint64_t memory_hz, std::uint64_t vfo_hz);

// "{:07.3} MHz" of the frequency: 14074000 Hz gives "014.074 MHz".
std::string memory_row_frequency(std::uint64_t hz);
// "[USB / FIL1 / AMP0]", or "[USB-D / FIL1 / AMP0]" in data mode.
std::string memory_row_mode(const MemoryEntry& memory);

// The mode combo box: the closed box shows "Lsb".."Fm", its items "LSB".."FM".
std::string_view form_mode_name(RadioMode mode);
std::string_view form_mode_item(RadioMode mode);

// The form's text fields edit the display form of their text (emoji above
// U+FFFF as the atlas's private glyphs, presentation selectors dropped), which
// the GUI can hold. After an edit this gives the stored text back: the parts of
// the display text that the edit left alone keep their original characters,
// emoji and selectors included; only what was typed is new.
std::string text_after_display_edit(std::string_view original, std::string_view edited);

// Keys of the status line's word on a memory the database did not delete (the
// reason), and on one it deleted (its name).
inline constexpr std::string_view kMemoryDeleteFailedKey = "status_memory_delete_failed";
inline constexpr std::string_view kMemoryDeletedKey = "status_memory_deleted";

// Deletes the memory (no confirmation) and reloads the list; a delete the
// database refused leaves the list as it is and says why on the status line
// and under the form (memory_manager_notice). The form is left alone.
void delete_memory_row(App& app, std::int32_t id);
// Puts the memory into the form and starts editing it.
void edit_memory_row(App& app, const MemoryEntry& memory);

}  // namespace corvane
