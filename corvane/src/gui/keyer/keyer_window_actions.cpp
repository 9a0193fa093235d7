/*
 * Carries out what the keyer's controls ask for by changing app.keyer and saving the settings, and
 * turns stored labels, device names and statuses into the text on screen. The selected memory
 * exists twice, as a slot in app.keyer.slots and as the copy being edited, so the functions that
 * change the copy also write the slot before they save. Stored texts keep their fixed wording,
 * since it is compared to recognise them, and are translated only on the way to the screen.
 */
#include "gui/keyer/keyer_window_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "gui/app/app.h"
#include "gui/app/audio/audio_catalogue.h"
#include "gui/app/keyer_loop.h"
#include "gui/app/settings/settings_record.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/translations_keyed.h"
#include "support/text.h"

namespace corvane {

KeyerColours keyer_colours(std::uint8_t theme) {
  // The values are positional, in the field order of KeyerColours. An index other than Light takes
  // the second set, so an unknown theme still gets colours.
  KeyerColours c =
      theme == static_cast<std::uint8_t>(Theme::Light)
          ? KeyerColours{{70, 70, 75, 255},    {13, 71, 161, 255},   {0, 150, 60, 255},
                         {255, 255, 255, 255}, {30, 30, 35, 255},    {0, 150, 60, 255},
                         {220, 100, 0, 255},   {100, 100, 105, 255}, {183, 28, 28, 255},
                         {46, 125, 50, 255},   {255, 152, 0, 255}}
          : KeyerColours{{220, 220, 220, 255}, {100, 200, 255, 255}, {0, 230, 118, 255},
                         {0, 0, 0, 255},       {255, 255, 255, 255}, {0, 230, 118, 255},
                         {255, 152, 0, 255},   {160, 160, 160, 255}, {239, 83, 80, 255},
                         {102, 187, 106, 255}, {255, 152, 0, 255}};
  // Texts on the window's background read on it; the list rows are made to
  // read on their own fill where they are drawn.
  const Rgba under = theme_colours(theme).panel_bg;
  // row_other is adjusted along with the texts, while row_running and row_selected keep their
  // table values.
  for (Rgba* text : {&c.heading, &c.accent, &c.row_other, &c.device_ok, &c.device_other, &c.stopped,
                     &c.transmit, &c.listen, &c.message}) {
    *text = legible_on(*text, under);
  }
  return c;
}

// The index counts from 0 and the shown number from 1, so index 4 with the label "CQ" gives "05.
// CQ".
std::string keyer_row_text(std::size_t index, const std::string& label) {
  return fmt::format("{:02}. {}", index + 1, label);
}

std::string keyer_shown_label(const LanguageConfig& language, std::size_t index,
                              const std::string& label) {
  // A label counts as untouched only when it equals the default of the same index; another
  // memory's default text is shown as typed. The range test comes first because it guards the
  // lookup.
  if (index >= kKeyerSlotCount || label != SettingsRecord::default_keyer_slots()[index].label) {
    return label;
  }
  return worded_text(language,
                     keyed_text("lbl_keyer_default_slot", {fmt::format("{}", index + 1)}));
}

std::string keyer_shown_device(const LanguageConfig& language, std::string_view item) {
  if (item != kKeyerAutomaticChoice) return std::string(item);
  return worded_text(language, keyed_text("lbl_keyer_automatic_device"));
}

std::string keyer_shown_status(const LanguageConfig& language, std::string_view status) {
  // The kinds the resolution writes, each with the key that words it.
  static constexpr std::string_view kAutoKey = "status_keyer_device_auto";
  static constexpr std::string_view kManualKey = "status_keyer_device_manual";
  static constexpr std::string_view kSystemKey = "status_keyer_device_system";
  static constexpr std::string_view kNoSoundCardKey = "status_keyer_no_sound_card";
  static constexpr std::string_view kSearchingKey = "status_keyer_searching";
  struct Kind {
    std::string_view french;
    std::string_view key;
    bool whole;  // the status is the text alone, with no device name after it
  };
  // The prefixes include the colon and the space after it, because what follows is taken as the
  // device's name: "Manuel : USB" leaves "USB".
  static constexpr Kind kKinds[] = {
      {"Auto (Icom) : ", kAutoKey, false},          {"Manuel : ", kManualKey, false},
      {"Système (Défaut) : ", kSystemKey, false},   {kNoSoundCardStatus, kNoSoundCardKey, true},
      {kKeyerSearchingStatus, kSearchingKey, true},
  };
  for (const Kind& kind : kKinds) {
    if (kind.whole ? status == kind.french : status.starts_with(kind.french)) {
      const std::string_view name =
          kind.whole ? std::string_view() : status.substr(kind.french.size());
      return worded_text(language,
                         kind.whole ? keyed_text(kind.key) : keyed_text(kind.key, {name}));
    }
  }
  // A status of no known kind is shown as stored.
  return std::string(status);
}

void keyer_select_slot(App& app, std::size_t index) {
  if (app.keyer.running || index >= kKeyerMemoryCount) return;
  app.keyer.selected_slot = index;
  app.keyer.message.reset();
}

namespace {

// Returns a reference into app.keyer.slots, so a write through it changes the stored memory. The
// index is clamped to the last memory.
KeyerSlot& selected(App& app) {
  return app.keyer.slots[std::min(app.keyer.selected_slot, kKeyerMemoryCount - 1)];
}

}  // namespace

bool keyer_write_back(App& app, const KeyerSlot& copy) {
  KeyerSlot& slot = selected(app);
  // The fields are compared by hand. A field added to KeyerSlot has to be added here too, or a
  // change to it alone would be neither stored nor saved.
  if (slot.label == copy.label && slot.mp3path == copy.mp3path && slot.duration == copy.duration &&
      slot.interval == copy.interval && slot.datamode == copy.datamode) {
    return false;
  }
  slot = copy;
  save_settings(app);
  return true;
}

std::string keyer_sample_text(const std::filesystem::path& file_name) {
  return "samples\\" + file_name.string();
}

void keyer_upload(App& app, KeyerSlot& copy, const std::filesystem::path& picked) {
  const std::filesystem::path folder = app.services().working_dir / "samples";
  std::error_code ec;
  // The error is not looked at here: without the folder the copy below fails and ends the upload.
  std::filesystem::create_directories(folder, ec);
  if (!picked.has_filename()) return;
  const std::filesystem::path destination = folder / picked.filename();
  // A file of the same name is replaced, so another memory that names it refers to the new content
  // from then on.
  if (!std::filesystem::copy_file(picked, destination,
                                  std::filesystem::copy_options::overwrite_existing, ec) ||
      ec) {
    return;
  }
  const std::string text = keyer_sample_text(picked.filename());
  // A name that is not valid UTF-8 ends the upload here: the copied file stays in the folder and
  // the memory keeps its path.
  if (!is_valid_utf8(text)) return;
  copy.mp3path = text;
  app.keyer.message.reset();
  if (AudioSystem* audio = app.services().audio.get()) {
    // Without a known length the earlier duration stays, and the new path is still saved.
    if (std::optional<double> seconds = audio->file_duration(destination)) {
      copy.duration = static_cast<float>(*seconds);
    }
  }
  // Only the path and the duration go into the slot; other pending edits of the copy are left to
  // keyer_write_back.
  KeyerSlot& slot = selected(app);
  slot.mp3path = copy.mp3path;
  slot.duration = copy.duration;
  save_settings(app);
}

void keyer_calculate(App& app, KeyerSlot& copy) {
  app.keyer.message.reset();
  const std::filesystem::path path = keyer_file_path(copy.mp3path);
  if (!check_readable(path).ok()) {
    app.keyer.message = keyed_text("status_error_file_not_found");
    return;
  }
  // With no audio system or no known length, both durations stay as they were and nothing is
  // saved.
  AudioSystem* audio = app.services().audio.get();
  if (audio == nullptr) return;
  std::optional<double> seconds = audio->file_duration(path);
  if (!seconds) return;
  copy.duration = static_cast<float>(*seconds);
  selected(app).duration = copy.duration;
  save_settings(app);
}

void keyer_choose_device(App& app, const std::string& item) {
  if (item == app.keyer.chosen_device) return;
  app.keyer.chosen_device = item;
  app.keyer.resolve_output_device(app.services().audio.get());
  save_settings(app);
}

void keyer_toggle_loop(App& app) {
  if (app.keyer.running) {
    app.stop_keyer();
    return;
  }
  // A start only marks the loop as running in its Starting phase; nothing is played or sent from
  // here.
  app.keyer.running = true;
  app.keyer.phase = KeyerPhase::Starting;
}

PhaseProgress keyer_phase_progress(const App& app) {
  const Instant now = app.clock().now();
  // A start time that is not yet reached counts as zero elapsed. For a phase of 4 s after 1 s,
  // remaining is 3 and fraction 0.25; past the end they stay at 0 and 1. A length of zero gives a
  // full fraction without dividing.
  const Duration elapsed_d =
      now > app.keyer.phase_started ? now - app.keyer.phase_started : Duration::zero();
  const float length = seconds_of(app.keyer.phase_length);
  const float elapsed = seconds_of(elapsed_d);
  PhaseProgress p;
  p.remaining = std::max(length - elapsed, 0.0f);
  p.fraction = length > 0 ? std::min(elapsed / length, 1.0f) : 1.0f;
  return p;
}

}  // namespace corvane
