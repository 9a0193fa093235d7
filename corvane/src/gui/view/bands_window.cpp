#include "gui/view/bands_window.h"

#include <imgui.h>

#include "gui/app/app.h"
#include "gui/app/window_commands.h"
#include "gui/app/window_rules.h"
#include "gui/view/eibi_download_button.h"
#include "gui/view/probable_stations.h"
#include "gui/view_layout/frame_pacer.h"
#include "gui/view_layout/text_draw.h"

namespace corvane {

void bands_window_viewport(GuiContext& gui, App& app) {
  const bool burst = pace_viewport_frame(gui, false);
  const FloatingWindow& rule = floating_window(WindowId::Bands);
  operating_window_rules(app, gui, rule, burst);
  // The import's texts go to the status line as they arrive; its end brings
  // the download button back.
  poll_eibi_import(app);
  probable_stations_view(app, gui, panel_box_style(), ImGui::GetContentRegionAvail().x);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
