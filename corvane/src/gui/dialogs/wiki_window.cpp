#include "gui/dialogs/wiki_window.h"

#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/app/window_table.h"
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

// The notes as shown and the height of their wrapped text, measured again
// only when the notes, the width or the fonts' glyphs change: laying out the
// whole text on every frame cost more than the rest of the window.
struct WikiView {
  std::filesystem::path path;  // the notes file, fixed while the program runs
  std::string source;
  std::string shown;
  bool valid = false;
  float wrap = -1.0f;
  std::size_t glyphs = 0;
  float text_height = 0.0f;
};

std::size_t glyph_count() {
  std::size_t n = 0;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
    n += static_cast<std::size_t>(font->Glyphs.Size);
  return n;
}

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
  styled_text(note, FontKind::Proportional, 11.0f, note_colour(), true);
}

void wiki_view(App& app, GuiContext& /*gui*/) {
  WikiView& view = window_view<WikiView>(app, WindowId::Wiki);
  if (!view.valid || view.source != app.wiki_text) {
    view.source = app.wiki_text;
    view.shown = display_text(app.wiki_text);
    view.valid = true;
    view.wrap = -1.0f;
  }
  const std::string& shown = view.shown;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float wrap = std::max(1.0f, width - style.ScrollbarSize - style.WindowPadding.x * 2.0f);
  const std::size_t glyphs = glyph_count();
  if (view.wrap != wrap || view.glyphs != glyphs) {
    view.text_height = text_size(FontKind::Monospace, kTextSize, shown, wrap).y;
    view.wrap = wrap;
    view.glyphs = glyphs;
  }
  const float text_height = view.text_height;
  const float height = std::min(kMaxTextHeight, text_height + style.WindowPadding.y * 2.0f);
  ImGui::BeginChild("##wiki_text", ImVec2(width, height), false);
  styled_text(shown, FontKind::Monospace, kTextSize, style_text_colour(), false, wrap);
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  if (view.path.empty()) view.path = app.wiki_path();
  wiki_reload_row(app.language_config, view.path, app.wiki_text);
}

void wiki_viewport(GuiContext& gui, App& app, bool root_closing) {
  const FloatingWindow& rule = floating_window(WindowId::Wiki);
  dialog_window_rules(app, gui, rule, root_closing);
  wiki_view(app, gui);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
