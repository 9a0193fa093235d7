// Test signals and their measurement.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

namespace velmora::testing {

class Sine {
 public:
  Sine(double hz, double amplitude)
      : step_(2.0 * std::numbers::pi * hz / 48000.0), amp_(amplitude) {}
  std::vector<float> next(std::size_t count) {
    std::vector<float> out(count);
    for (auto& s : out) {
      s = static_cast<float>(amp_ * std::sin(phase_));
      phase_ += step_;
    }
    return out;
  }

 private:
  double step_;
  double amp_;
  double phase_ = 0.0;
};

inline double rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Relative power of one frequency in the block (Goertzel).
inline double tone_power(const std::vector<float>& samples, double hz) {
  const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 48000.0);
  double s1 = 0.0;
  double s2 = 0.0;
  for (float x : samples) {
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / static_cast<double>(samples.size());
}

// The middle value (0 for none).
inline double middle(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The value most of `v` share: the middle of the narrowest range that holds a
// third of the values (0 for none). Values scattered by occasional disturbances,
// however many, move it little as long as the undisturbed ones agree.
inline double most_shared(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t k = std::max<std::size_t>(1, v.size() / 3);
  std::size_t best = 0;
  for (std::size_t i = 0; i + k <= v.size(); ++i) {
    if (v[i + k - 1] - v[i] < v[best + k - 1] - v[best]) best = i;
  }
  return (v[best] + v[best + k - 1]) / 2.0;
}

// Polls `done` every few milliseconds for at most `bound`; true once it holds.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velmora::testing
