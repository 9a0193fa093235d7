/*
 * Draws the body of the communication settings window afresh on every frame. Each row shows the
 * current value from App; combo rows hand a pick to a choose_ function of config_actions.h, while
 * the free text fields edit the settings in place and save once they lose focus. What must outlive
 * a frame, such as a half-typed port, sits in ConfigView. comm_settings_view puts the rows in
 * order and locks them while a link is up, and config_viewport wraps that body in the dialog
 * rules, which run before it, and the close rule, which runs after.
 */
#include "gui/dialogs/config_window.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/config_draw.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {
namespace {

constexpr Rgba kDisconnectNote{255, 150, 0, 255};
constexpr float kGroupMargin = 6.0f;

// Wider than any real row, so the std::min in fit_next_item always yields the room that is left.
constexpr float kWholeRow = 1.0e6f;
constexpr float kNarrowestField = 120.0f;

// Width of the framed widget that follows a row's label: `wanted`, or what is
// left of the row. When a long label leaves too little, the widget goes to the
// next line, so it never runs past the window's edge.
void fit_next_item(float wanted) {
  float room = ImGui::GetContentRegionAvail().x;
  // Wanted 150 with 100 left: 100 is below 120, so the widget drops to the next line and gets 150
  // there if it fits. Wanted 180 with 130 left stays on the line at 130. Wanted 70 with 90 left
  // also stays, since a small field is measured against its own width.
  if (room < std::min(wanted, kNarrowestField)) {
    ImGui::NewLine();
    room = ImGui::GetContentRegionAvail().x;
  }
  ImGui::SetNextItemWidth(std::min(wanted, room));
}

// A label at the start of a row whose next item is a framed widget.
void row_label(const std::string& label) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.c_str());
  // Keeps the cursor on the label's line, which is what lets fit_next_item measure the room the
  // label left.
  ImGui::SameLine();
}

// Takes text that is already translated, unlike note, which takes a key. Callers pass the result
// of tr, not display_tr, because display_text is applied here.
void heading(const App& app, std::string_view label) {
  styled_text(display_text(label), FontKind::Proportional, ImGui::GetFontSize(),
              management_heading_colour(app.settings.selected_theme), false,
              ImGui::GetContentRegionAvail().x);
}

void note(const App& app, std::string_view key) {
  styled_text(display_tr(app.language_config, key), FontKind::Proportional, 10.0f, note_colour(),
              true, ImGui::GetContentRegionAvail().x);
}

// A combo entry whose text comes from outside (port and device names): drawn
// as plain text, so no part of it is read as an id or a format.
bool outside_entry(int index, const std::string& entry, bool selected) {
  // Every entry has the same "##entry" label, so the index is what keeps their ids apart, even
  // when two devices carry the same name.
  ImGui::PushID(index);
  const bool chosen = ImGui::Selectable("##entry", selected);
  // Must be read right after the Selectable, while that is still the last item; the name is then
  // painted over its empty row.
  const ImVec2 at = ImGui::GetItemRectMin();
  const std::string shown = display_text(entry);
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), shown.data(),
                                      shown.data() + shown.size());
  ImGui::PopID();
  return chosen;
}

// The toolkit's group frame: 6 points of margin round the content, the
// style's frame rounding and border colour.
void group_frame(const std::function<void()>& content) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImDrawListSplitter splitter;
  // The frame's size is known only once the content is laid out, yet it must lie beneath it. The
  // content therefore goes to channel 1 first, the frame to channel 0 afterwards, and Merge puts
  // channel 0 at the back.
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + kGroupMargin, start.y + kGroupMargin));
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  const ImVec2 max(ImGui::GetItemRectMax().x + kGroupMargin,
                   ImGui::GetItemRectMax().y + kGroupMargin);
  splitter.SetCurrentChannel(dl, 0);
  dl->AddRect(start, max, ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding);
  splitter.Merge(dl);
  // The cursor goes back to the corner and one Dummy claims the whole frame, so the next row
  // starts below the border and not below the content. Content of 200 by 50 claims 212 by 62.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(max.x - start.x, max.y - start.y));
}

}  // namespace

void connection_mode_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_connection_mode"));
  fit_next_item(180.0f);
  const ComboItem* current = nullptr;
  for (const ComboItem& item : kConnectionModes) {
    if (item.value == app.settings.connection_mode) current = &item;
  }
  // A stored mode outside the table leaves the closed box blank and no entry highlighted.
  const std::string preview = current ? display_tr(app.language_config, current->key) : "";
  if (ImGui::BeginCombo("##connection_mode", preview.c_str())) {
    for (const ComboItem& item : kConnectionModes) {
      const std::string label = display_tr(app.language_config, item.key);
      if (ImGui::Selectable(label.c_str(), item.value == app.settings.connection_mode)) {
        choose_connection_mode(app, item.value);
      }
    }
    ImGui::EndCombo();
  }
}

void client_address_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_server_address"));
  fit_next_item(kWholeRow);
  // Typing changes the setting itself at each edit; losing focus only triggers the save.
  ImGui::InputText("##client_ip", &app.settings.network_client_ip);
  if (ImGui::IsItemDeactivated()) commit_text_field(app);
}

void server_port_row(App& app) {
  std::optional<std::string>& port_edit = window_view<ConfigView>(app, WindowId::Config).port_edit;
  row_label(display_tr(app.language_config, "lbl_tcp_port"));
  // This string is rebuilt on each frame, so unfinished typing is carried over in port_edit.
  // Unlike the other text fields, the setting is not touched until the text has been checked.
  std::string value = port_edit ? *port_edit : std::to_string(app.settings.network_server_port);
  fit_next_item(70.0f);
  ImGui::InputText("##server_port", &value);
  // With 5000 stored and "70000" typed, leaving the field makes commit_tcp_port_text drop the text
  // as above 65535. Clearing port_edit then brings 5000 back on the next frame; without the reset
  // the refused text would be shown once more.
  if (ImGui::IsItemDeactivated()) {
    commit_tcp_port_text(app, value);
    port_edit.reset();
  } else if (ImGui::IsItemActive()) {
    port_edit = value;
  } else {
    // Also clears text left over from an edit that ended without this field being drawn, for
    // instance when the window went away in the middle of typing.
    port_edit.reset();
  }
}

namespace {
void network_group(App& app) {
  group_frame([&] {
    heading(app, tr(app.language_config, "lbl_remote_network_settings"));
    vertical_space(4.0f);
    // The address is needed only by a client. The port row below serves both modes, as
    // comm_settings_view calls this group for Server and Client alone.
    if (app.settings.connection_mode == kConnectionClient) {
      client_address_row(app);
      vertical_space(4.0f);
    }
    server_port_row(app);
  });
}

}  // namespace

void radio_model_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_radio_model"));
  fit_next_item(150.0f);
  // The range check keeps a stored number beyond the model table from being looked up; the box is
  // then blank until a model is picked.
  const std::string preview = app.settings.selected_radio < kModelCount
                                  ? model_display_name(app.settings.selected_radio)
                                  : std::string();
  if (ImGui::BeginCombo("##radio_model", preview.c_str())) {
    for (std::uint8_t model = 0; model < kModelCount; ++model) {
      const std::string label = model_display_name(model);
      if (ImGui::Selectable(label.c_str(), model == app.settings.selected_radio)) {
        choose_radio_model(app, model);
      }
    }
    ImGui::EndCombo();
  }
}

void serial_port_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_serial_port"));
  fit_next_item(150.0f);
  const std::string preview = display_text(app.settings.port_name);
  if (ImGui::BeginCombo("##serial_port", preview.c_str())) {
    if (app.serial_ports.empty()) {
      ImGui::TextUnformatted(display_tr(app.language_config, "status_no_ports").c_str());
    }
    // A copy: choosing saves, and the list must not move under the loop.
    const std::vector<std::string> ports = app.serial_ports;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      if (outside_entry(static_cast<int>(i), ports[i], ports[i] == app.settings.port_name)) {
        choose_serial_port(app, ports[i]);
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ImGui::Button(display_tr(app.language_config, "btn_refresh").c_str()))
    refresh_serial_ports(app);
}

void manual_port_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_manual_port"));
  fit_next_item(kWholeRow);
  // Edits the same port_name that serial_port_row shows, so a port missing from the list can be
  // typed here and appears in that combo's closed text.
  ImGui::InputText("##manual_port", &app.settings.port_name);
  if (ImGui::IsItemDeactivated()) commit_text_field(app);
}

void baud_rate_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_baud_rate"));
  fit_next_item(150.0f);
  // Shows the stored rate even when it is not one of kBaudRates: 1200 would read "1200" with no
  // entry highlighted.
  const std::string preview = std::to_string(app.settings.baud_rate);
  if (ImGui::BeginCombo("##baud_rate", preview.c_str())) {
    for (const std::uint32_t rate : kBaudRates) {
      const std::string label = std::to_string(rate);
      if (ImGui::Selectable(label.c_str(), rate == app.settings.baud_rate))
        choose_baud_rate(app, rate);
    }
    ImGui::EndCombo();
  }
}

void perf_profile_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_perf_profile"));
  fit_next_item(180.0f);
  const std::string standard = display_tr(app.language_config, "lbl_profile_standard");
  const std::string dynamic = display_tr(app.language_config, "lbl_profile_dynamic");
  // Any profile other than 1 reads as standard here, but the entry is highlighted only for exactly
  // 0, so a stored 2 shows the standard text with nothing selected.
  const std::string& preview = app.settings.performance_profile == 1 ? dynamic : standard;
  if (ImGui::BeginCombo("##perf_profile", preview.c_str())) {
    if (ImGui::Selectable(standard.c_str(), app.settings.performance_profile == 0)) {
      choose_performance_profile(app, 0);
    }
    if (ImGui::Selectable(dynamic.c_str(), app.settings.performance_profile == 1)) {
      choose_performance_profile(app, 1);
    }
    ImGui::EndCombo();
  }
}

void language_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_select_language"));
  fit_next_item(150.0f);
  // An unknown language code reads as French when closed, while no list entry is highlighted.
  const std::string preview(language_name(app.language_config.active_language));
  if (ImGui::BeginCombo("##language", preview.c_str())) {
    for (const LanguageItem& l : kLanguages) {
      const std::string label(l.name);
      if (ImGui::Selectable(label.c_str(), l.code == app.language_config.active_language)) {
        choose_language(app, l.code);
      }
    }
    ImGui::EndCombo();
  }
}

void renderer_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_graphics_renderer"));
  const std::string stored = stored_renderer(app);
  const std::string opengl = display_tr(app.language_config, "lbl_opengl_native");
  const std::string gpu = display_tr(app.language_config, "lbl_directx_gpu");
  const bool is_gpu = renderer_is_gpu(stored);
  fit_next_item(220.0f);
  if (ImGui::BeginCombo("##renderer", (is_gpu ? gpu : opengl).c_str())) {
    // Compared with the exact name and not with !is_gpu: an unknown stored value reads as OpenGL
    // when closed but is not highlighted, and picking OpenGL then writes it because the two texts
    // differ.
    if (ImGui::Selectable(opengl.c_str(), stored == kRendererOpenGl)) {
      choose_renderer(app, stored, kRendererOpenGl);
    }
    if (ImGui::Selectable(gpu.c_str(), is_gpu)) choose_renderer(app, stored, kRendererGpu);
    ImGui::EndCombo();
  }
}

namespace {
void audio_device_row(App& app, const DeviceRowInfo& info, const CommSettingsHooks& hooks) {
  // The four device rows share the "##device" id, so the row number has to tell them apart.
  ImGui::PushID(static_cast<int>(info.row));
  styled_text(display_tr(app.language_config, info.caption_key), FontKind::Proportional, 11.0f,
              note_colour());
  const std::string system_default = display_tr(app.language_config, "lbl_system_default");
  std::string& setting = device_setting(app, info.row);
  // The stored marker of the host's default device, in the operator's words.
  const std::string preview = setting == kDefaultDevice
                                  ? display_tr(app.language_config, "lbl_default_device")
                                  : display_text(closed_text(setting, system_default));
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 8.0f);
  if (ImGui::BeginCombo("##device", preview.c_str())) {
    // The list's own window appears on the frame the operator opens it.
    if (ImGui::IsWindowAppearing()) device_list_opened(app, hooks);
    // The pick is only noted inside the list and applied after EndCombo, so `setting` stays the
    // same for all the comparisons of this frame.
    std::optional<std::string> chosen;
    if (ImGui::Selectable(system_default.c_str(), setting == kDefaultDevice)) {
      chosen = std::string(kDefaultDevice);
    }
    // Fetched after device_list_opened, so the first frame of the open list already offers the
    // renewed names.
    const std::vector<std::string> names = device_choices(app, info.row);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (outside_entry(static_cast<int>(i), names[i], names[i] == setting)) chosen = names[i];
    }
    ImGui::EndCombo();
    // Picking the current device again neither saves nor restarts a running bridge.
    if (chosen && *chosen != setting) {
      setting = *chosen;
      after_device_change(app, info.row);
    }
  }
  ImGui::PopID();
}

void audio_section(App& app, const CommSettingsHooks& hooks) {
  heading(app, tr(app.language_config, "lbl_soundcards_routing_matrix"));
  vertical_space(6.0f);
  // The checkbox works on a copy, so the change passes through set_rx_monitoring, which saves and
  // starts or stops the RX bridge.
  bool monitor = app.settings.rx_audio_monitor;
  if (wrapped_checkbox(display_tr(app.language_config, "chk_enable_rx_monitoring"), monitor)) {
    set_rx_monitoring(app, monitor);
  }
  vertical_space(8.0f);
  // Indices 0 and 1 are the RX rows, 2 and 3 the TX rows below the separator; reordering
  // kDeviceRows would move rows across it.
  audio_device_row(app, kDeviceRows[0], hooks);
  vertical_space(6.0f);
  audio_device_row(app, kDeviceRows[1], hooks);
  vertical_space(8.0f);
  default_separator();
  vertical_space(8.0f);
  audio_device_row(app, kDeviceRows[2], hooks);
  vertical_space(6.0f);
  audio_device_row(app, kDeviceRows[3], hooks);
  vertical_space(10.0f);
  // The button comes first in the condition so that it is drawn even without a hook; the second
  // test avoids calling an empty std::function, which would throw.
  if (ImGui::Button(display_tr(app.language_config, "btn_refresh_soundcards").c_str()) &&
      hooks.refresh_audio_devices) {
    hooks.refresh_audio_devices(app);
  }
  vertical_space(10.0f);
  default_separator();
  vertical_space(4.0f);
}

}  // namespace

void virtual_port_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_virtual_com_port"));
  fit_next_item(150.0f);
  const std::string disabled = display_tr(app.language_config, "lbl_disabled");
  const std::string preview = display_text(closed_text(app.settings.proxy_port_name, disabled));
  if (ImGui::BeginCombo("##virtual_port", preview.c_str())) {
    // Highlighted only for a truly empty name. A name of blanks also reads as disabled when
    // closed, but picking this entry replaces it with the empty text.
    if (ImGui::Selectable(disabled.c_str(), app.settings.proxy_port_name.empty())) {
      choose_virtual_port(app, "");
    }
    const std::vector<std::string> ports = app.serial_ports;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      if (outside_entry(static_cast<int>(i), ports[i], ports[i] == app.settings.proxy_port_name)) {
        choose_virtual_port(app, ports[i]);
      }
    }
    ImGui::EndCombo();
  }
}

void manual_virtual_port_row(App& app) {
  row_label(display_tr(app.language_config, "lbl_manual_virtual_port"));
  fit_next_item(kWholeRow);
  ImGui::InputText("##manual_virtual_port", &app.settings.proxy_port_name);
  if (ImGui::IsItemDeactivated()) commit_text_field(app);
}

namespace {
void virtual_port_section(App& app) {
  heading(app, tr(app.language_config, "lbl_virtual_cat_bridge"));
  vertical_space(4.0f);
  virtual_port_row(app);
  vertical_space(4.0f);
  manual_virtual_port_row(app);
  note(app, "lbl_com0com_example");
}

void disconnect_block(App& app) {
  vertical_space(10.0f);
  styled_text(display_tr(app.language_config, "lbl_disconnect_to_edit"), FontKind::Proportional,
              ImGui::GetFontSize(), legible_on(kDisconnectNote, active_theme().panel_bg), false,
              ImGui::GetContentRegionAvail().x);
  vertical_space(6.0f);
  const std::string label =
      display_text(fmt::format(" 🔌 {} ", tr(app.language_config, "btn_disconnect")));
  ImGui::PushFont(gui_font(FontKind::Strong, ImGui::GetFontSize()));
  const bool clicked = ImGui::Button(label.c_str());
  // The font is popped before the click is acted on, so the push and pop stay paired whatever
  // disconnect does.
  ImGui::PopFont();
  if (clicked) app.disconnect();
}

}  // namespace

void comm_settings_view(App& app, const CommSettingsHooks& hooks) {
  ask_devices_after_opening(app, hooks);
  // Read before the rows: a change made in this frame unlocks nothing and a
  // disconnect click below takes effect on the next frame.
  const bool link_up = !comm_settings_editable(app);
  ImGui::BeginDisabled(link_up);
  connection_mode_row(app);
  vertical_space(5.0f);
  // Read after connection_mode_row, so the network group follows a mode picked in this same frame.
  if (app.settings.connection_mode == kConnectionServer ||
      app.settings.connection_mode == kConnectionClient) {
    network_group(app);
    vertical_space(5.0f);
  }
  // Nested scopes add up: passing false here cannot unlock the rows while the outer scope is
  // disabled. Without a link, Client mode locks just the four radio rows and leaves the rest
  // editable.
  ImGui::BeginDisabled(!radio_rows_editable(app));
  radio_model_row(app);
  vertical_space(5.0f);
  serial_port_row(app);
  vertical_space(5.0f);
  manual_port_row(app);
  vertical_space(5.0f);
  baud_rate_row(app);
  ImGui::EndDisabled();
  vertical_space(5.0f);
  perf_profile_row(app);
  vertical_space(5.0f);
  language_row(app);
  vertical_space(5.0f);
  renderer_row(app);
  note(app, "lbl_restart_required");
  vertical_space(10.0f);
  default_separator();
  vertical_space(4.0f);
  audio_section(app, hooks);
  virtual_port_section(app);
  ImGui::EndDisabled();
  // Drawn after the outer EndDisabled; inside that scope the button would be locked along with the
  // settings it is meant to release.
  if (link_up) disconnect_block(app);
}

void config_viewport(GuiContext& gui, App& app, bool root_closing, const CommSettingsHooks& hooks) {
  const FloatingWindow& rule = floating_window(WindowId::Config);
  // Checked ahead of the body, so that the device lists may be asked for again by
  // ask_devices_after_opening in this very frame.
  if (!window_state(app, WindowId::Config).open) config_window_opened(app);
  dialog_window_rules(app, gui, rule, root_closing);
  comm_settings_view(app, hooks);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
