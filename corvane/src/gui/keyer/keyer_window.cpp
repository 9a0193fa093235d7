/*
 * Draws the keyer window anew each frame from `app.keyer`: the list of memories on the left, the
 * editor of the selected one on the right, with the sound card, the loop button and the countdown
 * below it. Nothing is kept here between frames; clicks and edits go to the functions of
 * keyer_window_actions.h or straight into `app.keyer`. The editor's fields work on a copy of the
 * slot, which is handed back once they are drawn. The list comes before the editor, so a click on
 * a row is handled before that copy is taken. The window's rules run before the content and its
 * close rule after it.
 */
#include "gui/keyer/keyer_window.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/app/app.h"
#include "gui/app/audio/audio_catalogue.h"
#include "gui/app/window_rules.h"
#include "gui/keyer/keyer_window_actions.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/translations_keyed.h"
#include "gui/view_layout/widgets.h"
#include "platform/file_dialog.h"

namespace corvane {
namespace {

constexpr float kListWidth = 170.0f;
constexpr float kListMinHeight = 340.0f;
constexpr float kListScrollHeight = 310.0f;
constexpr float kEditorWidth = 340.0f;

float font_size() { return ImGui::GetFontSize(); }

// Refers to the item submitted last, so it must directly follow its widget. The text goes through
// "%s" because SetTooltip takes a format string, and a '%' in a translation would otherwise be
// read as a conversion.
void tooltip(const App& app, std::string_view key) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", display_tr(app.language_config, key).c_str());
}

// A selectable row whose text is drawn unformatted, so outside text never
// reaches ImGui's label parsing.
bool selectable_row(const std::string& text, bool selected, ImU32 colour, float width) {
  const ImVec2 pos = ImGui::GetCursorPos();
  // Each row has the same hidden label, so callers must wrap the call in PushID with the row's
  // index; without it the rows would share one ImGui id. A width of 0 fills the space available.
  const bool clicked = ImGui::Selectable("##row", selected, 0, ImVec2(width, 0.0f));
  const ImVec2 after = ImGui::GetCursorPos();
  // The cursor goes back so that the text lands on top of the highlight just drawn; afterwards it
  // returns to where the Selectable left it, so the next row starts in the right place.
  ImGui::SetCursorPos(pos);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::SetCursorPos(after);
  return clicked;
}

// A translation text inside a format string: '%' taken literally.
std::string format_suffix(const std::string& text) {
  // Doubles each '%', since the result becomes part of a printf-style slider format: "50%" turns
  // into "50%%", which prints as "50%". Going byte by byte is fine for UTF-8, where a '%' byte
  // cannot occur inside a longer character.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

void keyer_slot_list(App& app, const KeyerColours& colours) {
  const float top = ImGui::GetCursorPosY();
  draw_text(display_tr(app.language_config, "lbl_keyer_memories"), FontKind::Strong, font_size(),
            colours.heading);
  vertical_space(4);
  // ImGui wants EndChild even when BeginChild returns false, hence the call outside this block;
  // the rows are skipped when the area is not visible.
  if (ImGui::BeginChild("##keyer_slots", ImVec2(kListWidth, kListScrollHeight))) {
    for (std::size_t i = 0; i < kKeyerMemoryCount; ++i) {
      const bool is_selected = i == app.keyer.selected_slot;
      // The running colour is for the selected row only; the other rows look the same whether or
      // not the loop runs.
      const Rgba wanted = !is_selected        ? colours.row_other
                          : app.keyer.running ? colours.row_running
                                              : colours.row_selected;
      // A selected row's text sits on the selection's tint over the list.
      const Rgba list = active_theme().panel_bg;
      const Rgba under =
          is_selected ? blend_over(rgba_of(ImGui::GetStyleColorVec4(ImGuiCol_Header)), list) : list;
      const Rgba colour = legible_on(wanted, under);
      ImGui::PushID(static_cast<int>(i));
      const std::string label = keyer_shown_label(app.language_config, i, app.keyer.slots[i].label);
      if (selectable_row(display_text(keyer_row_text(i, label)), is_selected,
                         straight_colour(colour), kListWidth - 16.0f)) {
        keyer_select_slot(app, i);
      }
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  // Measures heading, gap and list together and pads the column to its minimum height: if they
  // used 332, a filler of 8 follows; at 340 or more nothing is added.
  const float used = ImGui::GetCursorPosY() - top;
  if (used < kListMinHeight) ImGui::Dummy(ImVec2(kListWidth, kListMinHeight - used));
}

void keyer_mp3_row(App& app, KeyerSlot& copy) {
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_mp3_file").c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120.0f);
  ImGui::InputText("##keyer_mp3path", &copy.mp3path);
  tooltip(app, "tooltip_mp3_path");
  ImGui::SameLine();
  // ImGui hides what follows "##" but counts it in the id, so two buttons stay distinct even if
  // their translations read the same.
  if (ImGui::Button((display_tr(app.language_config, "btn_upload") + "##keyer_upload").c_str())) {
    // The outcome is used right away, so the frame waits here until the dialog returns. An outcome
    // other than the two handled below changes nothing.
    const FileDialogResult picked = open_file_dialog(FileTypeFilter{"Audio MP3", {"mp3"}});
    if (picked.outcome == FileDialogOutcome::Picked) keyer_upload(app, copy, picked.path);
    if (picked.outcome == FileDialogOutcome::Unavailable) {
      // This desktop has no file dialog program: the operator types the path.
      app.keyer.message = keyed_text("status_keyer_no_file_dialog");
    }
  }
  tooltip(app, "tooltip_upload");
  ImGui::SameLine();
  if (ImGui::Button(
          (display_tr(app.language_config, "btn_calculate") + "##keyer_calculate").c_str())) {
    keyer_calculate(app, copy);
  }
  tooltip(app, "tooltip_calculate");
}

void keyer_soundcard_row(App& app) {
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_target_soundcard").c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160.0f);
  std::optional<std::string> picked;
  const std::string chosen =
      display_text(keyer_shown_device(app.language_config, app.keyer.chosen_device));
  if (ImGui::BeginCombo("##keyer_device", chosen.c_str())) {
    // Without an audio system the automatic choice is the only entry. The devices are listed only
    // while the combo is open.
    std::vector<std::string> items{std::string(kKeyerAutomaticChoice)};
    if (AudioSystem* audio = app.services().audio.get()) items = keyer_device_list(*audio);
    for (std::size_t i = 0; i < items.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      // The selection is compared by the stored name, not by the shown text, so it does not depend
      // on the language.
      if (selectable_row(display_text(keyer_shown_device(app.language_config, items[i])),
                         items[i] == app.keyer.chosen_device, ImGui::GetColorU32(ImGuiCol_Text),
                         0.0f)) {
        picked = items[i];
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // Applied after the popup is finished, so `chosen_device` stays the same while the rows are
  // compared with it.
  if (picked) keyer_choose_device(app, *picked);
  ImGui::SameLine();
  if (ImGui::Button((display_text("🔄") + "##keyer_rescan").c_str())) {
    app.keyer.resolve_output_device(app.services().audio.get());
  }
  tooltip(app, "tooltip_rescan");
}

void keyer_routing_status(App& app, const KeyerColours& colours) {
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_routing_status").c_str());
  ImGui::SameLine();
  const std::string& status = app.keyer.device_status;
  // Searches the raw status, before it is put into the operator's language, and is case-sensitive:
  // "USB Audio CODEC" gets the `device_ok` colour, "usb codec" does not. It affects the colour
  // only.
  const bool radio =
      status.find("Icom") != std::string::npos || status.find("CODEC") != std::string::npos;
  draw_text(display_text(keyer_shown_status(app.language_config, status)), FontKind::Strong,
            font_size(), radio ? colours.device_ok : colours.device_other);
}

void keyer_loop_button(App& app) {
  const bool running = app.keyer.running;
  const std::string label =
      display_tr(app.language_config, running ? "btn_stop_loop" : "btn_start_loop");
  if (toggle_button(label, running, 160.0f, 32.0f)) keyer_toggle_loop(app);
}

void keyer_phase_countdown(App& app, const KeyerColours& colours, bool transmit) {
  const PhaseProgress p = keyer_phase_progress(app);
  draw_text(
      display_tr(app.language_config, transmit ? "status_tx_in_progress" : "status_rx_in_progress"),
      FontKind::Strong, font_size(), transmit ? colours.transmit : colours.listen);
  ImGui::SameLine();
  // One decimal, then the translation with no space added: 3.46 shows as "3.5" directly followed
  // by that text.
  const std::string remaining =
      fmt::format("{:.1f}{}", p.remaining, display_tr(app.language_config, "lbl_secs_remaining"));
  ImGui::TextUnformatted(remaining.c_str());
  // A width of -1 stretches the bar to the right edge, and the empty overlay replaces ImGui's own
  // percentage text.
  ImGui::ProgressBar(p.fraction, ImVec2(-1.0f, 0.0f), "");
}

void keyer_phase_display(App& app, const KeyerColours& colours) {
  // `running` decides first: while the loop is stopped, `phase` is not looked at, whatever value
  // it still holds.
  if (!app.keyer.running) {
    draw_text(display_tr(app.language_config, "status_loop_stopped"), FontKind::Proportional,
              font_size(), colours.stopped, true);
    return;
  }
  switch (app.keyer.phase) {
    case KeyerPhase::Starting:
      ImGui::TextUnformatted(display_tr(app.language_config, "status_starting_beacon").c_str());
      break;
    case KeyerPhase::Transmitting:
      keyer_phase_countdown(app, colours, true);
      break;
    case KeyerPhase::Listening:
      keyer_phase_countdown(app, colours, false);
      break;
  }
}

void keyer_slot_editor(App& app, const KeyerColours& colours) {
  ImGui::PushItemWidth(kEditorWidth - 120.0f);
  const std::string title =
      fmt::format("{} #{}", display_tr(app.language_config, "title_keyer_config_slot"),
                  app.keyer.selected_slot + 1);
  draw_text(title, FontKind::Strong, font_size(), colours.accent);
  vertical_space(6);

  // An index past the end falls back to the last slot. This is a copy by value: the widgets below
  // change it, not the stored slot.
  KeyerSlot copy = app.keyer.slots[std::min(app.keyer.selected_slot, kKeyerMemoryCount - 1)];
  // Locks the slot's fields while the loop runs. The sound card row and the loop button come after
  // EndDisabled, so the loop can still be stopped.
  ImGui::BeginDisabled(app.keyer.running);
  // A label nobody changed shows in the operator's language; it is stored
  // again only once the operator edits it.
  const std::size_t index = std::min(app.keyer.selected_slot, kKeyerMemoryCount - 1);
  const std::string shown_label = keyer_shown_label(app.language_config, index, copy.label);
  std::string name = shown_label;
  labeled_text_field(display_tr(app.language_config, "lbl_name"), name);
  if (name != shown_label) copy.label = name;
  vertical_space(6);
  keyer_mp3_row(app, copy);
  vertical_space(6);
  const std::string seconds =
      "%.1f " + format_suffix(display_tr(app.language_config, "lbl_seconds"));
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_tx_duration").c_str());
  ImGui::SliderFloat("##keyer_duration", &copy.duration, 1.0f, 60.0f, seconds.c_str());
  vertical_space(6);
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_rx_interval").c_str());
  ImGui::SliderFloat("##keyer_interval", &copy.interval, 1.0f, 120.0f, seconds.c_str());
  vertical_space(8);
  ImGui::Checkbox(
      (display_tr(app.language_config, "chk_mandatory_data_mode") + "##keyer_datamode").c_str(),
      &copy.datamode);
  ImGui::EndDisabled();
  // Called every frame, edited or not, and after the MP3 row so that changes made there are
  // included. It comes before the loop button, so a start in this frame follows the write-back. No
  // slot index is passed, so the selection must not change between taking the copy and this call.
  keyer_write_back(app, copy);

  vertical_space(10);
  ImGui::Separator();
  vertical_space(6);
  keyer_soundcard_row(app);
  vertical_space(4);
  keyer_routing_status(app, colours);
  vertical_space(4);
  ImGui::Separator();
  vertical_space(10);
  keyer_loop_button(app);
  vertical_space(10);
  keyer_phase_display(app, colours);
  // The message is held as a key and worded here, so it follows a change of language. Drawing does
  // not clear it.
  if (app.keyer.message) {
    vertical_space(4);
    draw_text(display_text("⚠️ " + worded_text(app.language_config, *app.keyer.message)),
              FontKind::Strong, font_size(), colours.message);
  }
  ImGui::PopItemWidth();
}

}  // namespace

void keyer_window_body(App& app) {
  const KeyerColours colours = keyer_colours(app.settings.selected_theme);
  ImGui::BeginGroup();
  keyer_slot_list(app, colours);
  ImGui::EndGroup();
  ImGui::SameLine(0.0f, 6.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Reads the size of the last item, the list's group, so it must come before the Dummy below,
  // which would become the last item.
  const float height = std::max(kListMinHeight, ImGui::GetItemRectSize().y);
  ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x, p.y + height),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  // The line was drawn straight into the draw list, which takes no room in the layout; this filler
  // reserves its place between the columns.
  ImGui::Dummy(ImVec2(1.0f, height));
  ImGui::SameLine(0.0f, 6.0f);
  ImGui::BeginGroup();
  keyer_slot_editor(app, colours);
  ImGui::EndGroup();
}

void keyer_window_frame(App& app) { keyer_window_body(app); }

void keyer_window_viewport(GuiContext& gui, App& app, bool root_closing) {
  keyer_window_rules(app, gui, root_closing);
  keyer_window_frame(app);
  keyer_window_close_rule(app, gui);
}

}  // namespace corvane
