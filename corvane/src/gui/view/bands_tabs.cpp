/*
 * Draws the three tabs of the bands window and turns clicks in them into tuning. bands_tabs draws
 * the selector bar first, which may change app.bands_tab, and then the chosen tab in a child area
 * whose height follows its content from the previous frame. The lists share one pattern: lay out
 * each row, paint it, remember a click, and act on it only after the loop. Tuning goes through
 * App, and the lit buttons and highlighted memories are worked out again from
 * app.settings.frequency while drawing, so no highlight state is stored here.
 */
#include "gui/view/bands_tabs.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "gui/app/app.h"
#include "gui/view/bands_actions.h"
#include "gui/view/bands_draw.h"
#include "gui/view/eibi_download_button.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr float kTabAreaMaxHeight = 240.0f;
constexpr float kBandGap = 6.0f;
constexpr float kBandHeight = 22.0f;

constexpr Rgba kHfTitle{100, 200, 255, 255};
constexpr Rgba kVhfTitle{0, 230, 118, 255};
constexpr Rgba kCbTitle{255, 200, 100, 255};
// Both fills are premultiplied, the form fill_row takes; memories_tab converts this one to
// straight alpha before blending it.
constexpr Rgba kNearVfoFill{14, 50, 16, 40};
constexpr Rgba kHoverFill{61, 61, 61, 12};
constexpr Rgba kModeText{96, 96, 96, 255};
constexpr Rgba kFrequencyText{240, 240, 240, 255};
constexpr Rgba kNameText{180, 180, 180, 255};

// The tab area is the theme's panel colour.
Rgba tab_area() { return active_theme().panel_bg; }

void title(std::string_view text, Rgba colour) {
  draw_text(text, FontKind::Strong, ImGui::GetFontSize(), legible_on(colour, tab_area()));
}

void band_row_buttons(App& app, BandRow row, float width) {
  bool first = true;
  for (const BandEntry& band : band_row(row)) {
    // Called before each button except the first, since SameLine ahead of the first would join the
    // row to whatever was drawn above.
    if (!first) ImGui::SameLine(0.0f, kBandGap);
    first = false;
    // Read per button: a click shows on the buttons drawn after it.
    if (toggle_button(band.label, band_active(band, app.settings.frequency), width, kBandHeight)) {
      tune_to_band(app, band);
    }
  }
}

void bands_tab(App& app) {
  const float w = ImGui::GetContentRegionAvail().x;
  band_buttons(app, w);
}

// A selector of the tab bar, as wide as its text, moved to a new line when it
// does not fit on the current one.
void tab_selector(App& app, const std::string& label, std::uint8_t value, bool& first,
                  float right_edge) {
  const ImVec2 size(ImGui::CalcTextSize(label.c_str()).x, 0.0f);
  if (!first) {
    ImGui::SameLine(0.0f, 8.0f);
    // SameLine has already moved the cursor to where the selector would start. With the right edge
    // at 300, a cursor at 250 and a text 60 wide would end at 310, so the selector goes to a new
    // line.
    if (ImGui::GetCursorScreenPos().x + size.x > right_edge) ImGui::NewLine();
  }
  first = false;
  const bool selected = value == 0 ? app.bands_tab == 0 : app.bands_tab == value;
  // The selected tab's tint over the framed panel is what its text sits on.
  const ThemeColours& theme = active_theme();
  const ImVec4 header = ImGui::GetStyleColorVec4(ImGuiCol_Header);
  // A selected tab shows the translucent header tint, so the text colour is judged against the
  // blend of tint and panel, not the panel alone.
  const Rgba under =
      selected ? blend_over(rgba_of(header), theme.noninteractive_fill) : theme.noninteractive_fill;
  ImGui::PushStyleColor(ImGuiCol_Text, legible_on(style_text_colour(), under).to_vec4());
  // The tab number keeps the IDs apart even if two labels are translated to the same text.
  ImGui::PushID(value);
  if (ImGui::Selectable(label.c_str(), selected, 0, size)) app.bands_tab = value;
  ImGui::PopID();
  ImGui::PopStyleColor();
}

}  // namespace

void bands_tab_bar(App& app, float width) {
  // In screen coordinates, like the cursor position tab_selector compares it with; it has to be
  // taken before the first selector moves the cursor.
  const float right_edge = ImGui::GetCursorScreenPos().x + width;
  const bool in_band = in_any_band(app.settings.frequency, app.settings.selected_radio);
  bool first = true;
  tab_selector(app, bands_selector_label(display_tr(app.language_config, "tab_bands"), in_band), 0,
               first, right_edge);
  tab_selector(app, display_tr(app.language_config, "tab_mem"), 1, first, right_edge);
  tab_selector(app, display_tr(app.language_config, "tab_eibi"), 2, first, right_edge);
}

void band_buttons(App& app, float width) {
  // Vertical item spacing is zero, so the gaps between rows are just those given to
  // vertical_space. The matching pop is at the end of the function, and a return added in between
  // would leave the style pushed.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kBandGap, 0.0f));
  const float w1 = band_width_five(width);
  const float w2 = band_width_three(width);
  const float w3 = band_width_two(width);

  title(display_tr(app.language_config, "lbl_radioamateur_hf"), kHfTitle);
  vertical_space(4.0f);
  band_row_buttons(app, BandRow::Hf1, w1);
  vertical_space(6.0f);
  band_row_buttons(app, BandRow::Hf2, w1);

  // The separator and its gaps belong to this block, so a model without the row shows no empty
  // section.
  if (model_has_vhf_uhf(app.settings.selected_radio)) {
    vertical_space(10.0f);
    separator_line(width);
    vertical_space(6.0f);
    title(display_tr(app.language_config, "lbl_radioamateur_vhf_uhf"), kVhfTitle);
    vertical_space(4.0f);
    band_row_buttons(app, BandRow::VhfUhf, w2);
  }

  vertical_space(10.0f);
  separator_line(width);
  vertical_space(6.0f);
  title(display_tr(app.language_config, "lbl_cibi_pirate"), kCbTitle);
  vertical_space(4.0f);
  band_row_buttons(app, BandRow::Cb1, w2);
  vertical_space(6.0f);
  band_row_buttons(app, BandRow::Cb2, w3);
  ImGui::PopStyleVar();
}

void memories_tab(App& app) {
  // An error does not hide the memories: if there are some, they are listed below the notice.
  if (app.memories_error) {
    failure_notice(display_tr(app.language_config, "status_memories_unreadable"),
                   worded_text(app.language_config, *app.memories_error));
  }
  if (app.memories.empty()) {
    // After a failed read the list is empty for another reason, so the message for having no
    // memories is not shown.
    if (app.memories_error) return;
    ImGui::TextUnformatted(display_tr(app.language_config, "status_no_memories").c_str());
    return;
  }
  // A click is kept until both loops are done, so recall_memory runs with no reference into
  // app.memories in use.
  std::optional<std::size_t> clicked;
  for (const MemoryGroup& group : group_memories(app.memories)) {
    title(display_text(group.category), kCbTitle);
    for (const std::size_t index : group.members) {
      const MemoryEntry& memory = app.memories[index];
      // The index in the whole list is unique across the groups, so rows sharing the name "memory"
      // get different IDs.
      ImGui::PushID(static_cast<int>(index));
      // The row's button paints nothing, so the fill can be chosen after hover is known and still
      // lie under the texts.
      const ListRow row = list_row("memory", ImGui::GetContentRegionAvail().x);
      ImGui::PopID();
      const bool near = memory_near_vfo(memory, app.settings.frequency);
      // Nearness to the VFO wins over hover, so a highlighted row looks the same under the
      // pointer.
      if (near) {
        fill_row(row.rect, kNearVfoFill);
      } else if (row.hovered) {
        fill_row(row.rect, kHoverFill);
      }
      // The colour the texts really lie on; every text colour of the row is adjusted against it.
      // The hover fill is left out.
      const Rgba under = near ? blend_over(straight_rgba(kNearVfoFill), tab_area()) : tab_area();
      paint_row_texts(row.rect, {{fmt::format("[{}]", memory_mode_text(memory.mode)),
                                  FontKind::Proportional, 10.0f, legible_on(kModeText, under)},
                                 {row_frequency_text(memory.frequency), FontKind::Strong, 13.0f,
                                  legible_on(readable_text(kFrequencyText), under)},
                                 {display_text(memory.name), FontKind::Proportional, 13.0f,
                                  legible_on(kNameText, under)}});
      if (row.clicked) clicked = index;
    }
  }
  if (clicked) {
    // A copy, so the arguments stay valid whatever the call does to the list.
    const MemoryEntry m = app.memories[*clicked];
    app.recall_memory(m.frequency, m.mode, m.is_data, m.filter, m.preamp);
  }
}

void eibi_search_box(App& app) {
  const std::string hint = display_tr(app.language_config, "hint_search");
  ImGui::SetNextItemWidth(120.0f);
  // The hint's grey on the field's own fill.
  const ThemeColours& theme = active_theme();
  // InputTextWithHint draws its hint in the TextDisabled colour, so the push affects the hint and
  // not the typed text.
  ImGui::PushStyleColor(ImGuiCol_TextDisabled,
                        legible_on(theme.noninteractive_text, theme.idle_fill).to_vec4());
  ImGui::InputTextWithHint("##eibi_search", hint.c_str(), &app.eibi_search_text);
  ImGui::PopStyleColor();
  // Asks about the last item, so it has to come before the search button is submitted.
  const bool deactivated = ImGui::IsItemDeactivated();
  // `false` turns off key repeat: holding Enter counts as one press.
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  ImGui::SameLine(0.0f, 6.0f);
  const std::string search = display_text("🔍");
  const bool clicked = ImGui::Button(search.c_str());
  // Clicking the button also takes the keyboard from the field, but both causes meet in one
  // condition, so the search runs once.
  if (eibi_search_requested(clicked, deactivated, enter)) run_eibi_search(app);
}

void eibi_tab(App& app, GuiContext& gui) {
  eibi_download_button(app, gui);
  vertical_space(4.0f);
  // Drawn ahead of the list, so the loop below reads app.eibi_results after any search started in
  // this frame.
  eibi_search_box(app);
  vertical_space(4.0f);
  std::optional<std::uint64_t> clicked;
  for (std::size_t i = 0; i < app.eibi_results.size(); ++i) {
    const EibiStation& station = app.eibi_results[i];
    ImGui::PushID(static_cast<int>(i));
    const ListRow row = list_row("station", ImGui::GetContentRegionAvail().x);
    ImGui::PopID();
    if (row.hovered) fill_row(row.rect, kHoverFill);
    paint_row_texts(row.rect, {{row_frequency_text(station.frequency), FontKind::Strong, 13.0f,
                                legible_on(readable_text(kFrequencyText), tab_area())},
                               {display_text(station.station), FontKind::Proportional, 11.0f,
                                legible_on(kNameText, tab_area())}});
    // The frequency is stored rather than the index, so it does not depend on the list once the
    // loop is over.
    if (row.clicked) clicked = station.frequency;
  }
  // A search that found nothing (no schedule loaded, or no station there)
  // says so rather than leave the operator wondering whether it ran.
  if (app.eibi_results.empty()) {
    ImGui::TextUnformatted(display_tr(app.language_config, "status_no_results").c_str());
  }
  // Stations are tuned in AM, whichever row was clicked.
  if (clicked) app.tune_with_mode(*clicked, RadioMode::Am);
}

void bands_tabs(App& app, GuiContext& gui, float width) {
  bands_tab_bar(app, width);
  vertical_space(2.0f);
  separator_line(width);
  vertical_space(2.0f);

  // The area shrinks to its content, up to 240 points: the content's height
  // is the one measured in the previous frame.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Storage and key are taken before BeginChild, while the outer window is current; inside the
  // child both calls would refer to the child instead.
  const ImGuiID key = ImGui::GetID("##tab_area_height");
  // The first frame has no measurement yet and uses the full 240 points.
  const float measured = storage->GetFloat(key, kTabAreaMaxHeight);
  // The lower bound matters because BeginChild reads a height of 0 as all the remaining space.
  const float height = std::clamp(measured, 1.0f, kTabAreaMaxHeight);
  if (ImGui::BeginChild("##tab_area", ImVec2(width, height), false)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    // The group makes the whole tab one item, whose size is the content's height even where it is
    // scrolled out of view.
    ImGui::BeginGroup();
    switch (app.bands_tab) {
      case 0:
        bands_tab(app);
        break;
      case 1:
        memories_tab(app);
        break;
      default:
        eibi_tab(app, gui);
        break;
    }
    ImGui::EndGroup();
    const float content = ImGui::GetItemRectSize().y;
    ImGui::PopStyleVar();
    ImGui::EndChild();
    // The new height takes effect in the next frame, so one is requested. Content growing from 120
    // to 180 is drawn 120 high now and 180 next; 300 is stored as 300, clamped to 240 and
    // scrolled.
    if (content != measured) gui.request_redraw();
    storage->SetFloat(key, content);
  } else {
    // ImGui wants EndChild after each BeginChild, even one that returned false. The stored height
    // is left alone here, as nothing was measured.
    ImGui::EndChild();
  }
}

}  // namespace corvane
