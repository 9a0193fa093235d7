// Wires the windows of the program into the frame.
#include <type_traits>
#include <utility>

#include "gui/app/app.h"
#include "gui/dialogs/config_window.h"
#include "gui/dialogs/csv_window.h"
#include "gui/dialogs/gains_window.h"
#include "gui/dialogs/mem_manager_window.h"
#include "gui/dialogs/menu_window.h"
#include "gui/dialogs/wiki_window.h"
#include "gui/frame/frame_loop.h"
#include "gui/keyer/keyer_window.h"
#include "gui/scope/scope_window.h"
#include "gui/view/bands_window.h"
#include "gui/view/clock_window.h"
#include "gui/view/reception_window.h"
#include "gui/view/status_bar.h"
#include "gui/view/vfo_window.h"

namespace corvane {
namespace {

// Adapts a window function to the frame's callback, whatever order of
// arguments it takes and whether it wants the closing flag.
template <class F>
WindowBody body_of(F f) {
  return [f](GuiContext& g, App& a, bool closing) {
    // The first form that fits wins and the other branches are not instantiated, so their argument
    // orders cause no errors. A function pointer has a fixed argument count:
    // `&keyer_window_viewport`, which takes (GuiContext&, App&, bool), can match only this first
    // branch.
    if constexpr (std::is_invocable_v<F, GuiContext&, App&, bool>) {
      f(g, a, closing);
    } else if constexpr (std::is_invocable_v<F, GuiContext&, App&>) {
      f(g, a);
    } else if constexpr (std::is_invocable_v<F, App&, GuiContext&, bool>) {
      f(a, g, closing);
    } else if constexpr (std::is_invocable_v<F, App&, GuiContext&>) {
      f(a, g);
    } else if constexpr (std::is_invocable_v<F, App&, bool>) {
      f(a, closing);
    } else {
      // Whatever fits none of the forms above must take App& alone, or the build stops here.
      f(a);
    }
  };
}

}  // namespace

FrameParts program_frame_parts() {
  FrameParts parts;
  // The reference return type matters: with a deduced type the lambda would return a copy of the
  // slot, and the assignments below would compile but be lost.
  auto body = [&](WindowId id) -> WindowBody& {
    return parts.windows[static_cast<std::size_t>(id)];
  };
  parts.status_bar = [](GuiContext& g, App& a) { status_bar(g, a); };
  parts.root_banner = [] { root_banner(); };
  body(WindowId::Vfo) = body_of(&vfo_window_viewport);
  body(WindowId::Reception) = body_of(&reception_window_viewport);
  body(WindowId::Clock) = body_of(&clock_window_viewport);
  // Kept outside `windows` because show_floating draws windows of kind Menu from `main_menu`,
  // before it looks up a body.
  parts.main_menu = [](App& a, GuiContext& g) { main_menu_view(a, g); };
  body(WindowId::Wiki) = body_of(&wiki_viewport);
  body(WindowId::Gains) = body_of(&gains_viewport);
  body(WindowId::MemManager) = body_of(&mem_manager_viewport);
  body(WindowId::Csv) = body_of(&csv_viewport);
  body(WindowId::Scope) = body_of(&scope_window_viewport);
  body(WindowId::Bands) = body_of(&bands_window_viewport);
  body(WindowId::Config) = [](GuiContext& g, App& a, bool closing) {
    config_viewport(g, a, closing);
  };
  body(WindowId::Keyer) = body_of(&keyer_window_viewport);
  // run_frame calls this before it draws the windows, and whether or not the keyer window is
  // shown, so the keyer's step does not depend on that window.
  parts.keyer_step = [](App& a, GuiContext& g) { a.tick_keyer(g); };
  parts.audio_supervision = [](App& a) { a.supervise_audio_bridges(); };
  return parts;
}

}  // namespace corvane
