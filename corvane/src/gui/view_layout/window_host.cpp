#include "gui/view_layout/window_host.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/present_gate.h"
#include "gui/view_layout/screen_fit.h"
#include "gui/view_layout/settle_frames.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

struct WindowHost::Window {
  std::string id;
  NativeSurface surface;
  std::uint32_t sdl_id = 0;
  ViewportInfo info;
  InputLog pending;
  bool close_pending = false;
  bool shown = false;
  bool drawn = false;
  std::string title;
  std::optional<Vec2f> min_size;
  bool resizable = true;
  // Position and size last asked for by the frame: asked again unchanged,
  // they are not forced back on a window the user has moved or resized.
  std::optional<Vec2f> asked_position;
  std::optional<Vec2f> asked_size;
  // What the window last presented; frames that draw the same are not
  // presented again.
  PresentGate gate;
  std::uint64_t presents = 0;
  // The pointer's shape that the window's last frame asked for.
  ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
  // Where the pointer is in this window, as the window's own pointer events
  // last told it; none once it left (unless a button pressed here is still
  // held: a drag goes on outside). The toolkit's own back-end reads the
  // pointer only for the window with the keyboard focus, from a position the
  // window system may report late, so a window not clicked last saw no hover.
  std::optional<ImVec2> pointer;
  int buttons_held = 0;
  // Frames left in which a window the program placed is kept on the screen:
  // the window system adds its decorations once the window is mapped.
  int fit_frames = 0;
  // The decorations the window system last reported for it.
  std::optional<Borders> borders;
};

// Wakes the GUI loop from any thread with a registered SDL event; requests
// made while one is already queued are folded into it.
class WindowHost::Waker final : public RedrawWaker {
 public:
  explicit Waker(std::uint32_t type) : type_(type) {}
  void request_redraw() override {
    std::lock_guard lock(mu_);
    if (!alive_ || queued_) return;
    SDL_Event e{};
    e.type = type_;
    if (SDL_PushEvent(&e) == 1) queued_ = true;
  }
  void consumed() {
    std::lock_guard lock(mu_);
    queued_ = false;
  }
  void close() {
    std::lock_guard lock(mu_);
    alive_ = false;
  }

 private:
  std::mutex mu_;
  std::uint32_t type_;
  bool alive_ = true;
  bool queued_ = false;
};

namespace {

void borders_of(SDL_Window* window, int& top, int& left, int& bottom, int& right) {
  top = left = bottom = right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
}

// Mesa's software GL driver (llvmpipe) starts one raster thread per core and
// wakes them all for every present; these windows are small and, presenting
// only what changed, seldom drawn, so the drawing thread rasterises them
// itself. Other drivers do not read the variable; a value the user set stays.
void limit_software_raster_threads() {
  constexpr const char* kName = "LP_NUM_THREADS";
  if (std::getenv(kName) != nullptr) return;
#ifdef _WIN32
  _putenv_s(kName, "0");
#else
  setenv(kName, "0", 0);
#endif
}

int to_pixels(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -100000.0f, 100000.0f)));
}

Borders borders_of(SDL_Window* window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  borders_of(window, top, left, bottom, right);
  const auto f = [](int v) { return static_cast<float>(v); };
  return {f(top), f(left), f(bottom), f(right)};
}

// Frames during which a window just placed is kept on the screen.
constexpr int kFitFrames = 10;

}  // namespace

namespace {

// SDL falls back on a driver that shows nothing when the display does not
// answer; that driver is an error unless it was asked for by name.
Status visible_video_driver() {
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string driver = current != nullptr ? current : "";
  if (driver != "offscreen" && driver != "dummy") return ok_status();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && std::string_view(asked).find(driver) != std::string_view::npos) {
    return ok_status();
  }
  return make_error(
      "aucun écran disponible (DISPLAY absent ou sans réponse) : SDL n'offre que "
      "son pilote vidéo « " +
      driver + " », où aucune fenêtre ne serait visible");
}

}  // namespace

Status check_screen_available() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return make_error(std::string("SDL : ") + SDL_GetError());
  }
  if (Status visible = visible_video_driver(); !visible) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return visible;
  }
  // Kept started: the windows use this same connection to the display. A
  // second connection could land on a display that has stopped answering
  // meanwhile (a virtual X server resets when its last client leaves and
  // refuses connections while it does), and SDL would then quietly take its
  // offscreen driver.
  return ok_status();
}

Result<std::unique_ptr<WindowHost>> WindowHost::create(HostOptions options) {
  // Before the GL driver loads (with the first window).
  limit_software_raster_threads();
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return make_error(std::string("SDL : ") + SDL_GetError());
  }
  // Started here when no screen check came first: the same rule applies.
  if (Status visible = visible_video_driver(); !visible) {
    SDL_Quit();
    return make_error(visible.error());
  }
  auto files = find_font_files();
  if (!files) {
    SDL_Quit();
    return make_error(files.error());
  }
  std::unique_ptr<WindowHost> host(new WindowHost(std::move(options), std::move(*files)));
  host->sdl_started_ = true;
  host->wake_event_ = SDL_RegisterEvents(1);
  if (host->wake_event_ == static_cast<std::uint32_t>(-1)) {
    return make_error("SDL : aucun type d'événement libre");
  }
  host->waker_ = std::make_shared<Waker>(host->wake_event_);
  if (auto st = host->open_main(); !st) return make_error(st.error());
  return host;
}

WindowHost::WindowHost(HostOptions options, FontFiles fonts)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : system_clock()),
      fonts_(std::move(fonts)),
      glyphs_(extra_glyphs_needed(options_.glyphs)),
      renderer_(options_.renderer, options_.software_renderer) {
  // A measuring aid: one line per second of drawing on standard error with
  // the frames drawn and each window's presents so far.
  const char* log = std::getenv("CORVANE_PRESENT_LOG");
  present_log_ = log && *log && std::string_view(log) != "0";
}

WindowHost::~WindowHost() {
  if (waker_) waker_->close();
  // Floating windows first: their GL contexts share the main one's objects.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    Window& w = **it;
    renderer_.detach(w.surface);
    if (w.surface.imgui) ImGui::DestroyContext(w.surface.imgui);
    if (w.surface.window) SDL_DestroyWindow(w.surface.window);
  }
  windows_.clear();
  for (SDL_Cursor* c : cursors_) {
    if (c) SDL_FreeCursor(c);
  }
  ImGui::SetCurrentContext(nullptr);
  forget_font_atlas(atlas_.get());
  if (sdl_started_) SDL_Quit();
}

Status WindowHost::open_main() {
  renderer_.prepare();
  std::uint32_t flags = renderer_.window_flags() | SDL_WINDOW_SHOWN;
  if (options_.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (options_.resizable) flags |= SDL_WINDOW_RESIZABLE;
  auto w = std::make_unique<Window>();
  w->id = std::string(kRootViewportId);
  w->title = options_.title;
  w->resizable = options_.resizable;
  w->surface.window = SDL_CreateWindow(options_.title.c_str(), to_pixels(options_.position.x),
                                       to_pixels(options_.position.y),
                                       std::max(1, to_pixels(options_.inner_size.x)),
                                       std::max(1, to_pixels(options_.inner_size.y)), flags);
  if (!w->surface.window) return make_error(std::string("fenêtre : ") + SDL_GetError());
  w->sdl_id = SDL_GetWindowID(w->surface.window);
  // The fonts come once the main bar is on the screen: only its first frame
  // needs them, and reading them back (or rasterising them on a first start)
  // is the longest step of the start.
  auto atlas = build_font_atlas(fonts_, options_.font_cache_path, options_.glyphs);
  if (!atlas) {
    SDL_DestroyWindow(w->surface.window);
    return make_error(atlas.error());
  }
  atlas_ = std::move(*atlas);
  w->surface.imgui = ImGui::CreateContext(atlas_.get());
  ImGui::SetCurrentContext(w->surface.imgui);
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  // The pointer's shape is set once per frame for the window under it
  // (update_cursor), not by every window's back-end.
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  if (auto st = renderer_.attach(w->surface, nullptr); !st) {
    ImGui::DestroyContext(w->surface.imgui);
    SDL_DestroyWindow(w->surface.window);
    return st;
  }
  w->shown = true;
  current_ = w.get();
  windows_.push_back(std::move(w));
  return ok_status();
}

Result<WindowHost::Window*> WindowHost::open_floating(std::string_view id,
                                                      const ViewportOptions& options) {
  Vec2f size = options.inner_size.value_or(Vec2f{400.0f, 300.0f});
  std::optional<Vec2f> position = options.position;
  if (screen_ && position) {
    const WindowPlace fitted =
        fit_to_screen({*position, size}, floating_borders_.value_or(Borders{}), *screen_, top_);
    position = fitted.position;
    size = fitted.inner_size;
  }
  std::uint32_t flags = renderer_.window_flags() | SDL_WINDOW_HIDDEN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  const int x = position ? to_pixels(position->x) : SDL_WINDOWPOS_UNDEFINED;
  const int y = position ? to_pixels(position->y) : SDL_WINDOWPOS_UNDEFINED;
  auto w = std::make_unique<Window>();
  w->id = std::string(id);
  w->title = options.title;
  w->resizable = options.resizable;
  w->asked_position = options.position;
  w->asked_size = options.inner_size;
  if (position) w->fit_frames = kFitFrames;
  w->surface.window = SDL_CreateWindow(options.title.c_str(), x, y, std::max(1, to_pixels(size.x)),
                                       std::max(1, to_pixels(size.y)), flags);
  if (!w->surface.window) return make_error(std::string("fenêtre : ") + SDL_GetError());
  w->sdl_id = SDL_GetWindowID(w->surface.window);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  w->surface.imgui = ImGui::CreateContext(atlas_.get());
  ImGui::SetCurrentContext(w->surface.imgui);
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  const Status st = renderer_.attach(
      w->surface, windows_.front().get()->surface.window ? &windows_.front()->surface : nullptr);
  ImGui::SetCurrentContext(previous);
  if (!st) {
    ImGui::DestroyContext(w->surface.imgui);
    SDL_DestroyWindow(w->surface.window);
    return make_error(st.error());
  }
  windows_.push_back(std::move(w));
  return windows_.back().get();
}

WindowHost::Window* WindowHost::find(std::string_view id) const {
  for (const auto& w : windows_) {
    if (w->id == id) return w.get();
  }
  return nullptr;
}

WindowHost::Window* WindowHost::find_by_sdl_id(std::uint32_t sdl_id) const {
  for (const auto& w : windows_) {
    if (w->sdl_id == sdl_id) return w.get();
  }
  return nullptr;
}

void WindowHost::handle_event(const SDL_Event& e) {
  if (e.type == wake_event_) {
    waker_->consumed();
    woken_ = true;
    return;
  }
  if (e.type == SDL_QUIT) {
    windows_.front()->close_pending = true;
    frames_owed_ = std::max(frames_owed_, 1);
    return;
  }
  // The usable area or the main bar's place may have changed.
  if (e.type == SDL_DISPLAYEVENT ||
      (e.type == SDL_WINDOWEVENT && e.window.windowID == windows_.front()->sdl_id)) {
    screen_stale_ = true;
  }
  std::uint32_t sdl_id = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT:
      sdl_id = e.window.windowID;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      sdl_id = e.key.windowID;
      break;
    case SDL_TEXTEDITING:
      sdl_id = e.edit.windowID;
      break;
    case SDL_TEXTINPUT:
      sdl_id = e.text.windowID;
      break;
    case SDL_MOUSEMOTION:
      sdl_id = e.motion.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      sdl_id = e.button.windowID;
      break;
    case SDL_MOUSEWHEEL:
      sdl_id = e.wheel.windowID;
      break;
    default:
      break;
  }
  ImGuiContext* previous = ImGui::GetCurrentContext();
  if (sdl_id == 0) {
    // Not tied to one window: every context sees it.
    for (auto& w : windows_) {
      ImGui::SetCurrentContext(w->surface.imgui);
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
    ImGui::SetCurrentContext(previous);
    return;
  }
  Window* w = find_by_sdl_id(sdl_id);
  if (!w) return;
  if (e.type == SDL_MOUSEBUTTONDOWN &&
      (SDL_GetWindowFlags(w->surface.window) & SDL_WINDOW_INPUT_FOCUS) == 0) {
    // A click focuses its window even without a window manager to do it.
    SDL_SetWindowInputFocus(w->surface.window);
  }
  ImGui::SetCurrentContext(w->surface.imgui);
  ImGui_ImplSDL2_ProcessEvent(&e);
  ImGui::SetCurrentContext(previous);

  switch (e.type) {
    case SDL_MOUSEMOTION:
      w->pointer = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      w->pointer = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      w->buttons_held = std::max(0, w->buttons_held + (e.type == SDL_MOUSEBUTTONDOWN ? 1 : -1));
      break;
    case SDL_KEYDOWN:
      w->pending.key_events.push_back({e.key.keysym.sym, true, e.key.repeat != 0});
      break;
    case SDL_KEYUP:
      w->pending.key_events.push_back({e.key.keysym.sym, false, false});
      break;
    case SDL_MOUSEWHEEL: {
      const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      w->pending.wheel_x += sign * e.wheel.preciseX;
      w->pending.wheel_y += sign * e.wheel.preciseY;
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          w->close_pending = true;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          if (w->buttons_held == 0) w->pointer.reset();
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The window system lost or reshaped the picture, or the window's
          // look follows the focus: present whatever the next frame draws.
          w->gate.force();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  settle_.input();
}

void WindowHost::place_pointer(Window& w) {
  // Every window reads the pointer from its own events, focused or not, so
  // hovering any window shows its hover.
  ImGui::GetIO().MousePos = w.pointer ? *w.pointer : ImVec2(-FLT_MAX, -FLT_MAX);
}

void WindowHost::snapshot(Window& w) {
  SDL_Window* win = w.surface.window;
  ViewportInfo info;
  const std::uint32_t flags = SDL_GetWindowFlags(win);
  info.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
  if (w.shown) {
    int x = 0, y = 0, width = 0, height = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(win, &x, &y);
    SDL_GetWindowSize(win, &width, &height);
    borders_of(win, top, left, bottom, right);
    const auto f = [](int v) { return static_cast<float>(v); };
    info.inner_rect = Rect{{f(x), f(y)}, {f(x + width), f(y + height)}};
    info.outer_rect =
        Rect{{f(x - left), f(y - top)}, {f(x + width + right), f(y + height + bottom)}};
  }
  info.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  info.close_requested = w.close_pending;
  w.close_pending = false;
  if (SDL_GetMouseFocus() == win) {
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    info.pointer = Vec2f{static_cast<float>(mx), static_cast<float>(my)};
  }
  info.input = std::move(w.pending);
  w.pending = InputLog{};
  if (info.focused) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc) {
      if (state[sc]) {
        info.input.keys_down.push_back(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)));
      }
    }
  }
  w.info = std::move(info);
}

Status WindowHost::run(const std::function<void(GuiContext&)>& frame,
                       const std::function<void(GuiContext&)>& between) {
  while (true) {
    int timeout_ms = 500;
    if (frames_owed_ > 0 || settle_.owed()) {
      timeout_ms = 0;
    } else if (redraw_at_) {
      const auto left = std::chrono::ceil<milliseconds>(*redraw_at_ - clock_->now()).count();
      timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 500));
    }
    SDL_Event e;
    const int got = timeout_ms == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, timeout_ms);
    if (got) {
      handle_event(e);
      while (SDL_PollEvent(&e)) handle_event(e);
    }
    if (woken_) {
      woken_ = false;
      // Most of what the radio sends (a meter that reads the same, a poll
      // answer) changes nothing shown: it is taken here and costs no frame.
      if (between) {
        between(*this);
      } else {
        frames_owed_ = std::max(frames_owed_, 1);
      }
    }
    const Instant now = clock_->now();
    const bool timer_due = redraw_at_ && now >= *redraw_at_;
    if (frames_owed_ <= 0 && !settle_.owed() && !timer_due) continue;
    if (timer_due) redraw_at_.reset();
    draw_frame(frame);
    if (quit_after_frame_) {
      if (present_log_) log_presents(true);
      return ok_status();
    }
  }
}

void WindowHost::request_glyphs(const std::vector<char32_t>& code_points) {
  std::vector<char32_t> needed = extra_glyphs_needed(code_points);
  // Glyphs no longer needed stay until new ones come: deleting a name costs
  // no rebuild.
  if (std::includes(glyphs_.begin(), glyphs_.end(), needed.begin(), needed.end())) {
    pending_glyphs_.reset();
    return;
  }
  pending_glyphs_ = std::move(needed);
  frames_owed_ = std::max(frames_owed_, 1);
}

void WindowHost::rebuild_fonts() {
  std::vector<char32_t> wanted = std::move(*pending_glyphs_);
  pending_glyphs_.reset();
  auto built = build_font_atlas(fonts_, options_.font_cache_path, wanted);
  if (!built) {
    // The fonts in use stay; the names keep their boxes.
    std::fprintf(stderr, "Polices non reconstruites : %s\n", built.error().c_str());
    return;
  }
  std::unique_ptr<ImFontAtlas> old = std::move(atlas_);
  atlas_ = std::move(*built);
  // No context is inside a frame here; each picks its fonts from the new
  // atlas at its next NewFrame. The main bar goes first: the OpenGL windows
  // share its texture.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  const NativeSurface& main = windows_.front()->surface;
  for (auto& w : windows_) {
    ImGui::SetCurrentContext(w->surface.imgui);
    ImGui::GetIO().Fonts = atlas_.get();
    renderer_.replace_font_texture(w->surface, main);
    w->gate.force();
  }
  ImGui::SetCurrentContext(previous);
  forget_font_atlas(old.get());
  glyphs_ = std::move(wanted);
}

void WindowHost::draw_frame(const std::function<void(GuiContext&)>& frame) {
  // Fonts change only between frames.
  if (pending_glyphs_) rebuild_fonts();
  frames_owed_ = std::max(0, frames_owed_ - 1);
  std::uint64_t presents_before = 0;
  for (auto& w : windows_) {
    w->drawn = false;
    presents_before += w->presents;
  }
  window_waiting_ = false;
  Window& main = *windows_.front();
  // Reading the usable area asks the window system; it is read again only
  // when the screen or the main bar moved, or while windows are being fitted.
  const bool fitting = std::any_of(windows_.begin(), windows_.end(),
                                   [](const auto& w) { return w->fit_frames > 0; });
  if (screen_stale_ || fitting) update_screen();
  snapshot(main);
  if (main.info.close_requested) quit_after_frame_ = true;

  ImGui::SetCurrentContext(main.surface.imgui);
  current_ = &main;
  renderer_.new_frame(main.surface, main.surface);
  place_pointer(main);
  ImGui::NewFrame();
  if (frame) frame(*this);
  ImGui::SetCurrentContext(main.surface.imgui);
  current_ = &main;
  ImGui::Render();
  main.cursor = ImGui::GetMouseCursor();
  present_if_changed(main, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
  main.drawn = true;

  for (auto& w : windows_) {
    if (!w->drawn && w->shown) {
      SDL_HideWindow(w->surface.window);
      w->shown = false;
    }
  }
  apply_commands();
  update_cursor();
  std::uint64_t presents_after = 0;
  for (const auto& w : windows_) presents_after += w->presents;
  settle_.frame_built(presents_after != presents_before, window_waiting_);
  ++frames_drawn_;
  if (!first_frame_at_) first_frame_at_ = clock_->now();
  if (present_log_) log_presents(false);
}

void WindowHost::update_cursor() {
  SDL_Window* under = SDL_GetMouseFocus();
  const Window* w = under ? find_by_sdl_id(SDL_GetWindowID(under)) : nullptr;
  if (!w || !w->drawn) return;
  // Setting a shape costs a request to the window system for every window:
  // only a change is sent.
  if (w->cursor == shown_cursor_) return;
  shown_cursor_ = w->cursor;
  if (shown_cursor_ == ImGuiMouseCursor_None) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
  switch (shown_cursor_) {
    case ImGuiMouseCursor_TextInput:
      shape = SDL_SYSTEM_CURSOR_IBEAM;
      break;
    case ImGuiMouseCursor_ResizeAll:
      shape = SDL_SYSTEM_CURSOR_SIZEALL;
      break;
    case ImGuiMouseCursor_ResizeNS:
      shape = SDL_SYSTEM_CURSOR_SIZENS;
      break;
    case ImGuiMouseCursor_ResizeEW:
      shape = SDL_SYSTEM_CURSOR_SIZEWE;
      break;
    case ImGuiMouseCursor_ResizeNESW:
      shape = SDL_SYSTEM_CURSOR_SIZENESW;
      break;
    case ImGuiMouseCursor_ResizeNWSE:
      shape = SDL_SYSTEM_CURSOR_SIZENWSE;
      break;
    case ImGuiMouseCursor_Hand:
      shape = SDL_SYSTEM_CURSOR_HAND;
      break;
    case ImGuiMouseCursor_NotAllowed:
      shape = SDL_SYSTEM_CURSOR_NO;
      break;
    default:
      break;
  }
  SDL_Cursor*& cursor = cursors_[shape];
  if (!cursor) cursor = SDL_CreateSystemCursor(shape);
  if (cursor) SDL_SetCursor(cursor);
  SDL_ShowCursor(SDL_ENABLE);
}

void WindowHost::present_if_changed(Window& w, const ImVec4& clear_colour) {
  if (window_waits_to_show(ImGui::GetCurrentContext())) window_waiting_ = true;
  if (!w.gate.should_present(ImGui::GetDrawData(), clear_colour, texture_versions_)) return;
  renderer_.present(w.surface, clear_colour, w.gate.changed());
  ++w.presents;
}

std::uint64_t WindowHost::presents_of(std::string_view id) const {
  const Window* w = find(id);
  return w ? w->presents : 0;
}

long long WindowHost::painted_pixels_of(std::string_view id) const {
  const Window* w = find(id);
  return w ? w->surface.painted_pixels : 0;
}

void WindowHost::log_presents(bool last) {
  const Instant now = clock_->now();
  if (!last && last_present_log_ && now - *last_present_log_ < std::chrono::seconds(1)) return;
  last_present_log_ = now;
  if (!present_log_start_) present_log_start_ = now;
  const double t = std::chrono::duration<double>(now - *present_log_start_).count();
  std::string line = fmt::format("presents t={:.3f} frames={}", t, frames_drawn_);
  for (const auto& w : windows_) line += fmt::format(" {}={}", w->id, w->presents);
  std::fprintf(stderr, "%s\n", line.c_str());
}

void WindowHost::show_viewport(std::string_view id, const ViewportOptions& options,
                               const std::function<void(GuiContext&)>& body) {
  if (id == kRootViewportId) return;
  Window* w = find(id);
  if (!w) {
    auto opened = open_floating(id, options);
    if (!opened) return;
    w = *opened;
  }
  if (w->drawn) return;
  SDL_Window* win = w->surface.window;
  if (w->title != options.title) {
    w->title = options.title;
    SDL_SetWindowTitle(win, options.title.c_str());
  }
  if (options.min_inner_size) {
    // A screen smaller than the window's minimum: the window fits it and
    // scrolls.
    const Vec2f min =
        screen_ ? fit_minimum_size(*options.min_inner_size, decorations(*w), *screen_, top_)
                : *options.min_inner_size;
    if (w->min_size != min) {
      w->min_size = min;
      SDL_SetWindowMinimumSize(win, std::max(1, to_pixels(min.x)), std::max(1, to_pixels(min.y)));
    }
  }
  if (w->resizable != options.resizable) {
    w->resizable = options.resizable;
    SDL_SetWindowResizable(win, options.resizable ? SDL_TRUE : SDL_FALSE);
  }
  if (options.inner_size && options.inner_size != w->asked_size) {
    w->asked_size = options.inner_size;
    apply(*w, ViewportCommand::inner_size(options.inner_size->x, options.inner_size->y));
    w->fit_frames = kFitFrames;
  }
  if (options.position && options.position != w->asked_position) {
    w->asked_position = options.position;
    apply(*w, ViewportCommand::outer_position(options.position->x, options.position->y));
    w->fit_frames = kFitFrames;
  }
  if (!w->shown) {
    SDL_ShowWindow(win);
    w->shown = true;
    w->gate.force();
    frames_owed_ = std::max(frames_owed_, 2);
  }
  if (w->fit_frames > 0) {
    --w->fit_frames;
    keep_on_screen(*w);
  }
  snapshot(*w);

  Window* previous = current_;
  ImGuiContext* previous_ctx = ImGui::GetCurrentContext();
  // One style for every window of the frame: the main bar's, themed by now.
  w->surface.imgui->Style = windows_.front()->surface.imgui->Style;
  ImGui::SetCurrentContext(w->surface.imgui);
  current_ = w;
  renderer_.new_frame(w->surface, windows_.front()->surface);
  place_pointer(*w);
  ImGui::NewFrame();
  const ImGuiStyle& style = ImGui::GetStyle();
  if (options.central_panel) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_ChildBg]);
    ImGui::Begin("##viewport", nullptr, kCentralPanelFlags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
  }
  if (body) body(*this);
  if (options.central_panel) ImGui::End();
  ImGui::Render();
  w->cursor = ImGui::GetMouseCursor();
  present_if_changed(*w, style.Colors[ImGuiCol_ChildBg]);
  w->drawn = true;
  ImGui::SetCurrentContext(previous_ctx);
  current_ = previous;
}

void WindowHost::update_screen() {
  screen_stale_ = false;
  SDL_Window* main = windows_.front()->surface.window;
  SDL_Rect bounds{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(main));
  if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
    screen_.reset();
    return;
  }
  const auto f = [](int v) { return static_cast<float>(v); };
  screen_ = Rect{{f(bounds.x), f(bounds.y)}, {f(bounds.x + bounds.w), f(bounds.y + bounds.h)}};
  int y = 0, height = 0, ignored = 0;
  SDL_GetWindowPosition(main, &ignored, &y);
  SDL_GetWindowSize(main, &ignored, &height);
  top_ = f(y + height) + borders_of(main).bottom;
}

void WindowHost::keep_on_screen(Window& w) {
  if (!screen_) return;
  SDL_Window* win = w.surface.window;
  // The corner SDL reports goes by the decorations it knows of (none for a
  // window it has not seen framed: it then stands for the frame's corner); the
  // room the window takes goes by those it will have, so that a window shown
  // again is not made too tall for the screen while the window system has yet
  // to frame it, with no frame left to shrink it afterwards.
  const Borders known = borders_of(win);
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(win, &x, &y);
  SDL_GetWindowSize(win, &width, &height);
  const auto f = [](int v) { return static_cast<float>(v); };
  const WindowPlace now{{f(x) - known.left, f(y) - known.top}, {f(width), f(height)}};
  const WindowPlace fitted = fit_to_screen(now, decorations(w), *screen_, top_);
  if (fitted.inner_size != now.inner_size) {
    apply(w, ViewportCommand::inner_size(fitted.inner_size.x, fitted.inner_size.y));
  }
  if (fitted.position != now.position) {
    apply(w, ViewportCommand::outer_position(fitted.position.x, fitted.position.y));
  }
}

Borders WindowHost::decorations(Window& w) {
  const Borders reported = borders_of(w.surface.window);
  const bool floating = &w != windows_.front().get();
  if (reported != Borders{}) {
    w.borders = reported;
    if (floating) floating_borders_ = reported;
    return reported;
  }
  return decorations_for_fit(reported, w.borders,
                             floating ? floating_borders_ : std::optional<Borders>());
}

void WindowHost::apply_commands() {
  auto pending = std::move(commands_);
  commands_.clear();
  for (const auto& [id, command] : pending) {
    Window* w = find(id);
    if (!w) continue;
    apply(*w, command);
    const bool placed = command.kind == ViewportCommand::Kind::OuterPosition ||
                        command.kind == ViewportCommand::Kind::InnerSize;
    if (placed && w != windows_.front().get()) w->fit_frames = kFitFrames;
  }
}

void WindowHost::apply(Window& w, const ViewportCommand& c) {
  SDL_Window* win = w.surface.window;
  switch (c.kind) {
    case ViewportCommand::Kind::OuterPosition: {
      int top = 0, left = 0, bottom = 0, right = 0;
      borders_of(win, top, left, bottom, right);
      SDL_SetWindowPosition(win, to_pixels(c.value.x) + left, to_pixels(c.value.y) + top);
      break;
    }
    case ViewportCommand::Kind::InnerSize: {
      const int width = std::max(1, to_pixels(c.value.x));
      const int height = std::max(1, to_pixels(c.value.y));
      int cw = 0, ch = 0;
      SDL_GetWindowSize(win, &cw, &ch);
      if (cw != width || ch != height) SDL_SetWindowSize(win, width, height);
      break;
    }
    case ViewportCommand::Kind::Minimised:
      if (c.flag) {
        SDL_MinimizeWindow(win);
      } else {
        SDL_RestoreWindow(win);
      }
      break;
    case ViewportCommand::Kind::Focus:
      SDL_RaiseWindow(win);
      break;
    case ViewportCommand::Kind::Title:
      if (w.title != c.text) {
        w.title = c.text;
        SDL_SetWindowTitle(win, c.text.c_str());
      }
      break;
    case ViewportCommand::Kind::MinInnerSize:
      w.min_size = c.value;
      SDL_SetWindowMinimumSize(win, std::max(1, to_pixels(c.value.x)),
                               std::max(1, to_pixels(c.value.y)));
      break;
    case ViewportCommand::Kind::AlwaysOnTop:
      SDL_SetWindowAlwaysOnTop(win, c.flag ? SDL_TRUE : SDL_FALSE);
      break;
    case ViewportCommand::Kind::Resizable:
      w.resizable = c.flag;
      SDL_SetWindowResizable(win, c.flag ? SDL_TRUE : SDL_FALSE);
      break;
  }
}

const std::string& WindowHost::current_viewport() const { return current_->id; }

const ViewportInfo& WindowHost::viewport_info() const { return current_->info; }

std::optional<Rect> WindowHost::usable_screen() const {
  if (!screen_) return std::nullopt;
  Rect usable = *screen_;
  usable.min.y = std::clamp(top_, usable.min.y, usable.max.y);
  return usable;
}

const ViewportInfo* WindowHost::viewport_info_of(std::string_view id) const {
  const Window* w = find(id);
  return w ? &w->info : nullptr;
}

void WindowHost::send_viewport_command(const ViewportCommand& command) {
  commands_.emplace_back(current_->id, command);
}

void WindowHost::send_viewport_command_to(std::string_view id, const ViewportCommand& command) {
  commands_.emplace_back(std::string(id), command);
}

void WindowHost::request_redraw() { frames_owed_ = std::max(frames_owed_, 1); }

void WindowHost::request_redraw_after(Duration delay) {
  const Instant at = clock_->now() + std::max(delay, Duration::zero());
  if (!redraw_at_ || at < *redraw_at_) redraw_at_ = at;
}

bool WindowHost::update_texture(GuiTexture& texture, int width, int height,
                                const std::uint32_t* pixels) {
  Window* owner = texture.viewport.empty() ? current_ : find(texture.viewport);
  if (!owner) owner = current_;
  if (texture.viewport.empty()) texture.viewport = owner->id;
  const bool ok = renderer_.update_texture(owner->surface, texture.id, texture.width,
                                           texture.height, width, height, pixels);
  // Windows that show the texture present again, though its id is the same.
  if (texture.id) texture_versions_.bump(texture.id);
  return ok;
}

WakerPtr WindowHost::waker() { return waker_; }

void WindowHost::release_texture(GuiTexture& texture) {
  if (texture.id) texture_versions_.bump(texture.id);
  Window* owner = find(texture.viewport);
  if (owner && texture.id) renderer_.release_texture(owner->surface, texture.id);
  texture = GuiTexture{};
}

}  // namespace corvane
