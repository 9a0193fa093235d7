// The memory manager's form: its validity, the store / capture / cancel
// actions, and the row of buttons that runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

class App;

// The frequency field in MHz: every ',' read as '.', then an optional sign and
// digits with an optional point (at least one digit) and an optional exponent,
// or inf / infinity / nan in any case. No blank anywhere. None when it does not
// read.
std::optional<double> parse_form_frequency(std::string_view text);

// MHz to Hz, truncated toward zero and saturated: negative or NaN gives 0,
// 2^64 or more gives the largest value.
std::uint64_t form_frequency_hz(double mhz);

// The most characters the form's category and name fields take. Each stored
// character is at most 4 bytes of UTF-8, plus a presentation selector (3
// bytes) that the field's display form hides: whatever the form takes, the
// store takes (kMemoryTextMaxBytes), and so does a restore of its backup.
inline constexpr std::size_t kMemoryFormTextMaxChars = 128;

// `text` cut after its first `max_chars` characters (UTF-8 code points);
// unchanged when it is no longer.
std::string_view first_characters(std::string_view text, std::size_t max_chars);

// The frequency reads, and category and name each hold a non-blank character.
bool memory_form_valid(const App& app);

// Keys of the status line's word on a memory the database did not take (the
// reason), and on one it stored (its name).
inline constexpr std::string_view kMemoryStoreFailedKey = "status_memory_store_failed";
inline constexpr std::string_view kMemoryStoredKey = "status_memory_stored";

// Adds the form as a new memory, or saves it over `editing_memory_id` (a
// memory deleted meanwhile is not brought back). Once stored, the list is
// reloaded and the form reset (name and frequency emptied, the rest kept for
// the next entry). When the database refuses it, the form keeps everything
// and the status line tells why; a memory being edited that no longer exists
// ends the editing, what was typed kept. Does nothing while the form is not
// valid.
void store_memory_form(App& app);
// The active VFO into the form: frequency "{:.6}" MHz, mode, data, filter,
// preamp. Category, name and the memory being edited are kept.
void capture_current_state(App& app);
// Leaves editing: no memory edited, name and frequency emptied.
void cancel_memory_edit(App& app);

// The button row under the form: store (add or save, enabled while valid),
// capture (with its hover text), and cancel while editing; under it, the
// whole text of the last failure (memory_manager_notice), wrapped.
void memory_form_buttons(App& app);

}  // namespace corvane
