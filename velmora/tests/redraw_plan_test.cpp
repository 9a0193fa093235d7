// Which wake-ups of the main loop draw the window: the first ones, input (two frames), and a
// change of the light or the bars; a quiet window draws nothing however often the loop wakes.
#include "redraw_plan.h"

#include <gtest/gtest.h>

#include "fake_audio_host.h"
#include "temp_dir.h"

namespace velmora {
namespace {

// Runs a loop: at each wake-up, maybe an event, then the live state; draws what is due.
struct Wake {
  bool event;
  LiveState live;
  bool drawn;  // expected
};

void run(RedrawPlan& plan, const std::vector<Wake>& wakes) {
  for (std::size_t i = 0; i < wakes.size(); ++i) {
    const Wake& w = wakes[i];
    if (w.event) plan.on_event();
    const bool due = plan.frame_due(w.live);
    EXPECT_EQ(due, w.drawn) << "wake-up " << i;
    if (due) plan.drawn(w.live);
  }
}

TEST(RedrawPlan, DrawsOnlyForInputAndForWhatMovesOnItsOwn) {
  const LiveState idle{};
  LiveState running = idle;
  running.session_running = true;
  LiveState linked = running;
  linked.link_up = true;
  LiveState speaking = linked;
  speaking.input_level = 37;
  LiveState hearing = speaking;
  hearing.output_level = 12;

  RedrawPlan plan;
  run(plan, {
                {false, idle, true},   // the first wake-up shows the window
                {false, idle, false},  // nothing changed: nothing drawn, however long
                {false, idle, false},
                {true, idle, true},  // a click: this frame and the next one
                {false, idle, true},
                {false, idle, false},
                {false, running, true},  // START ran in that frame: the light turns gold
                {false, running, false},
                {false, linked, true},    // first datagram: green
                {false, speaking, true},  // a bar moves
                {false, speaking, false},
                {false, hearing, true},
                {true, hearing, true},  // input while the bars are still
                {true, hearing, true},  // more input keeps owing two frames
                {false, hearing, true},
                {false, hearing, false},
                {false, idle, true},  // STOP: grey, bars as they are told
                {false, idle, false},
            });
}

TEST(RedrawPlan, AfterInputDrawsUntilThePictureHoldsAndNoWindowWaits) {
  const LiveState idle{};
  struct Case {
    const char* what;
    // Look of each frame drawn after one event; the plan must ask for exactly these.
    std::vector<FrameLook> looks;
  };
  const std::vector<Case> cases = {
      {"a hover: drawn, then the same picture", {{1, false}, {2, false}, {2, false}}},
      {"a click: pressed, acted, drawn anew, settled",
       {{1, false}, {2, false}, {3, false}, {3, false}}},
      {"a combo: pressed, its list measured hidden (same picture), then shown",
       {{1, false}, {1, true}, {2, false}, {2, false}}},
      {"something that never settles stops at the limit",
       {{1, true},
        {2, true},
        {3, true},
        {4, true},
        {5, true},
        {6, true},
        {7, true},
        {8, true},
        {9, true},
        {10, true}}},
  };
  for (const Case& c : cases) {
    RedrawPlan plan;
    plan.drawn(idle);  // the window was shown before
    plan.on_event();
    std::size_t drawn = 0;
    while (plan.frame_due(idle) && drawn < c.looks.size()) {
      ASSERT_TRUE(plan.settling()) << c.what;
      plan.drawn(idle, c.looks[drawn]);
      ++drawn;
    }
    EXPECT_EQ(drawn, c.looks.size()) << c.what;
    EXPECT_FALSE(plan.frame_due(idle)) << c.what;
  }
}

TEST(RedrawPlan, ReadsTheFourCellsTheWindowShows) {
  testing::FakeAudioHost host;
  testing::TempDir dir;
  auto app = build_app(host, dir.path() / "voip_config.json");
  EXPECT_EQ(read_live_state(*app), LiveState{});
  app->session_running->store(true);
  app->link_up->store(true);
  app->input_level->store(80);
  app->output_level->store(5);
  const LiveState s = read_live_state(*app);
  EXPECT_TRUE(s.session_running);
  EXPECT_TRUE(s.link_up);
  EXPECT_EQ(s.input_level, 80u);
  EXPECT_EQ(s.output_level, 5u);
}

}  // namespace
}  // namespace velmora
