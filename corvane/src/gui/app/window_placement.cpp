#include "gui/app/window_placement.h"

#include <cmath>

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

}  // namespace

Vec2f cascade_position(Vec2f wanted, const std::vector<Vec2f>& others) {
  Vec2f at = wanted;
  for (int i = 0; i < kMaxCascadeSteps && taken(at, others); ++i) {
    at.x += kCascadeStep;
    at.y += kCascadeStep;
  }
  return at;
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
