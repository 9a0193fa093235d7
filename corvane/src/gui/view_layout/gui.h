// The GUI context handed to the application and to every window: the viewport
// being drawn (main bar or one floating window), what the window system reports
// about it, the window commands, redraw requests and the immediate viewport call.
//
// Every floating window is a native window of its own with its own ImGui
// context; `show_viewport` makes that context current, runs the body inside the
// main window's frame and switches back. A window not shown in a frame is hidden.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/clock.h"
#include "support/redraw_waker.h"

namespace corvane {

class FramePacer;

// Id text of the main bar's viewport.
inline constexpr std::string_view kRootViewportId = "root";

struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

// Screen rectangle in points, from its minimum to its maximum corner.
struct Rect {
  Vec2f min;
  Vec2f max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Key codes as the window system reports them (SDL key codes); any other key
// keeps its own numeric code.
enum class Key : std::int32_t {
  Backspace = 8,
  Tab = 9,
  Enter = 13,
  Escape = 27,
  Space = 32,
  PageUp = 0x4000004B,
  PageDown = 0x4000004E,
  Right = 0x4000004F,
  Left = 0x40000050,
  Down = 0x40000051,
  Up = 0x40000052,
};

// One key press (with the window system's auto-repeat flag) or release.
struct KeyEvent {
  std::int32_t key = 0;
  bool pressed = false;
  bool repeat = false;
};

// Raw input of one viewport since its previous frame. ImGui smooths and
// rounds some of it (the wheel) and drops the repeat flag; the rules that
// depend on them read this log instead.
struct InputLog {
  std::vector<KeyEvent> key_events;
  // Raw wheel amount of this frame (positive up / right).
  float wheel_x = 0.0f;
  float wheel_y = 0.0f;
  // Keys held down at the start of the frame.
  std::vector<std::int32_t> keys_down;

  bool any_key_down() const { return !keys_down.empty(); }
  // A press of `key` in this frame; auto-repeated presses count only when asked.
  bool pressed(Key key, bool count_repeats = true) const;
  bool released(Key key) const;
  bool is_down(Key key) const;
};

// What the window system reports about one viewport for the current frame.
struct ViewportInfo {
  // Absent when the window system does not say.
  std::optional<bool> minimised;
  // Outer rectangle (with decorations) and inner rectangle (client area).
  std::optional<Rect> outer_rect;
  std::optional<Rect> inner_rect;
  bool focused = false;
  // The window's close button was used since its previous frame.
  bool close_requested = false;
  // Pointer position inside the window, when the pointer is over it.
  std::optional<Vec2f> pointer;
  InputLog input;
};

// A command for a native window; applied before the window's next frame.
struct ViewportCommand {
  enum class Kind {
    OuterPosition,
    InnerSize,
    Minimised,
    Focus,
    Title,
    MinInnerSize,
    AlwaysOnTop,
    Resizable,
  };
  Kind kind = Kind::Focus;
  Vec2f value;
  bool flag = false;
  std::string text;

  static ViewportCommand outer_position(float x, float y);
  static ViewportCommand inner_size(float width, float height);
  static ViewportCommand minimised(bool minimised);
  static ViewportCommand focus();
  static ViewportCommand title(std::string title);
  static ViewportCommand min_inner_size(float width, float height);
  static ViewportCommand always_on_top(bool on);
  static ViewportCommand resizable(bool on);

  friend bool operator==(const ViewportCommand&, const ViewportCommand&) = default;
};

// Settings with which a floating window is shown in one frame. A position or
// size is applied when it differs from the one given last (the frame gives
// them on the frame that opens a window; a size given on every frame places
// the window once and leaves it to the user afterwards).
struct ViewportOptions {
  std::string title;
  std::optional<Vec2f> position;  // outer position
  std::optional<Vec2f> inner_size;
  std::optional<Vec2f> min_inner_size;
  bool resizable = true;
  // The body is drawn inside an undecorated panel filling the window.
  bool central_panel = true;
};

// An RGBA texture of one viewport (linear filtering). `id` is what ImGui's
// Image calls take; it is valid in the viewport that created it.
struct GuiTexture {
  void* id = nullptr;
  int width = 0;
  int height = 0;
  std::string viewport;
};

class GuiContext {
 public:
  virtual ~GuiContext() = default;

  // Id text of the viewport being drawn (kRootViewportId for the main bar).
  virtual const std::string& current_viewport() const = 0;
  // What the window system reports about the current viewport.
  virtual const ViewportInfo& viewport_info() const = 0;
  virtual const ViewportInfo* viewport_info_of(std::string_view id) const = 0;

  virtual void send_viewport_command(const ViewportCommand& command) = 0;
  virtual void send_viewport_command_to(std::string_view id, const ViewportCommand& command) = 0;

  // Every floating window is drawn in the main window's frame, so a redraw
  // always redraws them all.
  virtual void request_redraw() = 0;
  virtual void request_redraw_after(Duration delay) = 0;

  // Shows the floating window `id` for this frame and draws `body` in it, with
  // its ImGui context current. Not calling it in a frame hides the window.
  virtual void show_viewport(std::string_view id, const ViewportOptions& options,
                             const std::function<void(GuiContext&)>& body) = 0;

  // Creates the texture in the current viewport on first use (or when its
  // size changes) and replaces its pixels: width x height colours as ImGui
  // packs them (IM_COL32), row by row from the top.
  virtual bool update_texture(GuiTexture& texture, int width, int height,
                              const std::uint32_t* pixels) = 0;
  virtual void release_texture(GuiTexture& texture) = 0;

  // Characters that the data on show may hold (names from the database): the
  // shared font atlas gets glyphs for those it lacks, rebuilt between two
  // frames. Hosts whose atlas is fixed ignore it.
  virtual void request_glyphs(const std::vector<char32_t>& code_points) { (void)code_points; }

  virtual Clock& clock() = 0;
  // The frame pacer shared by every viewport of this GUI.
  virtual FramePacer& pacer() = 0;
  // Thread-safe redraw requests for worker threads.
  virtual WakerPtr waker() = 0;
  // The part of the screen a floating window may take: the usable area below
  // the main bar. Absent when the window system does not say.
  virtual std::optional<Rect> usable_screen() const { return std::nullopt; }
};

inline bool InputLog::pressed(Key key, bool count_repeats) const {
  const auto code = static_cast<std::int32_t>(key);
  return std::any_of(key_events.begin(), key_events.end(), [&](const KeyEvent& e) {
    return e.key == code && e.pressed && (count_repeats || !e.repeat);
  });
}

inline bool InputLog::released(Key key) const {
  const auto code = static_cast<std::int32_t>(key);
  return std::any_of(key_events.begin(), key_events.end(),
                     [&](const KeyEvent& e) { return e.key == code && !e.pressed; });
}

inline bool InputLog::is_down(Key key) const {
  return std::find(keys_down.begin(), keys_down.end(), static_cast<std::int32_t>(key)) !=
         keys_down.end();
}

inline ViewportCommand ViewportCommand::outer_position(float x, float y) {
  ViewportCommand c;
  c.kind = Kind::OuterPosition;
  c.value = {x, y};
  return c;
}

inline ViewportCommand ViewportCommand::inner_size(float width, float height) {
  ViewportCommand c;
  c.kind = Kind::InnerSize;
  c.value = {width, height};
  return c;
}

inline ViewportCommand ViewportCommand::minimised(bool minimised) {
  ViewportCommand c;
  c.kind = Kind::Minimised;
  c.flag = minimised;
  return c;
}

inline ViewportCommand ViewportCommand::focus() {
  ViewportCommand c;
  c.kind = Kind::Focus;
  return c;
}

inline ViewportCommand ViewportCommand::title(std::string title) {
  ViewportCommand c;
  c.kind = Kind::Title;
  c.text = std::move(title);
  return c;
}

inline ViewportCommand ViewportCommand::min_inner_size(float width, float height) {
  ViewportCommand c;
  c.kind = Kind::MinInnerSize;
  c.value = {width, height};
  return c;
}

inline ViewportCommand ViewportCommand::always_on_top(bool on) {
  ViewportCommand c;
  c.kind = Kind::AlwaysOnTop;
  c.flag = on;
  return c;
}

inline ViewportCommand ViewportCommand::resizable(bool on) {
  ViewportCommand c;
  c.kind = Kind::Resizable;
  c.flag = on;
  return c;
}

// Short name used by the window files.
using Gui = GuiContext;

// Inner rectangle of the viewport being drawn, when known.
inline std::optional<Rect> viewport_inner_rect(const GuiContext& gui) {
  return gui.viewport_info().inner_rect;
}

}  // namespace corvane
