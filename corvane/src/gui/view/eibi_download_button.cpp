/*
 * Shows either a download button or a turning spinner, chosen anew each frame by asking the import
 * handle whether it is running. A click starts the import with the application's database path and
 * gives it the window's waker. The application's overload merely supplies the handle, the label
 * and the options to the general one.
 */
#include "gui/view/eibi_download_button.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

#include "gui/app/app.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/translations.h"

namespace corvane {

namespace {

// The spinner turns while the download runs: a frame now and then.
constexpr Duration kSpinnerFrame = milliseconds(50);

// The angle comes from ImGui's running time, not from a frame count, so the speed does not depend
// on the frame rate: 6 radians per second is nearly one turn. The arc spans 4.2 radians, about two
// thirds of a circle.
void spinner(GuiContext& gui) {
  const float side = ImGui::GetFrameHeight();
  // Read before the Dummy, which reserves the square in the layout and moves the cursor on.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  const ImVec2 centre(pos.x + side * 0.5f, pos.y + side * 0.5f);
  const float radius = side * 0.5f - 2.0f;
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathClear();
  dl->PathArcTo(centre, radius, start, start + 4.2f, 24);
  dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
  // Asks for the next frame itself, so the arc keeps turning without any input.
  gui.request_redraw_after(kSpinnerFrame);
}

}  // namespace

EibiImportOptions eibi_import_options(const App& app) {
  EibiImportOptions options;
  options.db_path = app.database_path().string();
  return options;
}

bool eibi_download_button(EibiImportHandle& handle, GuiContext& gui, std::string_view label,
                          const EibiImportOptions& options) {
  if (handle.in_progress()) {
    spinner(gui);
    return false;
  }
  const std::string text = display_text(fmt::format("📥 {}", label));
  if (!ImGui::Button(text.c_str())) return false;
  // The result is that of start, so true means an import began and not merely that the button was
  // clicked.
  return handle.start(gui.waker(), options);
}

void eibi_download_button(App& app, GuiContext& gui) {
  eibi_download_button(app.eibi_status_receiver, gui, tr(app.language_config, "btn_download"),
                       eibi_import_options(app));
}

bool poll_eibi_import(App& app) { return app.poll_eibi_import(); }

}  // namespace corvane
