/*
 * Runs once-per-frame rules that copy the geometry the window system reports into the stored
 * window fields, react to minimising, focus and closing, and let the space bar key the
 * transmitter. For the operating windows, the dialogs and the menu, the minimise rule runs first
 * and its result decides whether tracking or capture may touch the stored geometry. The menu adds
 * a frame counter that holds these rules back just after it opens. The keyer has its own path,
 * without the minimise rule or the delay after a local action.
 */
#include "gui/app/window_rules.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "gui/app/app.h"

namespace corvane {
namespace {

constexpr Duration kTrustDelay = std::chrono::seconds(1);
constexpr float kMinTracked = 100.0f;
constexpr float kMoveThreshold = 2.0f;
constexpr float kOffScreen = -10000.0f;

// At least one whole second since the last local control action; an action
// stamped in the future counts as not yet.
bool trusted(const App& app) {
  const Instant now = app.clock().now();
  return app.last_local_action <= now && now - app.last_local_action >= kTrustDelay;
}

// Both sides must reach the minimum: a 300 x 40 rectangle is ignored as a whole.
bool big_enough(const Rect& r) { return r.width() >= kMinTracked && r.height() >= kMinTracked; }

// NaN is tested first because it compares false with everything and would otherwise pass through
// as the result.
float raised(float value, float minimum) {
  if (std::isnan(value)) return minimum;
  return value < minimum ? minimum : value;
}

bool differs(float a, float b) { return std::fabs(a - b) > kMoveThreshold; }

void track_position(const WindowFields& f, const ViewportInfo& info) {
  // The fields are pointers that may be null and the reported rectangle may be absent; either one
  // means there is nothing to track.
  if (!f.x || !f.y || !info.outer_rect) return;
  const Rect& r = *info.outer_rect;
  // Written as a negated "greater than" so that a NaN corner is rejected too.
  if (!(r.min.x > kOffScreen && r.min.y > kOffScreen) || !big_enough(r)) return;
  // The comparison is with the stored corner, not the last frame's, so a slow drag still adds up:
  // from a stored 100, reports of 101 and 102 are ignored and 103 is stored. Either axis passing
  // the threshold updates both.
  if (differs(r.min.x, *f.x) || differs(r.min.y, *f.y)) {
    *f.x = r.min.x;
    *f.y = r.min.y;
  }
}

void track_size(App& app, const FloatingWindow& rule, const WindowFields& f,
                const ViewportInfo& info) {
  if (!f.width || !f.height || !info.inner_rect) return;
  const Rect& r = *info.inner_rect;
  if (!big_enough(r)) return;
  // Clamped before comparing: with a clamp of 400 and a reported 350, 400 is stored once and later
  // frames see no difference, so the resize line is not printed again each frame.
  const float w = raised(r.width(), rule.track_clamp.x);
  const float h = raised(r.height(), rule.track_clamp.y);
  if (differs(w, *f.width) || differs(h, *f.height)) {
    *f.width = w;
    *f.height = h;
    app.services().console->out(resize_line(rule, w, h));
  }
}

}  // namespace

std::string minimised_line(const FloatingWindow& rule) {
  return fmt::format("Viewport {} minimisé : sauvegarde de précaution.", rule.log_name);
}

std::string restored_line(const FloatingWindow& rule) {
  if (!rule.restore_line.empty()) return std::string(rule.restore_line);
  return fmt::format("Viewport {} restauré/maximisé : restitution des coordonnées.", rule.log_name);
}

std::string resize_line(const FloatingWindow& rule, float width, float height) {
  return fmt::format("Resize {} -> L: {:.1f}, H: {:.1f}", rule.resize_name, width, height);
}

// Acts only on a change between the remembered state and the reported one; an unreported state
// counts as not minimised. The remembered state is updated even when guarded, so a change during
// the guard is absorbed and does not fire once the guard ends.
bool window_minimise_rule(App& app, GuiContext& gui, const FloatingWindow& rule, bool guarded) {
  const bool minimised = gui.viewport_info().minimised.value_or(false);
  bool& seen_minimised = window_state(app, rule.id).minimised;
  const bool changed = seen_minimised != minimised;
  seen_minimised = minimised;
  if (!changed || guarded) return minimised;
  if (minimised) {
    app.services().console->out(minimised_line(rule));
    save_settings(app);
  } else {
    app.services().console->out(restored_line(rule));
    // These are the coordinates from before the window was minimised, since tracking skips
    // minimised frames. The callers run this rule ahead of tracking, so this frame's report cannot
    // replace them before they are sent.
    const WindowFields f = window_fields(app, rule.id);
    if (f.x && f.y) gui.send_viewport_command(ViewportCommand::outer_position(*f.x, *f.y));
    if (f.width && f.height) {
      gui.send_viewport_command(ViewportCommand::inner_size(*f.width, *f.height));
    }
  }
  return minimised;
}

void window_focus_rule(App& app, GuiContext& gui, const FloatingWindow& rule) {
  if (rule.reports_focus && gui.viewport_info().focused) {
    app.focused_window = std::string(rule.key);
  }
}

void window_track_rule(App& app, GuiContext& gui, const FloatingWindow& rule, bool minimised,
                       bool guarded) {
  if (minimised || guarded || !trusted(app)) return;
  const WindowFields f = window_fields(app, rule.id);
  const ViewportInfo& info = gui.viewport_info();
  track_position(f, info);
  track_size(app, rule, f, info);
}

// Unlike tracking, this takes the geometry at once: no delay after a local action, no movement
// threshold, no console line, and the closing clamp in place of the tracking one. Corner and size
// are stored independently.
void window_capture_rule(App& app, GuiContext& gui, const FloatingWindow& rule, bool minimised) {
  if (minimised) return;
  const WindowFields f = window_fields(app, rule.id);
  const ViewportInfo& info = gui.viewport_info();
  if (f.x && f.y && info.outer_rect && big_enough(*info.outer_rect)) {
    const Rect& r = *info.outer_rect;
    // The menu keeps any corner it reports; the dialogs never one far off-screen.
    if (rule.kind == WindowKind::Menu || (r.min.x > kOffScreen && r.min.y > kOffScreen)) {
      *f.x = r.min.x;
      *f.y = r.min.y;
    }
  }
  if (f.width && f.height && info.inner_rect && big_enough(*info.inner_rect)) {
    *f.width = raised(info.inner_rect->width(), rule.close_clamp.x);
    *f.height = raised(info.inner_rect->height(), rule.close_clamp.y);
  }
}

bool window_close_rule(App& app, GuiContext& gui, const FloatingWindow& rule) {
  if (!gui.viewport_info().close_requested) return false;
  const WindowFields f = window_fields(app, rule.id);
  if (f.show) *f.show = false;
  if (f.open) *f.open = false;
  return true;
}

// A burst suspends only the tracking; minimising and focus are still followed. The open flag is
// raised on each call, so window_close_rule has to run after this in a frame, or its cleared flag
// would be set again.
bool operating_window_rules(App& app, GuiContext& gui, const FloatingWindow& rule, bool burst) {
  const WindowFields f = window_fields(app, rule.id);
  if (f.open) *f.open = true;
  const bool minimised = window_minimise_rule(app, gui, rule);
  window_focus_rule(app, gui, rule);
  if (!burst) window_track_rule(app, gui, rule, minimised);
  return minimised;
}

bool dialog_window_rules(App& app, GuiContext& gui, const FloatingWindow& rule, bool root_closing) {
  const WindowFields f = window_fields(app, rule.id);
  if (f.open) *f.open = true;
  const bool minimised = window_minimise_rule(app, gui, rule);
  if (root_closing) {
    // The last geometry is taken as it is: tracking would raise it to the
    // tracking clamp again.
    window_capture_rule(app, gui, rule, minimised);
  } else {
    window_track_rule(app, gui, rule, minimised);
  }
  return minimised;
}

namespace {

// Stores what is reported without a minimum size, clamp or off-screen test.
void capture_keyer(App& app, const ViewportInfo& info) {
  if (info.outer_rect) {
    app.settings.keyer_window_x = info.outer_rect->min.x;
    app.settings.keyer_window_y = info.outer_rect->min.y;
  }
  if (info.inner_rect) {
    app.settings.keyer_window_width = info.inner_rect->width();
    app.settings.keyer_window_height = info.inner_rect->height();
  }
}

}  // namespace

// While the window stays open only its size is followed; the corner is stored when the keyer or
// the main window closes.
void keyer_window_rules(App& app, GuiContext& gui, bool root_closing) {
  const FloatingWindow& rule = floating_window(WindowId::Keyer);
  window_state(app, WindowId::Keyer).open = true;
  window_focus_rule(app, gui, rule);
  const ViewportInfo& info = gui.viewport_info();
  // Capturing first makes the stored size equal to the reported one, so the comparison below finds
  // no change and prints no resize line on the way out.
  if (root_closing) capture_keyer(app, info);
  if (info.inner_rect) {
    const float w = info.inner_rect->width();
    const float h = info.inner_rect->height();
    if (differs(w, app.settings.keyer_window_width) ||
        differs(h, app.settings.keyer_window_height)) {
      app.settings.keyer_window_width = w;
      app.settings.keyer_window_height = h;
      app.services().console->out(resize_line(rule, w, h));
    }
  }
}

bool keyer_window_close_rule(App& app, GuiContext& gui) {
  const ViewportInfo& info = gui.viewport_info();
  if (!info.close_requested) return false;
  capture_keyer(app, info);
  app.settings.show_keyer_window = false;
  window_state(app, WindowId::Keyer).open = false;
  return true;
}

void menu_window_viewport(App& app, GuiContext& gui, bool root_closing,
                          const std::function<void(App&, GuiContext&)>& content) {
  const FloatingWindow& rule = floating_window(WindowId::Menu);
  WindowState& state = window_state(app, WindowId::Menu);
  state.open = true;
  // Its first ten frames after an opening report a geometry still settling.
  const bool guarded = state.frames_since_open++ < 10;
  // The counter is compared before it is incremented, so counts 0 to 9 are guarded and the
  // eleventh frame is the first to act. Closing sets it back to 0, which guards the next opening
  // again.
  const bool minimised = window_minimise_rule(app, gui, rule, guarded);
  if (root_closing && !guarded) window_capture_rule(app, gui, rule, minimised);
  window_track_rule(app, gui, rule, minimised, guarded);
  // An empty std::function throws when called, hence the test. The content still runs in the frame
  // that reports the close request.
  if (content) content(app, gui);
  if (gui.viewport_info().close_requested) {
    app.settings.show_menu_window = false;
    state.open = false;
    state.frames_since_open = 0;
  }
}

// With tx_lock set, each press toggles transmission and releases are ignored; without it,
// transmission lasts while the key is held. ptt_on changes even with the link down, when no
// command is sent. Returns whether ptt_on was changed.
bool space_bar_ptt(App& app, const InputLog& input) {
  if (!app.radio_synced) return false;
  // The window system repeats a held key; only the first press counts.
  const bool press = input.pressed(Key::Space, false);
  const bool release = input.released(Key::Space);
  bool changed = false;
  if (app.settings.tx_lock) {
    if (press) {
      app.stamp_local_action();
      app.ptt_on = !app.ptt_on;
      if (app.link_up) app.send_command(cmd::SetPtt{app.ptt_on});
      changed = true;
    }
    return changed;
  }
  if (press && !app.ptt_on) {
    app.stamp_local_action();
    app.ptt_on = true;
    if (app.link_up) app.send_command(cmd::SetPtt{true});
    changed = true;
  }
  // A separate test rather than an else: a press and release within one frame switch on and then
  // off, sending both commands in that order. A release also ends a transmission that was already
  // on before the press.
  if (release && app.ptt_on) {
    app.stamp_local_action();
    app.ptt_on = false;
    if (app.link_up) app.send_command(cmd::SetPtt{false});
    changed = true;
  }
  return changed;
}

}  // namespace corvane
