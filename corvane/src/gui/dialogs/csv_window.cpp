/*
 * Draws the body of the CSV backups dialog: a title, one outlined group per backup and a slanted
 * status line. Each frame csv_viewport applies the dialog rules, draws the body and then applies
 * the close rule. The body looks its captions up once and walks a small table, in which each row
 * ties a path string inside App to the function that draws that backup's two buttons. The buttons
 * hand their action nothing but App, so the status text, read after the groups, can already tell
 * of a click made in the same frame.
 */
#include "gui/dialogs/csv_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/csv_actions.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr std::uint8_t kLightTheme = 3;
constexpr Rgba kStatusColour{255, 255, 0, 255};

// A text slanted about the baseline of each of its lines (the fonts have no
// italic face), wrapped at the window's edge: a refused file's message names
// the file, the line and the reason, longer than the window is wide.
void italic_text(const std::string& text, Rgba colour) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float font_size = ImGui::GetFontSize();
  // The slant leans the tops of the glyphs right: keep room for it.
  constexpr float kSlant = 0.2f;
  // ImGui does not wrap at all for a wrap width of zero or less, so one font size is the floor in
  // a very narrow window.
  const float wrap = std::max(font_size, ImGui::GetContentRegionAvail().x - font_size * kSlant);
  const ImVec2 size = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
  // Vertices from this index on belong to this text, so the loop leaves everything drawn earlier
  // in the window upright.
  const int first = dl->VtxBuffer.Size;
  dl->AddText(ImGui::GetFont(), font_size, pos, colour.to_u32(), text.c_str(), nullptr, wrap);
  // Each glyph is one quad of four vertices; its middle tells its line.
  for (int quad = first; quad + 3 < dl->VtxBuffer.Size; quad += 4) {
    // Vertices 0 and 2 are opposite corners of the quad, so the mean of their heights is its
    // middle.
    const float middle = (dl->VtxBuffer[quad].pos.y + dl->VtxBuffer[quad + 2].pos.y) * 0.5f;
    const float line = std::max(0.0f, std::floor((middle - pos.y) / font_size));
    const float baseline = pos.y + (line + 0.8f) * font_size;
    for (int i = quad; i < quad + 4; ++i) {
      ImDrawVert& v = dl->VtxBuffer[i];
      v.pos.x += (baseline - v.pos.y) * kSlant;
    }
  }
  // AddText leaves the layout cursor where it was, so this reserves the measured area for the
  // text.
  ImGui::Dummy(size);
}

// Both captions are the same in all three groups and ImGui builds a button's id from its label, so
// `id` must differ per backup.
template <class Export, class Import>
void button_pair(App& app, const char* id, std::string_view export_text,
                 std::string_view import_text, Export run_export, Import run_import) {
  ImGui::PushID(id);
  const std::string e = display_text(export_text);
  const std::string i = display_text(import_text);
  if (ImGui::Button(e.c_str())) run_export(app);
  ImGui::SameLine();
  if (ImGui::Button(i.c_str())) run_import(app);
  ImGui::PopID();
}

// A group with a 6-point inner margin and a thin outline around it.
template <class Content>
void framed_group(Content content) {
  constexpr float kMargin = 6.0f;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // Read before the cursor moves inwards, so that start.x + full is the right edge of the region.
  const float full = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  const ImVec2 max = ImGui::GetItemRectMax();
  // The outline fills the region, or grows with wider content. With start.x 10, full 300 and
  // content ending at 200 it ends at max(206, 310) = 310.
  const ImVec2 outer_max(std::max(max.x + kMargin, start.x + full), max.y + kMargin);
  ImGui::GetWindowDrawList()->AddRect(start, outer_max, ImGui::GetColorU32(ImGuiCol_Border), 3.0f);
  ImGui::SetCursorScreenPos(ImVec2(start.x, outer_max.y));
  // An empty item makes ImGui count the moved cursor position in the window's content size.
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

}  // namespace

void settings_csv_buttons(App& app, std::string_view export_text, std::string_view import_text) {
  button_pair(app, "settings_csv", export_text, import_text, export_settings_csv,
              import_settings_csv);
}

void memories_csv_buttons(App& app, std::string_view export_text, std::string_view import_text) {
  button_pair(app, "memories_csv", export_text, import_text, export_memories_csv,
              import_memories_csv);
}

void eibi_csv_buttons(App& app, std::string_view export_text, std::string_view import_text) {
  button_pair(app, "eibi_csv", export_text, import_text, export_eibi_csv, import_eibi_csv);
}

void csv_manager_view(GuiContext& /*gui*/, App& app) {
  const Rgba title_colour = app.settings.selected_theme == kLightTheme ? Rgba{13, 71, 161, 255}
                                                                       : Rgba{100, 200, 255, 255};
  // Looked up once for the three groups.
  const std::string file = std::string(tr(app.language_config, "lbl_file"));
  const std::string export_text = std::string(tr(app.language_config, "btn_export"));
  const std::string import_text = std::string(tr(app.language_config, "btn_import"));

  ImGui::PushID("csv_manager");
  strong_text(display_tr(app.language_config, "lbl_csv_backups_mgmt"), title_colour);
  vertical_space(5.0f);

  // `path` points into App, and the table lives for one call only. A further backup needs a row
  // here with an id of its own.
  struct Backup {
    const char* id;
    std::string_view caption_key;
    std::string* path;
    void (*buttons)(App&, std::string_view, std::string_view);
  };
  const Backup backups[] = {
      {"settings", "lbl_settings_csv", &app.csv_settings_path, &settings_csv_buttons},
      {"memories", "lbl_memories_csv", &app.csv_memories_path, &memories_csv_buttons},
      {"eibi", "lbl_eibi_csv", &app.csv_eibi_path, &eibi_csv_buttons},
  };
  for (std::size_t i = 0; i < std::size(backups); ++i) {
    const Backup& b = backups[i];
    // The path fields share one label, so the row's id keeps them apart.
    ImGui::PushID(b.id);
    framed_group([&] {
      strong_text(display_tr(app.language_config, b.caption_key), std::nullopt);
      labeled_text_field(file, *b.path);
      b.buttons(app, export_text, import_text);
    });
    ImGui::PopID();
    vertical_space(i + 1 < std::size(backups) ? 5.0f : 10.0f);
  }
  ImGui::Separator();
  italic_text(display_text(csv_status_line(app)),
              legible_on(kStatusColour, active_theme().panel_bg));
  ImGui::PopID();
}

void csv_viewport(GuiContext& gui, App& app, bool root_closing) {
  const FloatingWindow& rule = floating_window(WindowId::Csv);
  dialog_window_rules(app, gui, rule, root_closing);
  csv_manager_view(gui, app);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
