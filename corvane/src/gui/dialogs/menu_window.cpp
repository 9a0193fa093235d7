/*
 * Draws the menu and applies a change in the same pass: check boxes go through apply_menu_toggle,
 * theme buttons write the setting directly, and guide buttons call open_tutorial. Labels are
 * translated, then passed through display_text before drawing. main_menu_view fixes the order of
 * the four sections, and the helpers above it draw their pieces.
 */
#include "gui/dialogs/menu_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <string>

#include "gui/app/app.h"
#include "gui/dialogs/config_draw.h"
#include "gui/dialogs/menu_actions.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {
namespace {

constexpr Rgba kSectionColour{100, 200, 255, 255};

void section_header(const App& app, std::string_view format, std::string_view key) {
  const std::string text =
      display_text(fmt::format(fmt::runtime(format), tr(app.language_config, key)));
  styled_text(text, FontKind::Strong, ImGui::GetFontSize(),
              legible_on(kSectionColour, active_theme().panel_bg), false,
              ImGui::GetContentRegionAvail().x);
}

void separator_block() {
  vertical_space(8.0f);
  default_separator();
  vertical_space(6.0f);
}

void checkboxes(App& app, int section) {
  for (WindowId id : windows_in_menu_order()) {
    // A window whose menu_section is neither 1 nor 2, the two values main_menu_view passes, gets
    // no check box.
    if (floating_window(id).menu_section != section) continue;
    // The widget edits this copy; apply_menu_toggle then writes it to the window's show flag.
    bool shown = *window_fields(app, id).show;
    const std::string label = display_text(menu_checkbox_label(app, id));
    // The id keeps two boxes apart even if a translation gives them the same label.
    ImGui::PushID(static_cast<int>(id));
    if (wrapped_checkbox(label, shown)) apply_menu_toggle(app, id, shown);
    ImGui::PopID();
  }
}

void theme_choice(App& app) {
  // A name's position is the number stored in selected_theme: picking theme_colorful stores 2.
  // Reordering the names changes what a saved number means, and adding one needs the loop bound
  // raised too.
  static constexpr std::string_view kThemes[] = {"theme_dark", "theme_medium_dark",
                                                 "theme_colorful", "theme_light"};
  for (int i = 0; i < 4; ++i) {
    const std::string label = display_text(tr(app.language_config, kThemes[i]));
    ImGui::PushID(i);
    // The theme is kept in App only: the next full save stores it.
    if (wrapped_radio_button(label, app.settings.selected_theme == i)) {
      app.settings.selected_theme = static_cast<std::uint8_t>(i);
    }
    ImGui::PopID();
  }
}

void tutorial_button(const App& app, GuiContext& gui, std::string_view format, std::string_view key,
                     std::string_view file) {
  const std::string label =
      display_text(fmt::format(fmt::runtime(format), tr(app.language_config, key)));
  // A label longer than the menu is wide ends with an ellipsis; hovering the
  // button shows it whole.
  const float room = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().FramePadding.x * 2.0f;
  const std::string shown = fit_text(label, FontKind::Proportional, ImGui::GetFontSize(), room);
  // A string_view need not end in a null, so both ends are passed. The key tells apart buttons
  // whose shortened labels are equal.
  ImGui::PushID(key.data(), key.data() + key.size());
  if (ImGui::Button((shown + "##tutorial").c_str())) open_tutorial(file, gui);
  if (shown != label && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", label.c_str());
  ImGui::PopID();
}

}  // namespace

void main_menu_view(App& app, GuiContext& gui) {
  // A zero size takes all the room left in the window. EndChild must run whatever BeginChild
  // returns, so the result is ignored.
  ImGui::BeginChild("##menu_scroll", ImVec2(0.0f, 0.0f), false);
  section_header(app, "⚙ {}", "section_tools_mgmt");
  vertical_space(4.0f);
  checkboxes(app, 1);
  separator_block();

  section_header(app, "💻 {}", "section_floating_desktop");
  vertical_space(4.0f);
  checkboxes(app, 2);
  separator_block();

  section_header(app, "🎨 {}", "section_style_theme");
  vertical_space(4.0f);
  theme_choice(app);
  separator_block();

  section_header(app, "📖 {}", "section_guides");
  vertical_space(4.0f);
  tutorial_button(app, gui, "📖 {}", "btn_tuto_general", kTutorialGeneral);
  tutorial_button(app, gui, "🛠 {}", "btn_tuto_compilation", kTutorialCompilation);
  tutorial_button(app, gui, "🔌 {}", "btn_tuto_com0com", kTutorialCom0com);
  vertical_space(10.0f);
  ImGui::EndChild();
}

}  // namespace corvane
