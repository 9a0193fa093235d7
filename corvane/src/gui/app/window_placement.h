// Where the floating windows open so that each shows its title bar: a window
// that would open on the corner of another shown window is moved down and to
// the right, and the layout reset lines up the windows it leaves shown under
// the main bar instead of stacking them. The window host then keeps every
// placed window inside the screen and below the main bar.
#pragma once

#include <array>
#include <vector>

#include "gui/app/window_table.h"
#include "gui/view_layout/gui.h"

namespace corvane {

// Inner height of the main bar, always on top at the top of the screen.
inline constexpr float kMainBarHeight = 45.0f;
// Offset between two windows that would open on the same corner: about a title
// bar's height, so the one behind shows its title.
inline constexpr float kCascadeStep = 30.0f;

// Outer position of a window opening at `wanted`, moved by kCascadeStep down
// and right while another window's corner (in `others`) lies within
// kCascadeStep of its own in both directions.
Vec2f cascade_position(Vec2f wanted, const std::vector<Vec2f>& others);

// Outer positions given by the layout reset, by window: the windows it leaves
// shown side by side from x 45 under the main bar, the others cascaded from
// the same point in the table's order.
std::array<Vec2f, kWindowCount> reset_positions();

}  // namespace corvane
