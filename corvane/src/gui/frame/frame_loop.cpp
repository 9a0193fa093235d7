#include "gui/frame/frame_loop.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "database/memory_queries.h"
#include "gui/app/app.h"
#include "gui/app/app_version.h"
#include "gui/app/window_placement.h"
#include "gui/app/window_rules.h"
#include "gui/view/status_bar.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/frame_pacer.h"
#include "gui/view_layout/themes.h"

namespace corvane {
namespace {

constexpr ImU32 kRootPanelFill = IM_COL32(15, 15, 20, 255);
constexpr float kStatusInset = 8.0f;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
  return out;
}

std::int64_t as_i64(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(v);
}

void drain_rc28(App& app) {
  if (!app.rc28_event_receiver) return;
  while (true) {
    RecvResult<Rc28Event> r = app.rc28_event_receiver->try_recv();
    if (!r.has_value()) break;
    const Rc28Event word = *r.value;
    const std::uint8_t kind = rc28_event_kind(word);
    if (kind == kRc28KindLink) {
      app.rc28_connected = ((word >> 8) & 0x01) != 0;
      app.send_rc28_leds();
    } else if (kind == kRc28KindSteps) {
      const std::int64_t delta =
          saturating_mul(rc28_event_steps(word), as_i64(app.settings.vfo_step));
      app.set_frequency(saturating_add(as_i64(app.settings.frequency), delta));
    } else {
      const bool ptt = rc28_event_button(word, 0);
      if (ptt != app.ptt_on) {
        app.ptt_on = ptt;
        if (app.linked_and_synced()) app.send_command(cmd::SetPtt{app.ptt_on});
        app.send_rc28_leds();
      }
      if (rc28_event_button(word, 1)) {
        app.settings.active_vfo = app.settings.active_vfo == 0 ? 1 : 0;
        if (app.linked_and_synced()) app.send_command(cmd::SelectVfo{app.settings.active_vfo});
      }
      if (rc28_event_button(word, 2)) {
        app.settings.tuner = !app.settings.tuner;
        if (app.linked_and_synced()) app.send_command(cmd::SetTuner{app.settings.tuner});
      }
    }
  }
}

// A window whose content is not built yet: its rules around an empty body.
void placeholder_window(GuiContext& gui, App& app, const FloatingWindow& rule, bool root_closing) {
  switch (rule.kind) {
    case WindowKind::Operating: {
      const bool burst = pace_viewport_frame(gui, false);
      operating_window_rules(app, gui, rule, burst);
      window_close_rule(app, gui, rule);
      break;
    }
    case WindowKind::Dialog:
      dialog_window_rules(app, gui, rule, root_closing);
      window_close_rule(app, gui, rule);
      break;
    case WindowKind::Keyer:
      keyer_window_rules(app, gui, root_closing);
      keyer_window_close_rule(app, gui);
      break;
    case WindowKind::Gains:
    case WindowKind::Menu:
      window_close_rule(app, gui, rule);
      break;
  }
}

// The other shown windows: the outer rectangles of those open since an
// earlier frame (where the window system has them, else where they were
// asked to go), and the corners of those opening in this same frame.
// The window system's decorations, as a window it framed shows them: the
// height of its title bar, and what its borders add to the inner width and,
// below, to the inner height.
struct Decorations {
  float title_bar = kTitleBarAllowance;
  float sides = kSideBordersAllowance;
  float bottom = 0.0f;
};

struct OtherWindows {
  std::vector<Rect> open_before;
  std::vector<Vec2f> opening_now;
  // Those of an open window; none before the window system framed one.
  std::optional<Decorations> framed;
};

std::optional<Decorations> decorations_of(const ViewportInfo& info) {
  if (!info.outer_rect || !info.inner_rect) return std::nullopt;
  const Rect& outer = *info.outer_rect;
  const Rect& inner = *info.inner_rect;
  Decorations d;
  d.title_bar = inner.min.y - outer.min.y;
  d.sides = outer.width() - inner.width();
  d.bottom = outer.max.y - inner.max.y;
  // Not framed yet (or a window system that puts no title bar): the allowances.
  if (!(d.title_bar > 0.0f && d.title_bar < 100.0f && d.sides >= 0.0f && d.sides < 100.0f &&
        d.bottom >= 0.0f && d.bottom < 100.0f)) {
    return std::nullopt;
  }
  return d;
}

OtherWindows other_windows(App& app, GuiContext& gui, WindowId id) {
  OtherWindows out;
  for (const FloatingWindow& w : window_table()) {
    if (w.id == id) continue;
    const WindowFields f = window_fields(app, w.id);
    const WindowState& state = window_state(app, w.id);
    const std::optional<Vec2f>& placed = state.placed_at;
    const bool open = f.open ? *f.open : placed.has_value();
    if (!*f.show) continue;
    if (!open || state.opened_this_frame) {
      // Opening now, or later in this frame: where it asks to be.
      if (placed) {
        out.opening_now.push_back(*placed);
      } else if (f.x && f.y) {
        out.opening_now.push_back(Vec2f{*f.x, *f.y});
      }
      continue;
    }
    const ViewportInfo* info = gui.viewport_info_of(w.key);
    if (info && !out.framed) out.framed = decorations_of(*info);
    if (info && info->outer_rect) {
      out.open_before.push_back(*info->outer_rect);
    } else if (placed && w.fixed_size) {
      out.open_before.push_back(Rect{*placed,
                                     {placed->x + w.fixed_size->x + kSideBordersAllowance,
                                      placed->y + w.fixed_size->y + kTitleBarAllowance}});
    } else if (f.x && f.y && f.width && f.height) {
      const float width = std::max(*f.width, w.min_size.x) + kSideBordersAllowance;
      const float height = std::max(*f.height, w.min_size.y) + kTitleBarAllowance;
      out.open_before.push_back(Rect{{*f.x, *f.y}, {*f.x + width, *f.y + height}});
    }
  }
  return out;
}

// When the window system does not say: a screen of the commonest size that
// holds the wanted place.
Rect assumed_screen(Vec2f wanted, Vec2f size) {
  return Rect{{std::min(0.0f, wanted.x), std::min(kMainBarHeight, wanted.y)},
              {std::max(1920.0f, wanted.x + size.x), std::max(1080.0f, wanted.y + size.y)}};
}

// Where a window opens (outer position). Not on the corner of a window
// opening with it (the saved layout at start-up): its title bar would be
// hidden. Opened on top of windows already open: raised above them, its
// title bar clear of them, whichever of them the window system keeps above it.
Vec2f place_opening_window(App& app, GuiContext& gui, const FloatingWindow& rule, Vec2f wanted,
                           Vec2f inner_size) {
  window_state(app, rule.id).opened_this_frame = true;
  const OtherWindows others = other_windows(app, gui, rule.id);
  const Vec2f at = cascade_position(wanted, others.opening_now);
  if (others.open_before.empty()) return at;
  const Decorations d = others.framed.value_or(Decorations{});
  const Vec2f size{inner_size.x + d.sides, inner_size.y + d.title_bar + d.bottom};
  gui.send_viewport_command_to(rule.key, ViewportCommand::focus());
  return opening_position(at, size, gui.usable_screen().value_or(assumed_screen(at, size)),
                          others.open_before, d.title_bar);
}

void show_floating(App& app, GuiContext& gui, WindowId id, bool root_closing) {
  const FloatingWindow& rule = floating_window(id);
  const WindowFields f = window_fields(app, id);
  ViewportOptions options;
  options.title = window_title(app, id);
  if (rule.fixed_size) {
    options.inner_size = *rule.fixed_size;
    // No saved place: placed once each time it is shown.
    std::optional<Vec2f>& placed = window_state(app, id).placed_at;
    if (!placed) {
      placed = place_opening_window(app, gui, rule, kUnsavedWindowPlace, *rule.fixed_size);
      options.position = placed;
    }
  } else {
    options.min_inner_size = rule.min_size;
    // Saved geometry only on the opening frame; afterwards the user and the
    // window rules own it.
    if (f.open && !*f.open) {
      const Vec2f inner{f.width ? std::max(*f.width, rule.min_size.x) : rule.min_size.x,
                        f.height ? std::max(*f.height, rule.min_size.y) : rule.min_size.y};
      if (f.x && f.y) {
        // The saved position follows.
        const Vec2f at = place_opening_window(app, gui, rule, Vec2f{*f.x, *f.y}, inner);
        *f.x = at.x;
        *f.y = at.y;
        options.position = at;
      }
      if (f.width && f.height) options.inner_size = Vec2f{*f.width, *f.height};
    }
  }
  const FrameParts& parts = frame_parts_of(app);
  gui.show_viewport(rule.key, options, [&](GuiContext& g) {
    if (rule.kind == WindowKind::Menu) {
      menu_window_viewport(app, g, root_closing, parts.main_menu);
      return;
    }
    if (const WindowBody& body = parts.windows[static_cast<std::size_t>(id)]) {
      body(g, app, root_closing);
    } else {
      placeholder_window(g, app, rule, root_closing);
    }
  });
}

void begin_panel(const char* name, ImVec2 pos, ImVec2 size, ImU32 fill, float inset) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(inset, inset));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace

namespace {

class HostWindowCommands final : public WindowCommands {
 public:
  explicit HostWindowCommands(GuiContext& gui) : gui_(gui) {}
  void request_redraw(std::string_view, Duration delay) override {
    if (delay <= Duration::zero()) {
      gui_.request_redraw();
    } else {
      gui_.request_redraw_after(delay);
    }
  }
  void set_outer_position(std::string_view id, float x, float y) override {
    gui_.send_viewport_command_to(id, ViewportCommand::outer_position(x, y));
  }
  void set_inner_size(std::string_view id, float width, float height) override {
    gui_.send_viewport_command_to(id, ViewportCommand::inner_size(width, height));
  }

 private:
  GuiContext& gui_;
};

}  // namespace

std::shared_ptr<WindowCommands> host_window_commands(GuiContext& gui) {
  return std::make_shared<HostWindowCommands>(gui);
}

FrameParts& frame_parts_of(App& app) {
  if (!app.frame_parts) app.frame_parts = std::make_shared<FrameParts>();
  return *app.frame_parts;
}

void App::update(GuiContext& gui) {
  const ViewportInfo& root = gui.viewport_info();
  if (root.minimised.value_or(false)) {
    gui.send_viewport_command(ViewportCommand::minimised(false));
    gui.send_viewport_command(ViewportCommand::focus());
  }
  gui.send_viewport_command(ViewportCommand::title(
      fmt::format("{} - v{}", tr(language_config, "window_title"), app_version())));
  run_frame(gui);
}

void App::run_frame(GuiContext& gui) {
  const FrameParts& parts = frame_parts_of(*this);

  // 1. The main window is always paced, whatever the performance profile.
  pace_viewport_frame(gui, false);

  // 2. Knob.
  drain_rc28(*this);

  // 3. Focus and the close request of the main window.
  const ViewportInfo root = gui.viewport_info();
  const bool root_closing = root.close_requested;
  focused_window.reset();
  if (root.focused) focused_window = std::string(kRootWindowId);

  // 4-6. Frequency throttle, reconnection timer, radio events.
  tick_frequency_throttle();
  tick_reconnect();
  if (event_receiver) pump_radio_events();
  // The EiBi download reports here whatever window is shown.
  if (poll_eibi_import()) windows->request_redraw(window_key(WindowId::Bands), Duration::zero());
  // New names may hold characters the fonts lack: the host adds their glyphs
  // before the next frame.
  if (names_changed) {
    // Not worth a wait for another program's lock: the names are read again
    // at a later frame instead.
    LockWaitBudget no_wait(std::chrono::milliseconds(0));
    std::vector<char32_t> code_points = name_code_points(database_path().string());
    names_changed = no_wait.gave_up();
    if (!names_changed) gui.request_glyphs(std::move(code_points));
  }

  // 7. Keyer and audio bridges.
  if (parts.keyer_step) parts.keyer_step(*this, gui);
  if (parts.audio_supervision) parts.audio_supervision(*this);

  // 8. Theme of every window of this frame.
  apply_theme(settings.selected_theme);

  // 9. Status row.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float status_height = kStatusRowHeight + 2 * kStatusInset;
  begin_panel("##status_panel", ImVec2(0, 0), ImVec2(display.x, status_height),
              kStatusPanelFill.to_u32(), kStatusInset);
  if (parts.status_bar) parts.status_bar(gui, *this);
  ImGui::End();

  // 10. Floating windows, in their fixed order.
  if (!settings.show_menu_window) {
    WindowState& menu = window_state(*this, WindowId::Menu);
    menu.open = false;
    menu.frames_since_open = 0;
  }
  for (WindowState& state : window_states) state.opened_this_frame = false;
  for (WindowId id : windows_in_draw_order()) {
    if (*window_fields(*this, id).show) {
      show_floating(*this, gui, id, root_closing);
    } else {
      window_state(*this, id).placed_at.reset();  // placed anew when shown again
    }
  }

  // 11. Main panel with the banner.
  begin_panel("##root_panel", ImVec2(0, status_height),
              ImVec2(display.x, std::max(0.0f, display.y - status_height)), kRootPanelFill, 0.0f);
  if (parts.root_banner) parts.root_banner();
  ImGui::End();

  // 12. Space-bar PTT on the main bar, unless a widget holds the keyboard.
  const bool widget_has_keyboard = ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive();
  if (radio_synced && !widget_has_keyboard && (root.pointer.has_value() || root.focused)) {
    if (space_bar_ptt(*this, root.input)) gui.request_redraw();
  }

  // 13. Raise every shown floating window when the main bar gets the focus.
  if (!focused_window) {
    previous_focused_window.reset();
  } else if (focused_window != previous_focused_window) {
    if (*focused_window == kRootWindowId) {
      for (WindowId id : windows_in_raise_order()) {
        if (*window_fields(*this, id).show) {
          gui.send_viewport_command_to(window_key(id), ViewportCommand::focus());
        }
      }
      gui.send_viewport_command(ViewportCommand::focus());
    }
    previous_focused_window = focused_window;
  }

  // 14. Closing: everything saved before the link goes down. The program's own
  // import would hold memories.db's write lock past the save's short wait:
  // it is stopped (rolled back) and joined first.
  if (root_closing) {
    stop_own_store_work();
    save_settings(*this);
    disconnect();
  }
}

}  // namespace corvane
