#include "gui/app/window_placement.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane {
namespace {

constexpr float kResetLeft = 45.0f;
// Room between the main bar and the windows, and between two windows side by
// side (with the window system's borders).
constexpr float kResetGap = 10.0f;
constexpr float kBorderAllowance = 16.0f;
// However crowded, a window moves at most this many steps.
constexpr int kMaxCascadeSteps = 12;

bool taken(Vec2f at, const std::vector<Vec2f>& others) {
  for (const Vec2f& o : others) {
    if (std::fabs(o.x - at.x) < kCascadeStep && std::fabs(o.y - at.y) < kCascadeStep) return true;
  }
  return false;
}

// Places tried besides the wanted one: a grid fine enough to find a gap a
// title bar fits in, and the edges of the open windows.
constexpr float kGridStep = 10.0f;
// However wide the range (a screen of many monitors, a place far off it), the
// grid has at most this many places: it widens its step instead.
constexpr int kMaxGridPlaces = 1024;

float overlap(float a0, float a1, float b0, float b1) {
  return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0));
}

// Coordinates where the window's `low` edge can stand on one axis, with
// [lo, hi] the range that keeps it on the screen.
std::vector<float> places_on_axis(float wanted, float lo, float hi,
                                  const std::vector<float>& edges) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return {std::isfinite(lo) ? lo : 0.0f};
  std::vector<float> out{std::isfinite(wanted) ? std::clamp(wanted, lo, hi) : lo};
  const double step = std::max<double>(
      kGridStep, (static_cast<double>(hi) - lo) / static_cast<double>(kMaxGridPlaces));
  for (int i = 0; i < kMaxGridPlaces; ++i) {
    const double v = lo + step * i;
    if (!(v < hi)) break;
    out.push_back(static_cast<float>(v));
  }
  out.push_back(hi);
  for (const float e : edges) {
    if (e >= lo && e <= hi) out.push_back(e);
  }
  return out;
}

// How much of a title bar at `at` lies under the others' title bars, and
// under any part of them; and how much of the others' title bars the window
// would hide.
struct Cover {
  float by_title_bars = 0.0f;
  float by_windows = 0.0f;
  float of_title_bars = 0.0f;
};

Cover cover_at(Vec2f at, Vec2f size, const std::vector<Rect>& open) {
  Cover c;
  for (const Rect& r : open) {
    const float across = overlap(at.x, at.x + size.x, r.min.x, r.max.x);
    if (across <= 0.0f) continue;
    const float title_top = r.min.y;
    const float title_bottom = r.min.y + kTitleBarAllowance;
    c.by_windows += across * overlap(at.y, at.y + kTitleBarAllowance, r.min.y, r.max.y);
    c.by_title_bars += across * overlap(at.y, at.y + kTitleBarAllowance, title_top, title_bottom);
    c.of_title_bars += across * overlap(at.y, at.y + size.y, title_top, title_bottom);
  }
  return c;
}

float squared_distance(Vec2f a, Vec2f b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

Vec2f cascade_position(Vec2f wanted, const std::vector<Vec2f>& others) {
  Vec2f at = wanted;
  for (int i = 0; i < kMaxCascadeSteps && taken(at, others); ++i) {
    at.x += kCascadeStep;
    at.y += kCascadeStep;
  }
  return at;
}

Vec2f opening_position(Vec2f wanted, Vec2f size, const Rect& screen,
                       const std::vector<Rect>& open) {
  const float x_hi = std::max(screen.min.x, screen.max.x - size.x);
  const float y_hi = std::max(screen.min.y, screen.max.y - size.y);
  std::vector<float> x_edges;
  std::vector<float> y_edges;
  for (const Rect& r : open) {
    x_edges.push_back(r.max.x);
    x_edges.push_back(r.min.x - size.x);
    y_edges.push_back(r.max.y);
    y_edges.push_back(r.min.y - kTitleBarAllowance);
    y_edges.push_back(r.min.y + kTitleBarAllowance);
  }
  const std::vector<float> xs = places_on_axis(wanted.x, screen.min.x, x_hi, x_edges);
  const std::vector<float> ys = places_on_axis(wanted.y, screen.min.y, y_hi, y_edges);
  const float near = kNearbyMove * kNearbyMove;
  // Near places where its title bar is wholly clear: the one that hides the
  // least of the others' title bars, then the nearest. Else the nearest place
  // where its title bar is clear of the others' (or the least under them).
  std::optional<Vec2f> clear;
  float clear_hides = 0.0f;
  float clear_distance = 0.0f;
  Vec2f best{xs.front(), ys.front()};
  float best_under = cover_at(best, size, open).by_title_bars;
  float best_distance = squared_distance(best, wanted);
  for (const float y : ys) {
    for (const float x : xs) {
      const Vec2f at{x, y};
      const Cover c = cover_at(at, size, open);
      const float d = squared_distance(at, wanted);
      if (c.by_windows <= 0.0f && d <= near &&
          (!clear || c.of_title_bars < clear_hides ||
           (c.of_title_bars == clear_hides && d < clear_distance))) {
        clear = at;
        clear_hides = c.of_title_bars;
        clear_distance = d;
      }
      if (c.by_title_bars < best_under || (c.by_title_bars == best_under && d < best_distance)) {
        best = at;
        best_under = c.by_title_bars;
        best_distance = d;
      }
    }
  }
  return clear ? *clear : best;
}

std::array<Vec2f, kWindowCount> reset_positions() {
  std::array<Vec2f, kWindowCount> out{};
  const float top = kMainBarHeight + kResetGap;
  float next_x = kResetLeft;
  int hidden = 0;
  for (const FloatingWindow& w : window_table()) {
    Vec2f& at = out[static_cast<std::size_t>(w.id)];
    if (w.shown_after_reset) {
      at = {next_x, top};
      next_x += w.reset_size.x + kBorderAllowance + kResetGap;
    } else {
      ++hidden;
      at = {kResetLeft + kCascadeStep * static_cast<float>(hidden),
            top + kCascadeStep * static_cast<float>(hidden)};
    }
  }
  return out;
}

}  // namespace corvane
