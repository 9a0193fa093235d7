#include "gui/dialogs/wiki_window.h"

#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/config_draw.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "support/text.h"

namespace corvane {
namespace {

constexpr float kMaxTextHeight = 350.0f;
constexpr float kTextSize = 13.0f;
// A notes file is a few pages; anything far larger is not one.
constexpr std::uintmax_t kMaxWikiBytes = 16u * 1024u * 1024u;

}  // namespace

bool reload_wiki_text(const std::filesystem::path& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxWikiBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !is_valid_utf8(bytes)) return false;
  text = std::move(bytes);
  return true;
}

void wiki_reload_row(const LanguageConfig& language, const std::filesystem::path& path,
                     std::string& info_text) {
  const std::string label = display_text(tr(language, "btn_reload_info"));
  if (ImGui::Button(label.c_str())) reload_wiki_text(path, info_text);
  ImGui::SameLine();
  const std::string note = display_text(tr(language, "lbl_info_edit_note"));
  // Centred on the button's line.
  const float offset = std::max(0.0f, (ImGui::GetFrameHeight() - 11.0f) * 0.5f);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + offset);
  styled_text(note, FontKind::Proportional, 11.0f, kNoteColour, true);
}

void wiki_view(App& app, GuiContext& /*gui*/) {
  const std::string shown = display_text(app.wiki_text);
  const float width = ImGui::GetContentRegionAvail().x;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float wrap = std::max(1.0f, width - style.ScrollbarSize - style.WindowPadding.x * 2.0f);
  const float text_height = text_size(FontKind::Monospace, kTextSize, shown, wrap).y;
  const float height = std::min(kMaxTextHeight, text_height + style.WindowPadding.y * 2.0f);
  ImGui::BeginChild("##wiki_text", ImVec2(width, height), false);
  styled_text(shown, FontKind::Monospace, kTextSize, style_text_colour(), false, wrap);
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  wiki_reload_row(app.language_config, app.wiki_path(), app.wiki_text);
}

void wiki_viewport(GuiContext& gui, App& app, bool root_closing) {
  const FloatingWindow& rule = floating_window(WindowId::Wiki);
  dialog_window_rules(app, gui, rule, root_closing);
  wiki_view(app, gui);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
