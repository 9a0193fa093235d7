// Shared pieces of the bands window's tests: the window's body drawn in its own
// headless viewport at a fixed UTC time, clicks in that viewport, stations put
// in the schedule table, and the web search opener replaced by a recorder.
#pragma once

#include <arpa/inet.h>
#include <imgui.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/eibi_import.h"
#include "fixtures/imgui_harness.h"
#include "gui/app/app.h"
#include "gui/app/window_commands.h"
#include "gui/view/bands_draw.h"
#include "gui/view/bands_window.h"
#include "gui/view/probable_stations.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/widgets.h"
#include "view_test_support.h"

namespace corvane::testing {

inline const std::string_view kBands = window_key(WindowId::Bands);

// One frame of the main window that shows the bands window at `size` and runs
// `body` in it.
inline void bands_frame(HeadlessGui& gui, const std::function<void(GuiContext&)>& body,
                        ImVec2 size = ImVec2(420, 900)) {
  gui.frame([&](GuiContext& g) {
    ViewportOptions options;
    options.title = std::string(floating_window(WindowId::Bands).title_pattern);
    options.inner_size = Vec2f{size.x, size.y};
    g.show_viewport(kBands, options, body);
  });
}

// The window's body at a fixed UTC time.
inline std::function<void(GuiContext&)> body_at(App& app, UtcTime now) {
  return [&app, now](GuiContext& g) {
    probable_stations_view(app, g, panel_box_style(), ImGui::GetContentRegionAvail().x, now);
  };
}

// Hover, press and release frames at `pos` of the bands window.
inline void right_click(HeadlessGui& gui, ImVec2 pos,
                        const std::function<void(GuiContext&)>& body) {
  gui.set_mouse(pos, false, kBands);
  bands_frame(gui, body);
  gui.set_mouse(pos, true, kBands);
  bands_frame(gui, body);
  gui.set_mouse(pos, false, kBands);
  bands_frame(gui, body);
}

// Replaces the eibi table of `app`'s database with these lines (the schedule
// file's own format after its header).
inline void store_schedule(App& app, const std::vector<std::string>& lines) {
  std::string body = "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62\n";
  for (const std::string& line : lines) body += line + "\n";
  const EibiStoreResult r = import_eibi_body(body, app.database_path().string());
  ASSERT_TRUE(r.committed) << r.status;
}

// Records the web search addresses `app` would open in a browser.
class RecordedSearches {
 public:
  explicit RecordedSearches(App& app) {
    app.services().open_in_browser = [urls = urls_](const std::string& url) {
      urls->push_back(url);
    };
  }
  const std::vector<std::string>& urls() const { return *urls_; }

 private:
  std::shared_ptr<std::vector<std::string>> urls_ = std::make_shared<std::vector<std::string>>();
};

// A loopback port that was free a moment ago: bound, read back and closed.
inline int unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 9;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 9;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// The colour ImGui paints for a premultiplied colour of the window.
inline ImU32 painted(Rgba premultiplied) { return straight_colour(premultiplied); }

}  // namespace corvane::testing
