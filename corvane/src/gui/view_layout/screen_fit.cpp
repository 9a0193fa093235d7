/*
 * Pure arithmetic on its arguments, with no state kept between calls. Both fitting functions take
 * their limit from room(), so given the same borders, screen and top, a lowered minimum never
 * exceeds the largest size a window can get.
 */
#include "gui/view_layout/screen_fit.h"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

// Inner size the area leaves for a window with these decorations.
Vec2f room(const Borders& b, const Rect& screen, float top) {
  const float upper = std::max(screen.min.y, top);
  // The floor of 1 keeps the upper bound of later clamps from dropping below their lower bound,
  // which std::clamp forbids.
  return {std::max(1.0f, screen.width() - b.left - b.right),
          std::max(1.0f, screen.max.y - upper - b.top - b.bottom)};
}

// NaN would pass through std::clamp unchanged.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

Borders decorations_for_fit(const Borders& reported, const std::optional<Borders>& last_own,
                            const std::optional<Borders>& last_other) {
  if (reported != Borders{}) return reported;
  if (last_own) return *last_own;
  if (last_other) return *last_other;
  return reported;
}

WindowPlace fit_to_screen(const WindowPlace& asked, const Borders& b, const Rect& screen,
                          float top) {
  const Vec2f space = room(b, screen, top);
  WindowPlace out;
  out.inner_size.x = std::clamp(finite_or(asked.inner_size.x, space.x), 1.0f, space.x);
  out.inner_size.y = std::clamp(finite_or(asked.inner_size.y, space.y), 1.0f, space.y);
  const float outer_w = out.inner_size.x + b.left + b.right;
  const float outer_h = out.inner_size.y + b.top + b.bottom;
  const float upper = std::max(screen.min.y, top);
  // Needs the final size: on a screen from 0 to 800, inner width 400 with 8-wide sides makes 416,
  // so x = 500 becomes 384. If the outer width exceeds the screen, the left edge wins.
  out.position.x = std::clamp(finite_or(asked.position.x, screen.min.x), screen.min.x,
                              std::max(screen.min.x, screen.max.x - outer_w));
  out.position.y = std::clamp(finite_or(asked.position.y, upper), upper,
                              std::max(upper, screen.max.y - outer_h));
  return out;
}

Vec2f fit_minimum_size(Vec2f minimum, const Borders& b, const Rect& screen, float top) {
  const Vec2f space = room(b, screen, top);
  return {std::min(minimum.x, space.x), std::min(minimum.y, space.y)};
}

}  // namespace corvane
