// Frame pacing shared by the main window and the operating windows: a window
// redrawn sooner than 16 ms after its previous frame waits for the rest of the
// 16 ms, and a window that had no frame for more than 1.5 s starts a burst of
// ten redraws so that every window settles after a long idle period.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "support/clock.h"

namespace corvane {

class GuiContext;

class FramePacer {
 public:
  static constexpr Duration kFramePeriod = milliseconds(16);
  static constexpr Duration kMinGap = microseconds(1000);
  static constexpr Duration kIdleBeforeBurst = milliseconds(1500);
  static constexpr std::uint32_t kBurstFrames = 10;

  // Paces one frame of the viewport `id`. Sleeps through `clock`; calls
  // `request_redraw` while a burst is under way. Returns whether this call
  // belongs to a burst (the windows then skip their geometry tracking).
  bool pace(std::string_view id, bool unthrottled, Clock& clock,
            const std::function<void()>& request_redraw);

  std::uint32_t burst_frames_left() const { return burst_.load(); }

 private:
  std::mutex mu_;
  std::map<std::string, Instant, std::less<>> last_frame_;
  std::atomic<std::uint32_t> burst_{0};
};

// Paces the viewport being drawn (the main bar outside any floating window)
// with the GUI's clock and pacer.
bool pace_viewport_frame(GuiContext& gui, bool unthrottled);

}  // namespace corvane
