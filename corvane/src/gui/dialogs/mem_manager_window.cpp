/*
 * Draws the memory manager: a form for adding or changing a memory, and below it the saved
 * memories grouped by category. Form fields live in App, so a click on an edit button fills them
 * and the form shows the values in the next frame. Rows do not act themselves: memory_row reports
 * what was clicked, memory_category_group keeps it with a copy of the entry, and memories_list
 * carries it out once all the rows are drawn. The list header must come before the list, which
 * uses up the expand or collapse request.
 */
#include "gui/dialogs/mem_manager_window.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/mem_manager_actions.h"
#include "gui/dialogs/memory_form.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr std::uint8_t kLightTheme = 3;
constexpr float kRowHeight = 26.0f;
constexpr float kListHeight = 210.0f;
// The width a single-line field gets by default in the form's layout.
constexpr float kTextFieldWidth = 280.0f;

// Theme-dependent colours, picked once per frame and handed down to the list. colours_of fills
// them by position, so the order of the fields matters.
struct ManagerColours {
  Rgba heading;
  Rgba list_header;
  Rgba category;  // also the row frequency
  Rgba name;
  Rgba mode;
  Rgba hover;  // premultiplied
};

ManagerColours colours_of(const App& app) {
  if (app.settings.selected_theme == kLightTheme) {
    return {{13, 71, 161, 255}, {70, 70, 75, 255},    {20, 20, 25, 255},
            {70, 70, 75, 255},  {110, 110, 115, 255}, {0, 0, 0, 15}};
  }
  return {{100, 200, 255, 255}, {220, 220, 220, 255}, {240, 240, 240, 255},
          {180, 180, 185, 255}, {96, 96, 96, 255},    {61, 61, 61, 12}};
}

// Fill and outline of a row close to the VFO, the same in every theme.
constexpr Rgba kNearFill{14, 50, 16, 40};
constexpr Rgba kNearOutline{30, 88, 33, 120};

// A group with a 6-point inner margin and a thin outline around it.
template <class Content>
void framed_group(Content content) {
  constexpr float kMargin = 6.0f;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // BeginGroup takes the cursor's x as the left edge of its lines, so moving the cursor first
  // indents all of the content.
  ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  const ImVec2 max = ImGui::GetItemRectMax();
  // After EndGroup the cursor is back at the start of the line, so the width available here is
  // again that of the whole region, without the margin.
  const ImVec2 outer_max(std::max(max.x + kMargin, start.x + ImGui::GetContentRegionAvail().x),
                         max.y + kMargin);
  ImGui::GetWindowDrawList()->AddRect(start, outer_max, ImGui::GetColorU32(ImGuiCol_Border), 3.0f);
  ImGui::SetCursorScreenPos(ImVec2(start.x, outer_max.y));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

// --- form ---

// Cuts what the field holds after kMemoryFormTextMaxChars characters, typed or
// pasted: the field shows what will be stored.
int cap_form_text(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  // The limit counts characters, while DeleteChars wants byte positions, so the size of the kept
  // part serves as the cut position.
  const std::size_t keep = first_characters(text, kMemoryFormTextMaxChars).size();
  if (keep < text.size()) {
    data->DeleteChars(static_cast<int>(keep), data->BufTextLen - static_cast<int>(keep));
  }
  return 0;
}

// A single-line field on `value`. Texts with characters the GUI cannot hold
// are edited in their display form and mapped back, so emoji survive an edit.
void form_text_field(const char* id, std::string& value) {
  ImGui::SetNextItemWidth(kTextFieldWidth);
  const std::string shown = display_text(value);
  // When the display form equals the stored text there is nothing to map back, and the field can
  // edit the stored string directly.
  if (shown == value) {
    ImGui::InputText(id, &value, ImGuiInputTextFlags_CallbackEdit, cap_form_text);
    return;
  }
  // With "📻 DX" stored, the field holds a substitute glyph followed by " DX". Typing 1 at the end
  // leaves all four old characters in place, so the mapping returns their originals plus the new
  // one: "📻 DX1". Storing `edited` itself would put the substitute glyph into the memory.
  std::string edited = shown;
  if (ImGui::InputText(id, &edited, ImGuiInputTextFlags_CallbackEdit, cap_form_text) &&
      edited != shown) {
    value = text_after_display_edit(value, edited);
  }
}

void category_dropdown(App& app, const std::vector<std::string>& categories) {
  ImGui::SetNextItemWidth(110.0f);
  // The closed box shows a fixed caption instead of a choice: the list only fills the category
  // field next to it.
  const std::string closed = display_tr(app.language_config, "lbl_existing_dropdown");
  if (ImGui::BeginCombo("##existing_categories", closed.c_str())) {
    for (std::size_t i = 0; i < categories.size(); ++i) {
      // Two categories that differ only in a dropped selector look alike once displayed, so the
      // index and not the text tells the items apart.
      ImGui::PushID(static_cast<int>(i));
      const std::string shown = display_text(categories[i]);
      if (ImGui::Selectable(shown.c_str(), categories[i] == app.form_category)) {
        // Takes the stored text, not the displayed one, because memories are grouped by exact
        // match.
        app.form_category = categories[i];
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void category_presets(App& app) {
  bool first = true;
  for (const CategoryPreset& preset : kCategoryPresets) {
    if (!first) ImGui::SameLine();
    first = false;
    const std::string caption = display_tr(app.language_config, preset.caption_key);
    // ImGui reads this up to a terminating zero, which a string_view does not promise. It holds
    // because the keys in kCategoryPresets are string literals.
    ImGui::PushID(preset.caption_key.data());
    if (ImGui::Button(caption.c_str())) app.form_category = std::string(preset.category);
    ImGui::PopID();
  }
}

void mode_combo(App& app) {
  ImGui::SetNextItemWidth(100.0f);
  // Copied into a string because ImGui needs zero-terminated text.
  const std::string closed(form_mode_name(app.form_mode));
  if (ImGui::BeginCombo("##form_mode", closed.c_str())) {
    for (RadioMode m : kAllModes) {
      const std::string item(form_mode_item(m));
      if (ImGui::Selectable(item.c_str(), m == app.form_mode)) app.form_mode = m;
    }
    ImGui::EndCombo();
  }
}

void memory_form_rows(App& app, const std::vector<std::string>& categories) {
  // Category and name.
  ImGui::BeginGroup();
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_category_band").c_str());
  form_text_field("##form_category", app.form_category);
  // The categories come from the saved memories, so without any there is nothing to choose from.
  if (!app.memories.empty()) {
    ImGui::SameLine();
    category_dropdown(app, categories);
  }
  category_presets(app);
  ImGui::EndGroup();
  // The group before counts as one item, so the next column starts to the right of its widest
  // line.
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::BeginGroup();
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_description_name").c_str());
  form_text_field("##form_name", app.form_name);
  ImGui::EndGroup();
  vertical_space(5.0f);

  // Frequency and mode.
  ImGui::BeginGroup();
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_frequency_mhz").c_str());
  form_text_field("##form_frequency", app.form_frequency_text);
  ImGui::EndGroup();
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::BeginGroup();
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_mode").c_str());
  mode_combo(app);
  ImGui::EndGroup();
  vertical_space(5.0f);

  // Data mode, filter, preamp.
  ImGui::Checkbox(display_tr(app.language_config, "chk_mode_data").c_str(), &app.form_is_data);
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_filter").c_str());
  static constexpr const char* kFilters[] = {"FIL1", "FIL2", "FIL3"};
  for (int i = 0; i < 3; ++i) {
    ImGui::SameLine();
    // Filters are stored from 1: the button at index 1, "FIL2", stores 2. A value outside 1 to 3
    // leaves all three buttons unselected.
    if (ImGui::RadioButton(kFilters[i], app.form_filter == i + 1)) {
      app.form_filter = static_cast<std::uint8_t>(i + 1);
    }
  }
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::TextUnformatted(display_tr(app.language_config, "lbl_pamp").c_str());
  static constexpr const char* kPreamps[] = {"OFF", "AMP1", "AMP2"};
  for (int i = 0; i < 3; ++i) {
    ImGui::SameLine();
    // Preamps are stored from 0, unlike the filters: OFF is 0 and AMP2 is 2.
    if (ImGui::RadioButton(kPreamps[i], app.form_preamp == i)) {
      app.form_preamp = static_cast<std::uint8_t>(i);
    }
  }
}

// --- list ---

void list_header(App& app, const ManagerColours& c) {
  strong_text(display_tr(app.language_config, "lbl_current_memories_list"), c.list_header);
  const std::string expand = display_tr(app.language_config, "btn_expand_all");
  const std::string collapse = display_tr(app.language_config, "btn_collapse_all");
  const ImGuiStyle& style = ImGui::GetStyle();
  // Text width plus the padding on both sides is the width ImGui gives a button without a set
  // size, so the pair can be placed before it is drawn.
  const float expand_w = ImGui::CalcTextSize(expand.c_str()).x + style.FramePadding.x * 2.0f;
  const float collapse_w = ImGui::CalcTextSize(collapse.c_str()).x + style.FramePadding.x * 2.0f;
  const float right = ImGui::GetWindowContentRegionMax().x;
  // With right 400, widths 80 (expand) and 90 (collapse) and spacing 8, collapse starts at 222 and
  // ends at 312, and expand runs from 320 to 400. In a window too narrow for that the offset
  // becomes 0, which makes SameLine continue right after the heading.
  ImGui::SameLine(std::max(0.0f, right - expand_w - style.ItemSpacing.x - collapse_w));
  // The request has three states: unset leaves the sections as they are, false closes them all and
  // true opens them all. The list drawn next applies it in the same frame.
  if (ImGui::Button(collapse.c_str())) app.expand_request = false;
  ImGui::SameLine();
  if (ImGui::Button(expand.c_str())) app.expand_request = true;
}

enum class RowAction { None, Recall, Delete, Edit };

// Draws one row and returns the click on it without acting, as the caller is still walking the
// list that holds `m`.
RowAction memory_row(App& app, const MemoryEntry& m, const ManagerColours& c) {
  ImGui::PushID(m.id);
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + kRowHeight);
  const bool row_clicked = ImGui::InvisibleButton("##row", ImVec2(width, kRowHeight));
  const bool row_hovered = ImGui::IsItemHovered();
  // The row's button lies under the edit and delete buttons. Without this it would keep the hover
  // and the clicks meant for them.
  ImGui::SetItemAllowOverlap();

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Nearness wins over hovering, so such a row gets neither the hover fill nor the hand cursor.
  // With the VFO at 14074000 Hz, a memory at 14075000 is marked and one at 14075001 is not.
  if (memory_near_vfo(m.frequency, app.settings.frequency)) {
    dl->AddRectFilled(min, max, straight_colour(kNearFill), 4.0f);
    dl->AddRect(min, max, straight_colour(kNearOutline), 4.0f, 0, 1.0f);
  } else if (row_hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl->AddRectFilled(min, max, straight_colour(c.hover), 4.0f);
  }

  // Delete (rightmost) and edit buttons over the row's right end; the texts
  // are clipped short of them.
  const std::string del = display_text("🗑");
  const std::string edit = display_text("✏");
  const ImGuiStyle& style = ImGui::GetStyle();
  const float button_h = ImGui::GetFrameHeight();
  const float del_w = ImGui::CalcTextSize(del.c_str()).x + style.FramePadding.x * 2.0f;
  const float edit_w = ImGui::CalcTextSize(edit.c_str()).x + style.FramePadding.x * 2.0f;
  // Laid out from the right edge: with max.x 400, del_w 24 and edit_w 22, edit runs from 348 to
  // 370 and delete from 374 to 398.
  const float edit_x = max.x - del_w - 2.0f - edit_w - 4.0f;

  // Contents on one line, centred in the row.
  dl->PushClipRect(min, ImVec2(std::max(min.x, edit_x - 4.0f), max.y), true);
  const float font = ImGui::GetFontSize();
  const float mid = min.y + kRowHeight * 0.5f;
  float x = min.x + 4.0f;
  const std::string freq = memory_row_frequency(m.frequency);
  paint_text(ImVec2(x, mid - font * 0.5f), freq, FontKind::Strong, font, c.category);
  // Each text starts 8 after the measured end of the one before, so the columns shift with the
  // length of the texts.
  x += text_size(FontKind::Strong, font, freq).x + 8.0f;
  const std::string mode = memory_row_mode(m);
  // 5.5 is half of this text's size of 11, which centres it on the same line as the larger texts.
  paint_text(ImVec2(x, mid - 5.5f), mode, FontKind::Proportional, 11.0f, c.mode);
  x += text_size(FontKind::Proportional, 11.0f, mode).x + 8.0f;
  const std::string name = display_text(m.name);
  paint_text(ImVec2(x, mid - font * 0.5f), name, FontKind::Proportional, font, c.name);
  dl->PopClipRect();

  const float top = mid - button_h * 0.5f;
  RowAction action = RowAction::None;
  ImGui::SetCursorScreenPos(ImVec2(edit_x, top));
  if (ImGui::Button(edit.c_str())) action = RowAction::Edit;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", display_tr(app.language_config, "tooltip_modify").c_str());
  ImGui::SetCursorScreenPos(ImVec2(max.x - del_w - 2.0f, top));
  if (ImGui::Button(del.c_str())) action = RowAction::Delete;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", display_tr(app.language_config, "tooltip_delete").c_str());
  // The buttons moved the cursor, so it is set to the row's bottom left, and the empty item makes
  // ImGui count that position.
  ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  ImGui::PopID();
  // A click on one of the two buttons takes precedence over a click on the row beneath.
  if (action == RowAction::None && row_clicked) action = RowAction::Recall;
  return action;
}

// Holds a copy of the entry, not a pointer: deleting reloads app.memories, which would leave a
// pointer into it dangling.
struct PendingRow {
  RowAction action = RowAction::None;
  MemoryEntry entry;
};

void memory_category_group(App& app, const std::string& category, const ManagerColours& c,
                           PendingRow& pending) {
  // The tree node's own id is the same for every category, so the category text tells the sections
  // apart and lets ImGui remember which are open.
  ImGui::PushID(category.c_str());
  // Overrides the remembered state for this frame; without a request the section stays as the user
  // left it.
  if (app.expand_request) ImGui::SetNextItemOpen(*app.expand_request, ImGuiCond_Always);
  ImGui::PushFont(gui_font(FontKind::Strong, ImGui::GetFontSize()));
  ImGui::PushStyleColor(ImGuiCol_Text, c.category.to_u32());
  const std::string shown = display_text(category);
  const bool open =
      ImGui::TreeNodeEx("##section", ImGuiTreeNodeFlags_OpenOnArrow, "%s", shown.c_str());
  // Undone before the rows, so the heading's font and colour do not reach them.
  ImGui::PopStyleColor();
  ImGui::PopFont();
  if (open) {
    // The pointers stay valid because nothing changes app.memories while the rows are drawn.
    for (const MemoryEntry* m : memories_of_category(app.memories, category)) {
      const RowAction a = memory_row(app, *m, c);
      if (a != RowAction::None) pending = {a, *m};
      vertical_space(4.0f);
    }
    ImGui::TreePop();
  }
  ImGui::PopID();
}

void memories_list(App& app, const std::vector<std::string>& categories, const ManagerColours& c) {
  ImGui::BeginChild("##memories_list", ImVec2(0.0f, kListHeight), false);
  if (app.memories_error) {
    // Never shown as an empty list: the memories are there, unreadable.
    failure_notice(display_tr(app.language_config, "status_memories_unreadable"),
                   worded_text(app.language_config, *app.memories_error));
  }
  if (categories.empty()) {
    // With an error present an empty list does not mean that nothing is saved, so this message is
    // held back.
    if (!app.memories_error) {
      ImGui::TextUnformatted(display_tr(app.language_config, "status_no_memories_saved").c_str());
    }
  } else {
    // Acted on after the list: the rows of this frame are drawn from the list
    // as it was when the frame began.
    PendingRow pending;
    for (const std::string& category : categories) memory_category_group(app, category, c, pending);
    switch (pending.action) {
      case RowAction::Recall:
        app.recall_memory(pending.entry.frequency, pending.entry.mode, pending.entry.is_data,
                          pending.entry.filter, pending.entry.preamp);
        break;
      case RowAction::Delete:
        delete_memory_row(app, pending.entry.id);
        break;
      case RowAction::Edit:
        edit_memory_row(app, pending.entry);
        break;
      case RowAction::None:
        break;
    }
  }
  // ImGui needs this call for every BeginChild, whatever the child showed.
  ImGui::EndChild();
  // Cleared even when there was no section to apply it to. Left set, it would force the sections
  // open or shut in every frame and the user could not change one.
  app.expand_request.reset();
}

}  // namespace

void memory_manager_view(GuiContext& /*gui*/, App& app) {
  const ManagerColours c = colours_of(app);
  // Owns its strings, so the dropdown and the list can both use it even if app.memories changes
  // during the frame.
  const std::vector<std::string> categories = memory_categories(app.memories);
  ImGui::PushID("memory_manager");
  framed_group([&] {
    // A set editing_memory_id means the form changes that memory; otherwise it adds a new one.
    strong_text(display_tr(app.language_config,
                           app.editing_memory_id ? "lbl_modify_memory" : "lbl_add_memory"),
                c.heading);
    vertical_space(5.0f);
    memory_form_rows(app, categories);
    vertical_space(10.0f);
    memory_form_buttons(app);
  });
  vertical_space(10.0f);
  ImGui::Separator();
  list_header(app, c);
  memories_list(app, categories, c);
  ImGui::PopID();
}

void mem_manager_viewport(GuiContext& gui, App& app, bool root_closing) {
  const FloatingWindow& rule = floating_window(WindowId::MemManager);
  dialog_window_rules(app, gui, rule, root_closing);
  memory_manager_view(gui, app);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
