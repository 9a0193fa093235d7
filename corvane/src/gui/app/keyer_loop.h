// The keyer loop's per-frame step without the GUI context, and the helpers it
// shares with the keyer window.
#pragma once

#include <filesystem>
#include <string>

#include "support/clock.h"
#include "support/result.h"

namespace corvane {

class App;

// Redraw period while the loop runs.
inline constexpr Duration kKeyerRedraw = milliseconds(50);

// One step of the loop (what App::tick_keyer does besides its redraw request).
void keyer_step(App& app);

// A slot's seconds as a phase length. Values the editor cannot produce (not a
// number, negative, infinite) count as its lower bound, 1 s; lengths beyond a
// day are held at a day.
Duration phase_length_of(float seconds);

// Seconds of a time span as f32 (whole seconds plus nanoseconds / 10^9).
float seconds_of(Duration d);

// The file a stored keyer path names. Paths are stored as "samples\\name.mp3";
// where the backslash is not a separator and the text names no file as it
// stands, its backslashes are read as separators.
std::filesystem::path keyer_file_path(const std::string& stored);

// Opens the file for reading and closes it; the error is the system's text.
Status check_readable(const std::filesystem::path& path);

}  // namespace corvane
