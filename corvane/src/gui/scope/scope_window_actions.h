// What the controls of the spectrum and waterfall window do to the application
// object, and the upload of the waterfall image. The window draws and calls
// these; they are tested without drawing.
//
// The stream switch and the span box need the link up only (not synced): they
// change the scope record at once, stamp the local action and send their
// command while the link is up and a command sender exists.
#pragma once

#include <cstdint>

#include "gui/view_layout/gui.h"

namespace corvane {

class App;
struct ScopeState;

// Stream switch: inverts `stream_enabled`; SetScopeEnabled while the link is up.
void toggle_scope_stream(App& app);

// Span box: a span other than the current one becomes `span`, is stamped and
// sent as SetScopeSpan while the link is up. Returns whether it changed.
bool select_scope_span(App& app, std::uint32_t span_hz);

// Palette box: any entry, the current one too, recolours the whole waterfall.
void select_waterfall_palette(App& app, std::uint8_t palette);

// A primary click at fraction `fraction` of a plot's width tunes to the
// frequency under it, on the span's grid (App::set_frequency clamps).
void scope_click_tune(App& app, float fraction);

// Wheel over a plot: one tuning step up (positive amount) or down per frame,
// whatever the amount. Returns false when the amount is 0.
bool scope_wheel_tune(App& app, float wheel_y);

// Arrow-key tuning of the window while the radio is synced, the window has the
// keyboard focus and none of its widgets holds the keyboard: the step ladder
// and tuning of the VFO window's arrows. Returns whether an arrow acted (the
// caller asks for a redraw).
bool scope_arrow_keys(App& app, const ViewportInfo& info, bool keyboard_taken);

// Whether the window is drawn without the 16 ms pacing: the Dynamic profile,
// the wheel turning with the pointer over the window, or a key held down.
bool scope_window_unthrottled(const App& app, const ViewportInfo& info);

// Uploads `pixels` into the waterfall texture when `dirty` is set (creating it
// on the first upload, in the viewport being drawn) and clears `dirty`. An
// image whose size does not match its pixels, or an upload the GUI refuses,
// leaves `dirty` set for the next frame. Returns whether it uploaded.
bool upload_waterfall(GuiContext& gui, ScopeState& scope);

}  // namespace corvane
