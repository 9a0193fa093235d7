// The window host: the main bar and one native window with its own ImGui
// context per floating window, all drawn in one pass per frame and sharing one
// font atlas. Frames are drawn on demand: the loop sleeps until an input event,
// a worker's redraw request or the earliest requested redraw time.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/frame_pacer.h"
#include "gui/view_layout/gui.h"
#include "gui/view_layout/host_renderer.h"
#include "gui/view_layout/present_gate.h"
#include "gui/view_layout/screen_fit.h"
#include "gui/view_layout/settle_frames.h"
#include "support/result.h"

namespace corvane {

struct HostOptions {
  // Title of the main bar (also the application name).
  std::string title;
  Vec2f position{0.0f, 0.0f};
  Vec2f inner_size{900.0f, 45.0f};
  bool resizable = false;
  bool always_on_top = true;
  RendererKind renderer = RendererKind::OpenGl;
  // With the GPU-layer renderer: SDL's software renderer.
  bool software_renderer = false;
  // File in which the font atlas is kept between starts; empty: built anew.
  std::string font_cache_path;
  // Characters of the stored names, given glyphs from the first frame on
  // (see request_glyphs).
  std::vector<char32_t> glyphs;
  // Defaults to the system clock.
  std::shared_ptr<Clock> clock;
};

// Whether the video system reaches a real screen. SDL falls back on its
// "offscreen" or "dummy" driver when no display answers (DISPLAY unset or
// pointing at nothing): windows then open and draw but nobody ever sees them.
// An error in that case, unless that driver was asked for by name
// (SDL_VIDEODRIVER), and when the video system does not start at all. On
// success the video system stays started, and WindowHost::create goes on with
// the same connection to the display.
Status check_screen_available();

class WindowHost final : public GuiContext {
 public:
  // Starts the video system, opens the main bar, then builds the font atlas
  // (the main bar is on the screen before its first frame is ready).
  // Fails when the window system, the renderer or the fonts are missing.
  static Result<std::unique_ptr<WindowHost>> create(HostOptions options);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Runs frames until the frame that saw the main bar's close request has
  // run. `frame` draws one frame of the main bar (and shows the floating
  // windows through show_viewport). A worker's wake-up builds a frame, unless
  // `between` is given: it is then called outside any frame to take what the
  // workers sent, and asks for a frame (request_redraw) only when that
  // changed something shown.
  Status run(const std::function<void(GuiContext&)>& frame,
             const std::function<void(GuiContext&)>& between = {});

  std::uint64_t frames_drawn() const { return frames_drawn_; }
  // Frames of the window `id` (kRootViewportId: the main bar) that were
  // rendered and presented; frames that drew the same as the window's last
  // present are not.
  std::uint64_t presents_of(std::string_view id) const;
  // Pixels the software painter painted at the window's last present (all of
  // them, or the part that changed); 0 on the other renderers.
  long long painted_pixels_of(std::string_view id) const;
  // Instant at which the first frame was presented.
  std::optional<Instant> first_frame_at() const { return first_frame_at_; }

  // GuiContext
  const std::string& current_viewport() const override;
  const ViewportInfo& viewport_info() const override;
  const ViewportInfo* viewport_info_of(std::string_view id) const override;
  std::optional<Rect> usable_screen() const override;
  void send_viewport_command(const ViewportCommand& command) override;
  void send_viewport_command_to(std::string_view id, const ViewportCommand& command) override;
  void request_redraw() override;
  void request_redraw_after(Duration delay) override;
  void show_viewport(std::string_view id, const ViewportOptions& options,
                     const std::function<void(GuiContext&)>& body) override;
  bool update_texture(GuiTexture& texture, int width, int height,
                      const std::uint32_t* pixels) override;
  void release_texture(GuiTexture& texture) override;
  void request_glyphs(const std::vector<char32_t>& code_points) override;
  Clock& clock() override { return *clock_; }
  FramePacer& pacer() override { return pacer_; }
  WakerPtr waker() override;

 private:
  struct Window;
  class Waker;

  WindowHost(HostOptions options, FontFiles fonts);
  Status open_main();
  Result<Window*> open_floating(std::string_view id, const ViewportOptions& options);
  Window* find(std::string_view id) const;
  Window* find_by_sdl_id(std::uint32_t sdl_id) const;
  void handle_event(const SDL_Event& event);
  void snapshot(Window& w);
  // The current context's pointer position for the frame of `w`.
  void place_pointer(Window& w);
  void draw_frame(const std::function<void(GuiContext&)>& frame);
  // Between two frames: a new atlas with the glyphs asked for, handed to
  // every window's context and renderer; the old one is dropped.
  void rebuild_fonts();
  void apply_commands();
  // The screen's usable area and the main bar's bottom edge.
  void update_screen();
  // A window placed by the program, moved and shrunk into that area.
  void keep_on_screen(Window& w);
  // The window's decorations as far as fitting it goes (decorations_for_fit).
  Borders decorations(Window& w);
  void apply(Window& w, const ViewportCommand& command);
  void present_if_changed(Window& w, const ImVec4& clear_colour);
  // Gives the pointer the shape that the window under it asked for.
  void update_cursor();
  void log_presents(bool last);

  HostOptions options_;
  std::shared_ptr<Clock> clock_;
  FontFiles fonts_;
  std::unique_ptr<ImFontAtlas> atlas_;
  // The extra glyphs in atlas_, and those asked for that it lacks.
  std::vector<char32_t> glyphs_;
  std::optional<std::vector<char32_t>> pending_glyphs_;
  HostRenderer renderer_;
  FramePacer pacer_;
  std::shared_ptr<Waker> waker_;
  std::uint32_t wake_event_ = 0;

  std::vector<std::unique_ptr<Window>> windows_;  // [0] is the main bar
  Window* current_ = nullptr;
  std::vector<std::pair<std::string, ViewportCommand>> commands_;

  int frames_owed_ = 1;
  // A worker woke the loop since the last look.
  bool woken_ = false;
  // Frames after input until the windows show its whole result.
  SettleFrames settle_;
  bool window_waiting_ = false;
  std::optional<Rect> screen_;
  float top_ = 0.0f;
  // The decorations the window system last reported for a floating window.
  std::optional<Borders> floating_borders_;
  bool screen_stale_ = true;
  std::optional<Instant> redraw_at_;
  bool quit_after_frame_ = false;
  std::uint64_t frames_drawn_ = 0;
  std::optional<Instant> first_frame_at_;
  TextureVersions texture_versions_;
  bool present_log_ = false;
  std::optional<Instant> present_log_start_;
  std::optional<Instant> last_present_log_;
  bool sdl_started_ = false;
  int shown_cursor_ = -2;  // none set yet
  std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> cursors_{};
};

}  // namespace corvane
