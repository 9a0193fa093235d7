#include <algorithm>
#include <cstring>

#include "gui/app/scope_state.h"

namespace corvane {

void ScopeState::push_sweep(std::span<const std::uint8_t> sweep) {
  const std::size_t n = sweep.size();
  if (n == 0 || n > kMaxScopeWidth) return;
  if (!image_consistent()) resize(width, rows);

  // A new span or radio model changes the number of points: the old rows cannot
  // be shown at the new width.
  if (n != width) {
    width = n;
    pixels.assign(static_cast<std::size_t>(rows) * n, kOpaqueBlack);
    history.clear();
  }

  // Running average giving the new sweep a quarter of the weight, rounded half up
  // (3 * 255 + 255 + 2 = 1022 fits easily in the int arithmetic).
  if (spectrum.size() == n) {
    for (std::size_t i = 0; i < n; ++i) {
      spectrum[i] = static_cast<std::uint8_t>((3 * spectrum[i] + sweep[i] + 2) >> 2);
    }
  } else {
    spectrum.assign(sweep.begin(), sweep.end());
  }

  // One row dropped per sweep at most: a history loaded with more rows than the
  // image keeps its length.
  const bool full = history.size() >= rows;
  history.insert(history.begin(), ScopeRow(sweep.begin(), sweep.end()));
  if (full) history.pop_back();

  if (rows > 1) {
    std::memmove(pixels.data() + n, pixels.data(), (rows - 1) * n * sizeof(WaterfallPixel));
  }
  for (std::size_t i = 0; i < n; ++i) pixels[i] = waterfall_colour(sweep[i]);
  dirty = true;
}

}  // namespace corvane
