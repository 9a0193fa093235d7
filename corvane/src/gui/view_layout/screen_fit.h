// Where a floating window goes so that it can be used: inside the screen's
// usable area and below the main bar, which stays on top of every window and
// would hide a title bar under it. A window larger than that area is made
// smaller (its content scrolls inside) and its minimum size is lowered to fit.
#pragma once

#include <optional>

#include "gui/view_layout/gui.h"

namespace corvane {

// Sizes of the window system's decorations around a window's inner area.
struct Borders {
  float top = 0.0f;
  float left = 0.0f;
  float bottom = 0.0f;
  float right = 0.0f;
  friend bool operator==(const Borders&, const Borders&) = default;
};

// An outer position and an inner size, as the viewport commands take them.
struct WindowPlace {
  Vec2f position;
  Vec2f inner_size;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The decorations to fit a window with. The window system reports none for a
// window it has not framed yet, as when the window is shown again: it then
// gets those it last had, else those of another window of the program (the
// window system frames them alike). Without a window system that frames
// windows, all are none.
Borders decorations_for_fit(const Borders& reported, const std::optional<Borders>& last_own,
                            const std::optional<Borders>& last_other);

// `asked` moved and, if need be, shrunk into `screen` with its top edge at
// `top` or below.
WindowPlace fit_to_screen(const WindowPlace& asked, const Borders& borders, const Rect& screen,
                          float top);

// The largest minimum inner size the same area lets a window keep.
Vec2f fit_minimum_size(Vec2f minimum, const Borders& borders, const Rect& screen, float top);

}  // namespace corvane
