#include "gui/view_layout/frame_pacer.h"

#include "gui/view_layout/gui.h"

namespace corvane {

bool FramePacer::pace(std::string_view id, bool unthrottled, Clock& clock,
                      const std::function<void()>& request_redraw) {
  const Instant first_look = clock.now();
  std::lock_guard lock(mu_);
  auto it = last_frame_.find(id);
  if (it == last_frame_.end()) {
    it = last_frame_.emplace(std::string(id), first_look).first;
  }
  Duration elapsed = clock.now() - it->second;
  if (elapsed < Duration::zero()) elapsed = Duration::zero();

  if (elapsed > kIdleBeforeBurst) burst_.store(kBurstFrames);

  bool in_burst = false;
  std::uint32_t left = burst_.load();
  while (left != 0 && !burst_.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 0) {
    in_burst = true;
    if (request_redraw) request_redraw();
  }

  // Frames closer than 1 ms are the same redraw seen twice (several windows
  // in one pass): they neither wait nor move the recorded instant.
  if (elapsed > kMinGap && elapsed < kFramePeriod && !unthrottled) {
    clock.sleep_for(kFramePeriod - elapsed);
  }
  if (elapsed > kMinGap) it->second = clock.now();
  return in_burst;
}

bool pace_viewport_frame(GuiContext& gui, bool unthrottled) {
  return gui.pacer().pace(gui.current_viewport(), unthrottled, gui.clock(),
                          [&gui] { gui.request_redraw(); });
}

}  // namespace corvane
