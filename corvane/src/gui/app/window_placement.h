// Where the floating windows open so that each shows its title bar. Windows
// opening together (the saved layout at start-up) keep their saved places but
// for one that would open on the corner of another, which moves down and to
// the right. A window opened later is raised on top of those already open:
// it hides none of their title bars wherever the screen has room for that,
// as near its place as the room allows, with its own title bar clear of them.
// The layout reset lines up the windows it leaves shown under the main bar
// instead of stacking them. The window host then keeps every placed window
// inside the screen and below the main bar.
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

// Height of the title bar the window system puts above a window's inner
// area, as far as placement needs it while no open window shows its own.
inline constexpr float kTitleBarAllowance = 30.0f;
// Width of the borders it puts on both sides of it, as far as placement needs
// it then: a window set beside another leaves that one's title bar whole.
inline constexpr float kSideBordersAllowance = 8.0f;

// Outer position (top-left corner) of a window of outer size `size` that opens
// at `wanted`, raised on top of `open` (the outer rectangles of the windows
// open before it), all with title bars `title_bar` high (the window system's
// own where it shows them). The whole window stays on `screen` (the usable area
// below the main bar; a window larger than that area counts as shrunk to it),
// and:
// - it hides no part of their title bars wherever on the screen some place
//   allows that, at the place nearest to `wanted` (`wanted` itself when it
//   qualifies). Places where its own title bar is clear of their bodies too
//   come first, so that it shows even where the window system keeps an older
//   window above it;
// - on a screen too crowded for that, the place where it hides the least of
//   their title bars, then the nearest; where possible, its title bar and
//   theirs stay clear of each other.
Vec2f opening_position(Vec2f wanted, Vec2f size, const Rect& screen, const std::vector<Rect>& open,
                       float title_bar = kTitleBarAllowance);

// Where a window without a saved place (the gains window) asks to open: the
// next step of the tool windows' first-start cascade.
inline constexpr Vec2f kUnsavedWindowPlace{610.0f, 205.0f};

// Outer positions given by the layout reset, by window: the windows it leaves
// shown side by side from x 45 under the main bar, the others cascaded from
// the same point in the table's order.
std::array<Vec2f, kWindowCount> reset_positions();

}  // namespace corvane
