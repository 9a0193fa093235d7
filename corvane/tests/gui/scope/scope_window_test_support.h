// Shared pieces of the spectrum window tests: a GUI context that passes
// everything to the headless one and records the texture uploads, and the
// window drawn in its own headless viewport as its callback draws it.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "gui/app/app.h"
#include "gui/scope/scope_window.h"
#include "gui/view_layout/gui.h"

namespace corvane::testing {

class UploadRecordingGui final : public GuiContext {
 public:
  explicit UploadRecordingGui(GuiContext& inner) : inner_(inner) {}

  struct Upload {
    void* id;
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
  };
  std::vector<Upload> uploads;
  int releases = 0;

  const std::string& current_viewport() const override { return inner_.current_viewport(); }
  const ViewportInfo& viewport_info() const override { return inner_.viewport_info(); }
  const ViewportInfo* viewport_info_of(std::string_view id) const override {
    return inner_.viewport_info_of(id);
  }
  void send_viewport_command(const ViewportCommand& c) override { inner_.send_viewport_command(c); }
  void send_viewport_command_to(std::string_view id, const ViewportCommand& c) override {
    inner_.send_viewport_command_to(id, c);
  }
  void request_redraw() override { inner_.request_redraw(); }
  void request_redraw_after(Duration d) override { inner_.request_redraw_after(d); }
  void show_viewport(std::string_view id, const ViewportOptions& options,
                     const std::function<void(GuiContext&)>& body) override {
    inner_.show_viewport(id, options, body);
  }
  bool update_texture(GuiTexture& texture, int width, int height,
                      const std::uint32_t* pixels) override {
    const bool ok = inner_.update_texture(texture, width, height, pixels);
    uploads.push_back({texture.id, width, height,
                       std::vector<std::uint32_t>(pixels, pixels + std::size_t(width) * height)});
    return ok;
  }
  void release_texture(GuiTexture& texture) override {
    ++releases;
    inner_.release_texture(texture);
  }
  Clock& clock() override { return inner_.clock(); }
  FramePacer& pacer() override { return inner_.pacer(); }
  WakerPtr waker() override { return inner_.waker(); }

 private:
  GuiContext& inner_;
};

inline const std::string_view kScope = window_key(WindowId::Scope);
inline constexpr Vec2f kScopeTestSize{604.0f, 520.0f};

// One frame of the main window showing the spectrum window with its body and
// input, uploads recorded in `recorder` when given.
inline void scope_frame(HeadlessGui& gui, App& app,
                        std::vector<UploadRecordingGui::Upload>* uploads = nullptr) {
  gui.frame([&](GuiContext& g) {
    ViewportOptions options;
    options.title = std::string(floating_window(WindowId::Scope).title_pattern);
    options.inner_size = kScopeTestSize;
    g.show_viewport(kScope, options, [&](GuiContext& vg) {
      UploadRecordingGui rec(vg);
      scope_window_body(rec, app);
      scope_window_input(rec, app);
      if (uploads != nullptr) {
        for (auto& u : rec.uploads) uploads->push_back(std::move(u));
      }
    });
  });
}

}  // namespace corvane::testing
