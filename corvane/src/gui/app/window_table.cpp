/*
 * Holds one constant row per floating window and answers the lookups the rest of the program makes
 * on it: by id, by viewport key, and as three ready-sorted lists of ids. A row contains no live
 * state. It carries a function that, given the App, returns pointers to that window's own settings
 * fields, and window_fields adds the open flag from the App's array of window states. Rows and
 * states are both indexed by the numeric value of WindowId, so row order is checked at compile
 * time. The sorted lists are built once from the constant rows and then shared.
 */
#include "gui/app/window_table.h"

#include <fmt/format.h>

#include <algorithm>

#include "gui/app/app.h"
#include "gui/app/app_version.h"

namespace corvane {
namespace {

// Show flag and geometry fields named after a window's stored keys.
#define CORVANE_WINDOW_FIELDS(show, stem)                                     \
  [](App& a) {                                                                \
    return WindowFields{&a.settings.show,         nullptr,                    \
                        &a.settings.stem##_x,     &a.settings.stem##_y,       \
                        &a.settings.stem##_width, &a.settings.stem##_height}; \
  }

// The minimum size in a window's settings row (the floor of its stored size).
constexpr Vec2f stored_minimum(std::string_view prefix) {
  // Evaluated while compiling, because the constexpr table below calls it, so saved_geometry has
  // to stay usable in constant expressions. The argument is the settings row's short prefix
  // ("mid"), not the viewport key ("mid_window").
  const SavedGeometry& g = saved_geometry(prefix);
  return {g.min_width, g.min_height};
}

// The operating windows, the keyer and the menu have one minimum: their
// settings row's, which their viewport, its clamps and the layout reset share.
// The four dialogs have two on purpose. Their settings row's minimum is the
// size they first open at, below which a stored size is raised at start; their
// viewport's minimum is the least their content needs while open:
// - memories: 749 x 486 for the viewport and at the main window's close, but
//   a tracked size is kept from 650 x 500, its stored floor;
// - communication settings: 533 x 742 everywhere, the layout reset included
//   (its stored floor, 380 x 480, never binds while it is open);
// - wiki and CSV: the viewport may shrink to 400 x 300 and 380 x 320, while
//   the layout reset and the stored floor are their first-open size.
constexpr Vec2f kMemViewportMinimum{749, 486};
// The Config row uses this for its minimum, both clamps and its reset size. Raised component by
// component, a tracked 500 x 800 becomes 533 x 800.
constexpr Vec2f kConfigViewportMinimum{533, 742};
constexpr Vec2f kWikiViewportMinimum{400, 300};
constexpr Vec2f kCsvViewportMinimum{380, 320};

// Designated initialisers must follow the declaration order of FloatingWindow, and a member left
// out keeps its default there: Keyer has zero clamps, Menu has section 0 and so no check box,
// Gains has no raise order. The `fields` lambdas capture nothing, which lets them convert to plain
// function pointers. Draw, raise and menu orders are each distinct today, but no compile-time
// check enforces that. Key, field stem and settings prefix are spelled separately and may differ:
// MemManager uses "mem_manager_window", mem_window and "mem".
constexpr std::array<FloatingWindow, kWindowCount> kWindows = {{
    {.id = WindowId::Vfo,
     .key = "vfo_window",
     .kind = WindowKind::Operating,
     .fields = CORVANE_WINDOW_FIELDS(show_vfo_window, vfo_window),
     .title_pattern = "🎛 Double VFO & Modes",
     .min_size = stored_minimum("vfo"),
     .track_clamp = stored_minimum("vfo"),
     .close_clamp = stored_minimum("vfo"),
     .reset_size = stored_minimum("vfo"),
     .reset_moves_viewport = true,
     .draw_order = 7,
     .raise_order = 0,
     .menu_section = 2,
     .menu_order = 5,
     .menu_pattern = "🎛 {}",
     .menu_key = "chk_vfo",
     .log_name = "VFO",
     .resize_name = "VFO",
     .restore_line = "Viewport VFO maximisé/restauré : restitution des coordonnées de sécurité.",
     .reports_focus = true},
    {.id = WindowId::Reception,
     .key = "mid_window",
     .kind = WindowKind::Operating,
     .fields = CORVANE_WINDOW_FIELDS(show_mid_window, mid_window),
     .title_pattern = "📊 Réception & Métrologie",
     .min_size = stored_minimum("mid"),
     .track_clamp = stored_minimum("mid"),
     .close_clamp = stored_minimum("mid"),
     .reset_size = stored_minimum("mid"),
     .reset_moves_viewport = true,
     .draw_order = 8,
     .raise_order = 1,
     .menu_section = 2,
     .menu_order = 6,
     .menu_pattern = "📊 {}",
     .menu_key = "chk_rx_view",
     .log_name = "Métrologie",
     .resize_name = "Métrologie",
     .reports_focus = true},
    {.id = WindowId::Bands,
     .key = "right_window",
     .kind = WindowKind::Operating,
     .fields = CORVANE_WINDOW_FIELDS(show_right_window, right_window),
     .title_pattern = "📋 Bandes, Mémoires & Base EiBi",
     .min_size = stored_minimum("right"),
     .track_clamp = stored_minimum("right"),
     .close_clamp = stored_minimum("right"),
     .reset_size = stored_minimum("right"),
     .reset_moves_viewport = true,
     .draw_order = 9,
     .raise_order = 2,
     .menu_section = 2,
     .menu_order = 7,
     .menu_pattern = "📋 {}",
     .menu_key = "chk_memories_list",
     .log_name = "Bandes/Mémoires",
     .resize_name = "Bandes/Mémoires",
     .reports_focus = true},
    {.id = WindowId::Scope,
     .key = "scope_window",
     .kind = WindowKind::Operating,
     .fields =
         [](App& a) {
           // Written out by hand because this show flag lives in `a.scope`, while the macro takes
           // every field from `a.settings`. The geometry still comes from the settings, and the
           // null second member is the open flag, filled in later by window_fields.
           return WindowFields{&a.scope.show_window,           nullptr,
                               &a.settings.scope_window_x,     &a.settings.scope_window_y,
                               &a.settings.scope_window_width, &a.settings.scope_window_height};
         },
     .title_pattern = "📈 Analyseur de Spectre & Waterfall",
     .min_size = stored_minimum("scope"),
     .track_clamp = stored_minimum("scope"),
     .close_clamp = stored_minimum("scope"),
     .reset_size = stored_minimum("scope"),
     .reset_moves_viewport = true,
     .draw_order = 10,
     .raise_order = 3,
     .menu_section = 2,
     .menu_order = 8,
     .menu_pattern = "📈 {}",
     .menu_key = "chk_waterfall",
     .log_name = "Spectre/Waterfall",
     .resize_name = "Spectre/Waterfall",
     .reports_focus = true},
    {.id = WindowId::Keyer,
     .key = "keyer_window",
     .kind = WindowKind::Keyer,
     .fields = CORVANE_WINDOW_FIELDS(show_keyer_window, keyer_window),
     .title_key = "title_keyer_beacon",
     .title_pattern = "{}",
     .min_size = stored_minimum("keyer"),
     .reset_size = stored_minimum("keyer"),
     .draw_order = 5,
     .raise_order = 6,
     .menu_section = 2,
     .menu_order = 9,
     .menu_pattern = "🎙 {}",
     .menu_key = "chk_keyer",
     .log_name = "Keyer",
     .resize_name = "Keyer",
     .reports_focus = true},
    {.id = WindowId::Clock,
     .key = "clock_window",
     .kind = WindowKind::Operating,
     .fields = CORVANE_WINDOW_FIELDS(show_clock_window, clock_window),
     .title_pattern = "⏰ Horloge Station",
     .min_size = stored_minimum("clock"),
     .track_clamp = stored_minimum("clock"),
     .close_clamp = stored_minimum("clock"),
     .reset_size = stored_minimum("clock"),
     .reset_moves_viewport = true,
     .draw_order = 11,
     .raise_order = 4,
     .menu_section = 2,
     .menu_order = 10,
     .menu_pattern = "⏰ {}",
     .menu_key = "chk_clock",
     .log_name = "Horloge",
     .resize_name = "Horloge",
     .reports_focus = true},
    {.id = WindowId::Menu,
     .key = "menu_window",
     .kind = WindowKind::Menu,
     .fields = CORVANE_WINDOW_FIELDS(show_menu_window, menu_window),
     .title_key = "menu_settings",
     .title_pattern = "📂 {}",
     .min_size = stored_minimum("menu"),
     .track_clamp = stored_minimum("menu"),
     .reset_size = stored_minimum("menu"),
     .shown_after_reset = true,
     .reset_moves_viewport = true,
     .draw_order = 6,
     .raise_order = 5,
     .log_name = "Menu principal",
     .resize_name = "Menu"},
    {.id = WindowId::MemManager,
     .key = "mem_manager_window",
     .kind = WindowKind::Dialog,
     .fields = CORVANE_WINDOW_FIELDS(show_mem_manager, mem_window),
     .title_key = "title_sql_memories_manager",
     .title_pattern = "{}",
     .min_size = kMemViewportMinimum,
     .track_clamp = stored_minimum("mem"),
     .close_clamp = kMemViewportMinimum,
     .reset_size = stored_minimum("mem"),
     .draw_order = 2,
     .raise_order = 7,
     .menu_section = 1,
     .menu_order = 1,
     .menu_pattern = "📕 {}",
     .menu_key = "chk_memories",
     .log_name = "Mémoires SQL",
     .resize_name = "Mémoires SQL"},
    {.id = WindowId::Config,
     .key = "config_window",
     .kind = WindowKind::Dialog,
     .fields = CORVANE_WINDOW_FIELDS(show_config_window, config_window),
     .title_key = "title_communication_settings",
     .title_pattern = "{}",
     .min_size = kConfigViewportMinimum,
     .track_clamp = kConfigViewportMinimum,
     .close_clamp = kConfigViewportMinimum,
     .reset_size = kConfigViewportMinimum,
     .shown_after_reset = true,
     .draw_order = 1,
     .raise_order = 8,
     .menu_section = 1,
     .menu_order = 0,
     .menu_pattern = "⚙ {}",
     .menu_key = "chk_config",
     .log_name = "Config",
     .resize_name = "Config"},
    {.id = WindowId::Wiki,
     .key = "wiki_window",
     .kind = WindowKind::Dialog,
     .fields = CORVANE_WINDOW_FIELDS(show_info_window, wiki_window),
     .title_key = "window_title",
     .title_pattern = "{} v{}",
     .min_size = kWikiViewportMinimum,
     .track_clamp = kWikiViewportMinimum,
     .close_clamp = kWikiViewportMinimum,
     .reset_size = stored_minimum("wiki"),
     .draw_order = 0,
     .raise_order = 9,
     .menu_section = 1,
     .menu_order = 4,
     .menu_pattern = "ℹ {}",
     .menu_key = "chk_info",
     .log_name = "Wiki",
     .resize_name = "Wiki"},
    {.id = WindowId::Csv,
     .key = "csv_window",
     .kind = WindowKind::Dialog,
     .fields = CORVANE_WINDOW_FIELDS(show_csv_manager, csv_window),
     .title_key = "title_csv_importer_exporter",
     .title_pattern = "{}",
     .min_size = kCsvViewportMinimum,
     .track_clamp = kCsvViewportMinimum,
     .close_clamp = kCsvViewportMinimum,
     .reset_size = stored_minimum("csv"),
     .draw_order = 3,
     .raise_order = 10,
     .menu_section = 1,
     .menu_order = 3,
     .menu_pattern = "📥 {}",
     .menu_key = "chk_import_export",
     .log_name = "CSV",
     .resize_name = "CSV"},
    {.id = WindowId::Gains,
     .key = "gains_window",
     .kind = WindowKind::Gains,
     .fields = [](App& a) { return WindowFields{.show = &a.settings.show_gains_window}; },
     .title_key = "title_gains_levels",
     .title_pattern = "{}",
     .fixed_size = Vec2f{320, 540},
     .draw_order = 4,
     .menu_section = 1,
     .menu_order = 2,
     .menu_pattern = "🎚 {}",
     .menu_key = "chk_gains"},
}};

#undef CORVANE_WINDOW_FIELDS

// floating_window(id) indexes the table.
constexpr bool rows_in_id_order() {
  for (std::size_t i = 0; i < kWindowCount; ++i) {
    // Swapping the first two rows, for example, puts Reception (1) at index 0, and 1 != 0 fails
    // the check.
    if (static_cast<std::size_t>(kWindows[i].id) != i) return false;
  }
  return true;
}
// Also catches a count larger than the number of rows: std::array value-initialises the missing
// ones, whose id is then Vfo (0). With a count of 13 and 12 rows, index 12 holds id 0 and the
// build stops.
static_assert(rows_in_id_order());

// Filters the rows with `keep`, sorts what is left by `key`, and returns the ids. The filter runs
// first, so `key` may rely on whatever `keep` has established, as the raise order does when it
// dereferences an optional.
template <class Key, class Keep>
std::vector<WindowId> ordered(Key key, Keep keep) {
  std::vector<const FloatingWindow*> rows;
  for (const FloatingWindow& w : kWindows) {
    if (keep(w)) rows.push_back(&w);
  }
  // Sorts pointers, so the constant rows are neither moved nor copied. Being stable, it leaves
  // rows with equal keys in WindowId order, and the result stays the same from run to run.
  std::stable_sort(rows.begin(), rows.end(), [&](const FloatingWindow* a, const FloatingWindow* b) {
    return key(*a) < key(*b);
  });
  std::vector<WindowId> out;
  for (const FloatingWindow* w : rows) out.push_back(w->id);
  return out;
}

}  // namespace

const std::array<FloatingWindow, kWindowCount>& window_table() { return kWindows; }

// Plain indexing without a range check: `id` must be one of the enumerators. For text that may
// name no window, use the overload taking a key.
const FloatingWindow& floating_window(WindowId id) {
  return kWindows[static_cast<std::size_t>(id)];
}

// Exact, case-sensitive match over the rows. Callers must test the result, since "root" matches no
// row and gives null.
const FloatingWindow* floating_window(std::string_view key) {
  for (const FloatingWindow& w : kWindows) {
    if (w.key == key) return &w;
  }
  return nullptr;
}

std::string_view window_key(WindowId id) { return floating_window(id).key; }

// The pointers lead into `app` itself, so writing through them changes the live settings, and they
// must not outlive it. Geometry pointers are null for Gains and need a test before use.
WindowFields window_fields(App& app, WindowId id) {
  const FloatingWindow& row = floating_window(id);
  WindowFields f = row.fields(app);
  // The gains window has no viewport state worth keeping: no open flag.
  if (row.kind != WindowKind::Gains) f.open = &window_state(app, id).open;
  return f;
}

// Returns the App's own entry, the same one whose `open` window_fields points to and whose `view`
// window_view fills.
WindowState& window_state(App& app, WindowId id) {
  return app.window_states[static_cast<std::size_t>(id)];
}

std::string window_title(const App& app, WindowId id) {
  const FloatingWindow& row = floating_window(id);
  // Returned without formatting, so braces in such a pattern would appear literally. These titles
  // do not change with the language.
  if (row.title_key.empty()) return std::string(row.title_pattern);
  // fmt::runtime is needed because the pattern comes from the table, which also means a malformed
  // one throws here instead of failing to compile. Surplus arguments are ignored: "{}" drops the
  // version, while "{} v{}" with a title T and version V gives "T vV".
  return fmt::format(fmt::runtime(row.title_pattern), tr(app.language_config, row.title_key),
                     app_version());
}

// Sorted on the first call and kept, which is enough because the rows are constant. The result
// runs Wiki, Config, MemManager, Csv, Gains, Keyer, Menu, Vfo, Reception, Bands, Scope, Clock.
const std::vector<WindowId>& windows_in_draw_order() {
  static const std::vector<WindowId> order =
      ordered([](const FloatingWindow& w) { return w.draw_order; },
              [](const FloatingWindow&) { return true; });
  return order;
}

// Gains has no raise order and is filtered out before the key dereferences it. The list runs from
// Vfo (0) to Csv (10).
const std::vector<WindowId>& windows_in_raise_order() {
  static const std::vector<WindowId> order =
      ordered([](const FloatingWindow& w) { return *w.raise_order; },
              [](const FloatingWindow& w) { return w.raise_order.has_value(); });
  return order;
}

// Menu, in section 0, is left out. Only `menu_order` is compared, never the section: the sections
// stay together because section 1 uses 0 to 4 and section 2 uses 5 to 10. A new tools row
// therefore needs a number below those of section 2.
const std::vector<WindowId>& windows_in_menu_order() {
  static const std::vector<WindowId> order =
      ordered([](const FloatingWindow& w) { return w.menu_order; },
              [](const FloatingWindow& w) { return w.menu_section != 0; });
  return order;
}

}  // namespace corvane
