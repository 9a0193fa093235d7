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
// title bar fits in, and the edges of the open windows (where the best places
// lie: a window set just beside, above or below another's title bar).
constexpr float kGridStep = 10.0f;
// However wide the range (a screen of many monitors, a place far off it), the
// grid has at most this many places: it widens its step instead.
constexpr int kMaxGridPlaces = 1024;
// Less than this much of another's title bar under the window counts as none
// (rounding of the coordinates).
constexpr float kNoCover = 1.0f;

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

// How much of the window's own title bar at `at` lies under the others'
// title bars and under any part of them, and how much of the others' title
// bars the window would hide (its own title bar included, which hides theirs
// as its body does).
struct Cover {
  float own_bar_under_title_bars = 0.0f;
  float own_bar_under_windows = 0.0f;
  float hides_title_bars = 0.0f;
};

Cover cover_at(Vec2f at, Vec2f size, const std::vector<Rect>& open, float title_bar) {
  Cover c;
  for (const Rect& r : open) {
    const float across = overlap(at.x, at.x + size.x, r.min.x, r.max.x);
    if (across <= 0.0f) continue;
    const float title_top = r.min.y;
    const float title_bottom = r.min.y + title_bar;
    c.own_bar_under_title_bars += across * overlap(at.y, at.y + title_bar, title_top, title_bottom);
    c.own_bar_under_windows += across * overlap(at.y, at.y + title_bar, r.min.y, r.max.y);
    c.hides_title_bars += across * overlap(at.y, at.y + size.y, title_top, title_bottom);
  }
  return c;
}

float squared_distance(Vec2f a, Vec2f b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The best place so far of one kind: the first that ranks below it replaces it.
struct Pick {
  std::optional<Vec2f> at;
  float hides = 0.0f;
  float distance = 0.0f;
  void offer(Vec2f p, float hides_now, float distance_now) {
    if (!at || hides_now < hides || (hides_now == hides && distance_now < distance)) {
      at = p;
      hides = hides_now;
      distance = distance_now;
    }
  }
};

}  // namespace

Vec2f cascade_position(Vec2f wanted, const std::vector<Vec2f>& others) {
  Vec2f at = wanted;
  for (int i = 0; i < kMaxCascadeSteps && taken(at, others); ++i) {
    at.x += kCascadeStep;
    at.y += kCascadeStep;
  }
  return at;
}

Vec2f opening_position(Vec2f wanted, Vec2f asked_size, const Rect& screen,
                       const std::vector<Rect>& open, float title_bar) {
  // A window larger than the screen is made smaller to fit it.
  const Vec2f size{std::min(asked_size.x, std::max(0.0f, screen.width())),
                   std::min(asked_size.y, std::max(0.0f, screen.height()))};
  const float x_hi = std::max(screen.min.x, screen.max.x - size.x);
  const float y_hi = std::max(screen.min.y, screen.max.y - size.y);
  std::vector<float> x_edges;
  std::vector<float> y_edges;
  for (const Rect& r : open) {
    x_edges.push_back(r.max.x);
    x_edges.push_back(r.min.x - size.x);
    y_edges.push_back(r.max.y);
    y_edges.push_back(r.min.y - size.y);
    y_edges.push_back(r.min.y - title_bar);
    y_edges.push_back(r.min.y + title_bar);
  }
  const std::vector<float> xs = places_on_axis(wanted.x, screen.min.x, x_hi, x_edges);
  const std::vector<float> ys = places_on_axis(wanted.y, screen.min.y, y_hi, y_edges);
  // Places that hide no title bar, the nearest first: where its own title bar
  // is clear of the others' bodies too, else anywhere. On a screen with no
  // such place, the one that hides the least, then the nearest, of those
  // where neither title bar hides the other if any.
  Pick wholly_clear;
  Pick clear;
  Pick least_bars_apart;
  Pick least;
  for (const float y : ys) {
    for (const float x : xs) {
      const Vec2f at{x, y};
      const Cover c = cover_at(at, size, open, title_bar);
      const float d = squared_distance(at, wanted);
      if (c.hides_title_bars < kNoCover) {
        if (c.own_bar_under_windows <= 0.0f) wholly_clear.offer(at, 0.0f, d);
        clear.offer(at, 0.0f, d);
      }
      if (c.own_bar_under_title_bars < kNoCover) {
        least_bars_apart.offer(at, c.hides_title_bars, d);
      }
      least.offer(at, c.hides_title_bars, d);
    }
  }
  if (wholly_clear.at) return *wholly_clear.at;
  if (clear.at) return *clear.at;
  if (least_bars_apart.at) return *least_bars_apart.at;
  return *least.at;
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
