// The keyer window's content: the 20 memories, the editor of the selected one,
// the output device, the loop button, the phase with its countdown and the
// last message.
#pragma once

#include <string_view>

namespace corvane {

class App;
class GuiContext;

// The keyer window's viewport callback: its rules around the content.
void keyer_window_viewport(GuiContext& gui, App& app, bool root_closing);

// The content, drawn in the current ImGui window.
void keyer_window_frame(App& app);
void keyer_window_body(App& app);

}  // namespace corvane
