// The window as the program wires it, with the audio catalogue of the keyer
// module (kept apart so programs without that module link the rest).
#include "gui/app/app.h"
#include "gui/dialogs/config_window.h"

namespace corvane {

void config_viewport(GuiContext& gui, App& app, bool root_closing) {
  static const CommSettingsHooks hooks{[](App& a) { a.refresh_audio_devices(); }};
  config_viewport(gui, app, root_closing, hooks);
}

}  // namespace corvane
