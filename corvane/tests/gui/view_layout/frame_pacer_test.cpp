/*
 * Checks how long the pacer makes a window wait between frames and when it asks for extra redraws.
 * The tests run on fake time: a helper advances the clock, calls the pacer, then reads how far the
 * call itself moved the clock, which is the sleep. The pacer keeps an instant per window id but
 * one burst count for all windows, so the order of calls and the gaps between them decide every
 * expected value. The last test goes through the GUI context, where the viewport being drawn
 * selects the window.
 */
#include "gui/view_layout/frame_pacer.h"

#include <gtest/gtest.h>

#include "fixtures/imgui_harness.h"

namespace corvane {
namespace {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;

struct PacerFixture {
  FakeClock clock;
  FramePacer pacer;
  int redraws = 0;

  // Paces `id` after `gap` of fake time; returns how long the call slept.
  Duration pace_after(Duration gap, const char* id = "vfo_window", bool unthrottled = false,
                      bool* burst = nullptr) {
    // The gap passes before the start instant is read, so it is never counted as sleep.
    clock.advance(gap);
    const Instant before = clock.now();
    const bool b = pacer.pace(id, unthrottled, clock, [this] { ++redraws; });
    if (burst) *burst = b;
    return clock.now() - before;
  }
};

struct GapCase {
  Duration gap;
  bool unthrottled;
  Duration expected_sleep;
};

class PacerGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(PacerGap, SleepsOnlyForTheRestOfSixteenMilliseconds) {
  const GapCase c = GetParam();
  PacerFixture f;
  f.pace_after(Duration::zero());  // first frame of the window
  // A late frame that needs no sleep and, being under the 1.5 s idle limit, starts no burst; the
  // gap under test is measured from here.
  f.pace_after(milliseconds(100));
  EXPECT_EQ(f.pace_after(c.gap, "vfo_window", c.unthrottled), c.expected_sleep);
}

// The cases sit on both edges: a gap of up to 1 ms passes unslept, one nanosecond more sleeps the
// remaining 15 ms less 1 ns, and from 16 ms on nothing is left to wait.
INSTANTIATE_TEST_SUITE_P(Gaps, PacerGap,
                         ::testing::Values(GapCase{milliseconds(10), false, milliseconds(6)},
                                           GapCase{microseconds(500), false, Duration::zero()},
                                           GapCase{milliseconds(1), false, Duration::zero()},
                                           GapCase{milliseconds(1) + nanoseconds(1), false,
                                                   milliseconds(15) - nanoseconds(1)},
                                           GapCase{milliseconds(16) - nanoseconds(1), false,
                                                   nanoseconds(1)},
                                           GapCase{milliseconds(16), false, Duration::zero()},
                                           GapCase{milliseconds(20), false, Duration::zero()},
                                           GapCase{milliseconds(10), true, Duration::zero()}));

TEST(FramePacer, ACallWithinOneMillisecondKeepsTheRecordedInstant) {
  PacerFixture f;
  f.pace_after(Duration::zero());
  f.pace_after(milliseconds(100));
  // 0.5 ms later: no sleep, and the frame instant stays at the previous frame,
  // so 9.5 ms later the window has waited 10 ms and sleeps 6 ms.
  EXPECT_EQ(f.pace_after(microseconds(500)), Duration::zero());
  // Had the short call recorded its instant, this would sleep 6.5 ms.
  EXPECT_EQ(f.pace_after(microseconds(9500)), milliseconds(6));
}

TEST(FramePacer, UnthrottledFramesStillRecordTheirInstant) {
  PacerFixture f;
  f.pace_after(Duration::zero());
  f.pace_after(milliseconds(100));
  f.pace_after(milliseconds(10), "vfo_window", true);
  // 16 - 4 = 12 ms; measured from the throttled frame before, 14 ms would have passed and the
  // sleep would be 2 ms.
  EXPECT_EQ(f.pace_after(milliseconds(4)), milliseconds(12));
}

TEST(FramePacer, WindowsArePacedApart) {
  PacerFixture f;
  f.pace_after(Duration::zero(), "a");
  f.pace_after(Duration::zero(), "b");
  f.pace_after(milliseconds(100), "a");
  // "b" last ran 100 ms ago, "a" just now.
  EXPECT_EQ(f.pace_after(milliseconds(5), "b"), Duration::zero());
  // The clock is shared, so the 5 ms spent before "b" count for "a" too: 16 - 5 = 11 ms.
  EXPECT_EQ(f.pace_after(Duration::zero(), "a"), milliseconds(11));
}

TEST(FramePacer, LongIdleStartsABurstOfTenRedrawsSharedByAllWindows) {
  PacerFixture f;
  f.pace_after(Duration::zero(), "a");
  bool burst = false;
  f.pace_after(milliseconds(2000), "a", false, &burst);
  EXPECT_TRUE(burst);
  // The call after the idle is itself the first of the ten, so nine of the twelve calls below
  // report a burst and the last three do not.
  int bursts = 1;
  for (int i = 0; i < 12; ++i) {
    f.pace_after(milliseconds(20), i % 2 ? "a" : "b", false, &burst);
    bursts += burst ? 1 : 0;
  }
  // "b" ran for the first time inside the burst: a new window does not count
  // as idle.
  EXPECT_EQ(bursts, 10);
  EXPECT_EQ(f.redraws, 10);
  EXPECT_EQ(f.pacer.burst_frames_left(), 0u);
}

TEST(FramePacer, IdleOfExactlyOneAndAHalfSecondsIsNoBurst) {
  PacerFixture f;
  f.pace_after(Duration::zero());
  // Starts true so that the false below must come from the call.
  bool burst = true;
  f.pace_after(milliseconds(1500), "vfo_window", false, &burst);
  EXPECT_FALSE(burst);
  f.pace_after(milliseconds(1500) + nanoseconds(1), "vfo_window", false, &burst);
  EXPECT_TRUE(burst);
}

TEST(FramePacer, AClockBehindTheRecordedFrameCountsAsNoTimePassed) {
  PacerFixture f;
  f.pace_after(Duration::zero());
  f.pace_after(milliseconds(100));
  f.clock.set(f.clock.now() - milliseconds(50));
  bool burst = true;
  // The clock is 50 ms behind the recorded frame; taken as zero elapsed, that falls in the range
  // of up to 1 ms that does not sleep.
  EXPECT_EQ(f.pace_after(Duration::zero(), "vfo_window", false, &burst), Duration::zero());
  EXPECT_FALSE(burst);
}

TEST(FramePacer, PaceViewportFramePacesTheViewportBeingDrawn) {
  HeadlessGui gui;
  std::vector<Duration> slept;
  auto body = [&](GuiContext& g) {
    const Instant before = g.clock().now();
    pace_viewport_frame(g, false);
    slept.push_back(g.clock().now() - before);
  };
  gui.frame([&](GuiContext& g) {
    body(g);
    g.show_viewport("clock_window", {}, body);
  });
  gui.fake_clock().advance(milliseconds(100));
  gui.frame([&](GuiContext& g) {
    body(g);  // root: 100 ms since its last frame, no sleep
    // Sets the two viewports' instants 4 ms apart, so the next frame can tell them apart.
    gui.fake_clock().advance(milliseconds(4));
    g.show_viewport("clock_window", {}, body);  // 104 ms since its last frame
  });
  gui.fake_clock().advance(milliseconds(6));
  gui.frame([&](GuiContext& g) {
    body(g);                                    // root: 10 ms since its frame: sleeps 6 ms
    g.show_viewport("clock_window", {}, body);  // 12 ms: sleeps 4 ms
  });
  // Each frame adds the root's sleep, then the other viewport's: indices 2 and 3 are the second
  // frame, 4 and 5 the third. The root's 6 ms sleep there also ages "clock_window", from 6 to 12
  // ms.
  ASSERT_EQ(slept.size(), 6u);
  EXPECT_EQ(slept[2], Duration::zero());
  EXPECT_EQ(slept[3], Duration::zero());
  EXPECT_EQ(slept[4], milliseconds(6));
  EXPECT_EQ(slept[5], milliseconds(4));
  EXPECT_EQ(gui.redraw_requests, 0);
}

}  // namespace
}  // namespace corvane
