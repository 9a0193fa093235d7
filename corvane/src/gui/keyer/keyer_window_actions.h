// What the keyer window's controls do, apart from drawing: selection, the
// write-back of the edited memory, the file upload and length calculation,
// the device choice and the loop button. Testable without a window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app/keyer_state.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"

namespace corvane {

class App;

// Colours of the keyer window for a theme index.
struct KeyerColours {
  Rgba heading, accent, row_running, row_selected, row_other;
  Rgba device_ok, device_other, stopped, transmit, listen, message;
};
KeyerColours keyer_colours(std::uint8_t theme);

// "{:02}. {}" of the slot number and its label.
std::string keyer_row_text(std::size_t index, const std::string& label);

// The label of memory `index` as the operator reads it: a label nobody changed
// since it was given ("Slot Mémoire #n", as stored) in the active language.
std::string keyer_shown_label(const LanguageConfig& language, std::size_t index,
                              const std::string& label);
// A device list item as the operator reads it: the automatic choice, stored as
// "Sélection automatique", in the active language.
std::string keyer_shown_device(const LanguageConfig& language, std::string_view item);
// The routing status as the operator reads it: its kind ("Auto (Icom) : ",
// "Manuel : ", "Système (Défaut) : ", no sound card, still searching) in the
// active language, the device's name as it is.
std::string keyer_shown_status(const LanguageConfig& language, std::string_view status);

// A row click: selects the memory and clears the message, only while stopped.
void keyer_select_slot(App& app, std::size_t index);

// Writes the edited copy into the selected memory and saves, when any field
// differs. Returns whether it did.
bool keyer_write_back(App& app, const KeyerSlot& copy);

// The text stored for a file copied into the samples folder.
std::string keyer_sample_text(const std::filesystem::path& file_name);

// The upload after the dialog: copies `picked` into "samples" of the working
// folder, points the copy at it and takes the file's length when the decoder
// knows it; writes path and length into the memory and saves. Nothing changes
// when the copy cannot be made.
void keyer_upload(App& app, KeyerSlot& copy, const std::filesystem::path& picked);

// The calculate button: the file's length into the copy and the memory.
void keyer_calculate(App& app, KeyerSlot& copy);

// The device combo box's pick: resolves and saves when the choice changed.
void keyer_choose_device(App& app, const std::string& item);

// The loop button.
void keyer_toggle_loop(App& app);

// Remaining seconds and filled fraction of the running phase.
struct PhaseProgress {
  float remaining = 0;
  float fraction = 0;
};
PhaseProgress keyer_phase_progress(const App& app);

}  // namespace corvane
