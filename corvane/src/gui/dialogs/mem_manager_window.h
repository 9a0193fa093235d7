// The SQL memory manager window: the form that adds or changes a memory, and
// the stored memories in one collapsible section per category, each row with a
// delete and an edit button; a click on a row recalls the memory.
#pragma once

#include "gui/view_layout/gui.h"

namespace corvane {

class App;

// The body, drawn inside the window's panel.
void memory_manager_view(GuiContext& gui, App& app);

// The window's per-frame callback: the dialog-window rules around the body,
// then its own close.
void mem_manager_viewport(GuiContext& gui, App& app, bool root_closing);

}  // namespace corvane
