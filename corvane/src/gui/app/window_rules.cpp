#include "gui/app/window_rules.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "gui/app/app.h"

namespace corvane {
namespace {

constexpr Duration kTrustDelay = std::chrono::seconds(1);
constexpr float kMinTracked = 100.0f;
constexpr float kMoveThreshold = 2.0f;
constexpr float kOffScreen = -10000.0f;

const std::array<WindowRule, 13> kRules = {{
    {kVfoWindowId,
     WindowKind::Operating,
     "VFO",
     "VFO",
     {460, 548},
     {460, 548},
     {460, 548},
     "Viewport VFO maximisé/restauré : restitution des coordonnées de sécurité.",
     kVfoWindowId},
    {kMidWindowId,
     WindowKind::Operating,
     "Métrologie",
     "Métrologie",
     {280, 545},
     {280, 545},
     {280, 545},
     {},
     kMidWindowId},
    {kRightWindowId,
     WindowKind::Operating,
     "Bandes/Mémoires",
     "Bandes/Mémoires",
     {316, 488},
     {316, 488},
     {316, 488},
     {},
     kRightWindowId},
    {kScopeWindowId,
     WindowKind::Operating,
     "Spectre/Waterfall",
     "Spectre/Waterfall",
     {604, 390},
     {604, 390},
     {604, 390},
     {},
     kScopeWindowId},
    {kClockWindowId,
     WindowKind::Operating,
     "Horloge",
     "Horloge",
     {267, 140},
     {267, 140},
     {267, 140},
     {},
     kClockWindowId},
    {kKeyerWindowId, WindowKind::Keyer, "Keyer", "Keyer", {717, 412}, {}, {}, {}, kKeyerWindowId},
    {kMenuWindowId, WindowKind::Menu, "Menu principal", "Menu", {240, 554}, {240, 554}, {}, {}, {}},
    {kMemManagerWindowId,
     WindowKind::Dialog,
     "Mémoires SQL",
     "Mémoires SQL",
     {749, 486},
     {650, 500},
     {749, 486},
     {},
     {}},
    {kConfigWindowId,
     WindowKind::Dialog,
     "Config",
     "Config",
     {533, 742},
     {533, 742},
     {533, 742},
     {},
     {}},
    {kCsvWindowId, WindowKind::Dialog, "CSV", "CSV", {380, 320}, {380, 320}, {380, 320}, {}, {}},
    {kWikiWindowId, WindowKind::Dialog, "Wiki", "Wiki", {400, 300}, {400, 300}, {400, 300}, {}, {}},
    {kGainsWindowId, WindowKind::Gains, {}, {}, {}, {}, {}, {}, {}},
    {kRootWindowId, WindowKind::Gains, {}, {}, {}, {}, {}, {}, {}},
}};

std::mutex g_minimised_mu;
std::set<std::string, std::less<>> g_minimised;
std::atomic<std::uint32_t> g_menu_frames{0};

// At least one whole second since the last local control action; an action
// stamped in the future counts as not yet.
bool trusted(const App& app) {
  const Instant now = app.clock().now();
  return app.last_local_action <= now && now - app.last_local_action >= kTrustDelay;
}

bool big_enough(const Rect& r) { return r.width() >= kMinTracked && r.height() >= kMinTracked; }

float raised(float value, float minimum) {
  if (std::isnan(value)) return minimum;
  return value < minimum ? minimum : value;
}

bool differs(float a, float b) { return std::fabs(a - b) > kMoveThreshold; }

void track_position(const WindowFields& f, const ViewportInfo& info) {
  if (!f.x || !f.y || !info.outer_rect) return;
  const Rect& r = *info.outer_rect;
  if (!(r.min.x > kOffScreen && r.min.y > kOffScreen) || !big_enough(r)) return;
  if (differs(r.min.x, *f.x) || differs(r.min.y, *f.y)) {
    *f.x = r.min.x;
    *f.y = r.min.y;
  }
}

void track_size(App& app, const WindowRule& rule, const WindowFields& f, const ViewportInfo& info) {
  if (!f.width || !f.height || !info.inner_rect) return;
  const Rect& r = *info.inner_rect;
  if (!big_enough(r)) return;
  const float w = raised(r.width(), rule.track_clamp.x);
  const float h = raised(r.height(), rule.track_clamp.y);
  if (differs(w, *f.width) || differs(h, *f.height)) {
    *f.width = w;
    *f.height = h;
    app.services().console->out(resize_line(rule, w, h));
  }
}

}  // namespace

const WindowRule* window_rule(std::string_view id) {
  for (const WindowRule& r : kRules) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

WindowFields window_fields(App& app, std::string_view id) {
  auto make = [](bool* show, bool* open, float* x, float* y, float* w, float* h) {
    return WindowFields{show, open, x, y, w, h};
  };
  App& a = app;
  if (id == kVfoWindowId) {
    return make(&a.show_vfo_window, &a.vfo_window_open, &a.vfo_window_x, &a.vfo_window_y,
                &a.vfo_window_width, &a.vfo_window_height);
  }
  if (id == kMidWindowId) {
    return make(&a.show_mid_window, &a.mid_window_open, &a.mid_window_x, &a.mid_window_y,
                &a.mid_window_width, &a.mid_window_height);
  }
  if (id == kRightWindowId) {
    return make(&a.show_right_window, &a.right_window_open, &a.right_window_x, &a.right_window_y,
                &a.right_window_width, &a.right_window_height);
  }
  if (id == kScopeWindowId) {
    return make(&a.scope.show_window, &a.scope_window_open, &a.scope_window_x, &a.scope_window_y,
                &a.scope_window_width, &a.scope_window_height);
  }
  if (id == kKeyerWindowId) {
    return make(&a.keyer.window_shown, &a.keyer_window_open, &a.keyer_window_x, &a.keyer_window_y,
                &a.keyer_window_width, &a.keyer_window_height);
  }
  if (id == kClockWindowId) {
    return make(&a.show_clock_window, &a.clock_window_open, &a.clock_window_x, &a.clock_window_y,
                &a.clock_window_width, &a.clock_window_height);
  }
  if (id == kMenuWindowId) {
    return make(&a.show_menu_window, &a.menu_window_open, &a.menu_window_x, &a.menu_window_y,
                &a.menu_window_width, &a.menu_window_height);
  }
  if (id == kMemManagerWindowId) {
    return make(&a.show_mem_manager, &a.mem_window_open, &a.mem_window_x, &a.mem_window_y,
                &a.mem_window_width, &a.mem_window_height);
  }
  if (id == kConfigWindowId) {
    return make(&a.show_config_window, &a.config_window_open, &a.config_window_x,
                &a.config_window_y, &a.config_window_width, &a.config_window_height);
  }
  if (id == kCsvWindowId) {
    return make(&a.show_csv_manager, &a.csv_window_open, &a.csv_window_x, &a.csv_window_y,
                &a.csv_window_width, &a.csv_window_height);
  }
  if (id == kWikiWindowId) {
    return make(&a.show_info_window, &a.wiki_window_open, &a.wiki_window_x, &a.wiki_window_y,
                &a.wiki_window_width, &a.wiki_window_height);
  }
  if (id == kGainsWindowId)
    return make(&a.show_gains_window, nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

std::string minimised_line(const WindowRule& rule) {
  return fmt::format("Viewport {} minimisé : sauvegarde de précaution.", rule.log_name);
}

std::string restored_line(const WindowRule& rule) {
  if (!rule.restore_line.empty()) return std::string(rule.restore_line);
  return fmt::format("Viewport {} restauré/maximisé : restitution des coordonnées.", rule.log_name);
}

std::string resize_line(const WindowRule& rule, float width, float height) {
  return fmt::format("Resize {} -> L: {:.1f}, H: {:.1f}", rule.resize_name, width, height);
}

bool window_minimise_rule(App& app, GuiContext& gui, const WindowRule& rule, bool guarded) {
  const bool minimised = gui.viewport_info().minimised.value_or(false);
  bool changed = false;
  {
    std::lock_guard lock(g_minimised_mu);
    if (minimised) {
      changed = g_minimised.emplace(rule.id).second;
    } else if (auto it = g_minimised.find(rule.id); it != g_minimised.end()) {
      g_minimised.erase(it);
      changed = true;
    }
  }
  if (!changed || guarded) return minimised;
  if (minimised) {
    app.services().console->out(minimised_line(rule));
    save_settings(app);
  } else {
    app.services().console->out(restored_line(rule));
    const WindowFields f = window_fields(app, rule.id);
    if (f.x && f.y) gui.send_viewport_command(ViewportCommand::outer_position(*f.x, *f.y));
    if (f.width && f.height) {
      gui.send_viewport_command(ViewportCommand::inner_size(*f.width, *f.height));
    }
  }
  return minimised;
}

void window_focus_rule(App& app, GuiContext& gui, const WindowRule& rule) {
  if (!rule.focus_value.empty() && gui.viewport_info().focused) {
    app.focused_window = std::string(rule.focus_value);
  }
}

void window_track_rule(App& app, GuiContext& gui, const WindowRule& rule, bool minimised,
                       bool guarded) {
  if (minimised || guarded || !trusted(app)) return;
  const WindowFields f = window_fields(app, rule.id);
  const ViewportInfo& info = gui.viewport_info();
  track_position(f, info);
  track_size(app, rule, f, info);
}

void window_capture_rule(App& app, GuiContext& gui, const WindowRule& rule, bool minimised) {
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

bool window_close_rule(App& app, GuiContext& gui, const WindowRule& rule) {
  if (!gui.viewport_info().close_requested) return false;
  const WindowFields f = window_fields(app, rule.id);
  if (f.show) *f.show = false;
  if (f.open) *f.open = false;
  return true;
}

bool operating_window_rules(App& app, GuiContext& gui, const WindowRule& rule, bool burst) {
  const WindowFields f = window_fields(app, rule.id);
  if (f.open) *f.open = true;
  const bool minimised = window_minimise_rule(app, gui, rule);
  window_focus_rule(app, gui, rule);
  if (!burst) window_track_rule(app, gui, rule, minimised);
  return minimised;
}

bool dialog_window_rules(App& app, GuiContext& gui, const WindowRule& rule, bool root_closing) {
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

void capture_keyer(App& app, const ViewportInfo& info) {
  if (info.outer_rect) {
    app.keyer_window_x = info.outer_rect->min.x;
    app.keyer_window_y = info.outer_rect->min.y;
  }
  if (info.inner_rect) {
    app.keyer_window_width = info.inner_rect->width();
    app.keyer_window_height = info.inner_rect->height();
  }
}

}  // namespace

void keyer_window_rules(App& app, GuiContext& gui, bool root_closing) {
  const WindowRule& rule = *window_rule(kKeyerWindowId);
  app.keyer_window_open = true;
  window_focus_rule(app, gui, rule);
  const ViewportInfo& info = gui.viewport_info();
  if (root_closing) capture_keyer(app, info);
  if (info.inner_rect) {
    const float w = info.inner_rect->width();
    const float h = info.inner_rect->height();
    if (differs(w, app.keyer_window_width) || differs(h, app.keyer_window_height)) {
      app.keyer_window_width = w;
      app.keyer_window_height = h;
      app.services().console->out(resize_line(rule, w, h));
    }
  }
}

bool keyer_window_close_rule(App& app, GuiContext& gui) {
  const ViewportInfo& info = gui.viewport_info();
  if (!info.close_requested) return false;
  capture_keyer(app, info);
  app.keyer.window_shown = false;
  app.show_keyer_window = false;
  app.keyer_window_open = false;
  return true;
}

void menu_window_viewport(App& app, GuiContext& gui, bool root_closing,
                          const std::function<void(App&, GuiContext&)>& content) {
  const WindowRule& rule = *window_rule(kMenuWindowId);
  app.menu_window_open = true;
  // Its first ten frames after an opening report a geometry still settling.
  const bool guarded = g_menu_frames.fetch_add(1) < 10;
  const bool minimised = window_minimise_rule(app, gui, rule, guarded);
  if (root_closing && !guarded) window_capture_rule(app, gui, rule, minimised);
  window_track_rule(app, gui, rule, minimised, guarded);
  if (content) content(app, gui);
  if (gui.viewport_info().close_requested) {
    app.show_menu_window = false;
    app.menu_window_open = false;
    g_menu_frames.store(0);
  }
}

std::uint32_t menu_frame_counter() { return g_menu_frames.load(); }

void reset_menu_frame_counter() { g_menu_frames.store(0); }

bool window_is_minimised(std::string_view id) {
  std::lock_guard lock(g_minimised_mu);
  return g_minimised.find(id) != g_minimised.end();
}

void reset_window_rule_state() {
  {
    std::lock_guard lock(g_minimised_mu);
    g_minimised.clear();
  }
  g_menu_frames.store(0);
}

bool space_bar_ptt(App& app, const InputLog& input) {
  if (!app.radio_synced) return false;
  // The window system repeats a held key; only the first press counts.
  const bool press = input.pressed(Key::Space, false);
  const bool release = input.released(Key::Space);
  bool changed = false;
  if (app.tx_lock) {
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
  if (release && app.ptt_on) {
    app.stamp_local_action();
    app.ptt_on = false;
    if (app.link_up) app.send_command(cmd::SetPtt{false});
    changed = true;
  }
  return changed;
}

}  // namespace corvane
