/*
 * Drives the keyer loop step by step on the fixture's clock, with recorded radio commands and a
 * fake sound output. keyer_step() moves from Starting to Transmitting and then alternates with
 * Listening, using the lengths stored in the selected slot. Entering Transmitting sends data mode
 * if the slot wants it, then PTT, and starts the slot's sound file; leaving it releases PTT and
 * closes the sound. The loop ends through stop_keyer(), a disconnect, or a PTT change that it did
 * not make itself.
 */
#include "gui/app/keyer_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "fixtures/imgui_harness.h"
#include "gui/app/keyer_playback.h"
#include "gui/app/keyer_test_support.h"
#include "gui/view_layout/translations.h"

namespace corvane::testing {
namespace {

class KeyerLoop : public KeyerFixture {
 public:
  // These helpers are public because the failure scripts below call them through a KeyerLoop
  // reference, where protected access would be refused.
  KeyerSlot& slot() { return app().keyer.slots[app().keyer.selected_slot]; }
  // Sets the state directly and sends nothing. The first keyer_step() after it is the one that
  // keys.
  void start() {
    app().keyer.running = true;
    app().keyer.phase = KeyerPhase::Starting;
  }
  // One frame's step after `ms` milliseconds.
  void step_after(int ms) {
    clock->advance(milliseconds(ms));
    keyer_step(app());
  }
  // The content does not matter, since the sound output is a fake. The stream is a temporary, so
  // the file is closed before its path is returned.
  std::string make_file(const std::string& name) {
    std::filesystem::create_directories(dir.path() / "samples");
    const auto path = dir.path() / "samples" / name;
    std::ofstream(path) << "not really sound";
    return path.string();
  }
};

TEST_F(KeyerLoop, CyclesThroughTheSlotsLengthsWithCommandsInOrder) {
  slot().duration = 5;
  slot().interval = 10;
  start();
  const Instant t0 = clock->now();
  keyer_step(app());
  EXPECT_EQ(app().keyer.phase, KeyerPhase::Transmitting);
  EXPECT_TRUE(app().ptt_on);
  EXPECT_TRUE(app().settings.is_data_mode);
  // The keyer stamps its PTT changes as local actions, so the event pump ignores radio reports
  // that arrive within the next 500 ms.
  EXPECT_EQ(app().last_local_action, t0);
  // Data mode goes out before PTT, so the radio is in the right mode when it starts to transmit.
  EXPECT_EQ(sent(), (std::vector<std::string>{data_mode(true), ptt(true)}));

  step_after(4999);
  EXPECT_EQ(app().keyer.phase, KeyerPhase::Transmitting);
  EXPECT_TRUE(sent().empty());
  step_after(1);
  EXPECT_EQ(app().keyer.phase, KeyerPhase::Listening);
  EXPECT_FALSE(app().ptt_on);
  EXPECT_TRUE(app().settings.is_data_mode) << "data mode stays on between cycles";
  EXPECT_EQ(app().last_local_action, t0 + seconds(5));
  EXPECT_EQ(app().keyer.phase_length, seconds(10));
  EXPECT_EQ(sent(), (std::vector<std::string>{ptt(false)}));

  step_after(9999);
  EXPECT_TRUE(sent().empty());
  step_after(30);  // a frame late: the phase starts at that frame
  EXPECT_EQ(app().keyer.phase, KeyerPhase::Transmitting);
  // 5000 + 9999 + 30 ms gives 15029. The late frame is not made up for by backdating the phase to
  // 15000, so the full transmit length still follows.
  EXPECT_EQ(app().keyer.phase_started, t0 + milliseconds(15029));
  EXPECT_EQ(sent(), (std::vector<std::string>{data_mode(true), ptt(true)}));
  EXPECT_TRUE(app().keyer.running);
}

TEST_F(KeyerLoop, ASlotWithoutDataModeNeverSendsItButStopStillClearsIt) {
  slot().datamode = false;
  slot().duration = 1;
  slot().interval = 1;
  app().settings.is_data_mode = true;  // set by the operator before the loop
  start();
  keyer_step(app());
  step_after(1000);
  step_after(1000);
  EXPECT_EQ(sent(), (std::vector<std::string>{ptt(true), ptt(false), ptt(true)}));
  app().stop_keyer();
  // Stopping sends data mode off whoever switched it on, and after PTT off, so the mode does not
  // change while the radio transmits.
  EXPECT_EQ(sent(), (std::vector<std::string>{ptt(false), data_mode(false)}));
  EXPECT_FALSE(app().settings.is_data_mode);
  EXPECT_FALSE(app().ptt_on);
  EXPECT_FALSE(app().keyer.running);
  EXPECT_EQ(app().keyer.phase, KeyerPhase::Starting);
}

TEST_F(KeyerLoop, APttChangeTheKeyerDidNotMakeStopsTheLoop) {
  struct Case {
    const char* what;
    int frames_before;  // steps (1 s apart) before the foreign change
    bool foreign_ptt;
  };
  for (const Case& c :
       {Case{"released while transmitting", 1, false}, Case{"keyed while listening", 2, true}}) {
    slot().duration = 1;
    slot().interval = 5;
    start();
    keyer_step(app());
    // One frame leaves the loop in its first transmit phase. Two add a step of 1000 ms, which ends
    // the 1 s transmission and leaves it listening.
    for (int i = 1; i < c.frames_before; ++i) step_after(1000);
    // Discards the commands of the normal start, so that the check below sees those of the stop
    // alone.
    sent();
    // PTT now contradicts the phase: off while transmitting, or on while listening. The next step
    // has to notice this and stop instead of keying again.
    app().ptt_on = c.foreign_ptt;
    step_after(10);
    EXPECT_FALSE(app().keyer.running) << c.what;
    EXPECT_FALSE(app().ptt_on) << c.what;
    EXPECT_FALSE(app().settings.is_data_mode) << c.what;
    EXPECT_EQ(app().last_local_action, clock->now()) << c.what;
    EXPECT_EQ(sent(), (std::vector<std::string>{ptt(false), data_mode(false)})) << c.what;
  }
}

TEST_F(KeyerLoop, DisconnectStopsTheLoopInBothPhasesSoundFirstThenUnkeyed) {
  audio->playback = {device("codec", "USB Audio CODEC")};
  slot().mp3path = make_file("cq.mp3");
  slot().duration = 2;
  slot().interval = 5;
  struct Case {
    const char* phase;
    int ms_after_start;  // 0: the transmit phase, 3000: the listen phase
  };
  for (const Case& c : {Case{"transmitting", 0}, Case{"listening", 3000}}) {
    SCOPED_TRACE(c.phase);
    // disconnect() drops the App's sender, so every case needs a new channel and has to raise
    // link_up again.
    auto [tx, rx] = make_channel<RadioCommand>();
    app().command_sender = std::move(tx);
    app().link_up = true;
    start();
    keyer_step(app());
    if (c.ms_after_start > 0) step_after(c.ms_after_start);
    ASSERT_EQ(app().keyer.phase,
              c.ms_after_start == 0 ? KeyerPhase::Transmitting : KeyerPhase::Listening);
    (void)drain(rx);
    // Stays empty if no output closes during the disconnect. That is expected in the listen phase,
    // where the sound has already ended, and the check of the order is then skipped.
    std::optional<std::vector<std::string>> sent_when_silenced;
    audio->on_output_closed = [&] { sent_when_silenced = describe_all(drain(rx)); };

    app().disconnect();
    // The callback refers to locals of this loop pass and would outlive them if it stayed
    // installed.
    audio->on_output_closed = nullptr;
    std::vector<std::string> after = describe_all(drain(rx));
    if (sent_when_silenced) {
      EXPECT_TRUE(sent_when_silenced->empty()) << "the sound stops before PTT off";
    }
    // PTT off appears once: stopping the keyer clears ptt_on, so disconnect() adds no second one
    // before EndSession.
    EXPECT_EQ(after, (std::vector<std::string>{ptt(false), data_mode(false),
                                               describe(RadioCommand{cmd::EndSession{}})}));
    EXPECT_FALSE(app().keyer.running);
    EXPECT_FALSE(app().keyer.playback);
    EXPECT_EQ(audio->live_outputs, 0);
    EXPECT_FALSE(app().ptt_on);
    EXPECT_FALSE(app().settings.is_data_mode);

    // Nothing keys or plays offline afterwards.
    audio->log.clear();
    // Longer than the 2 s and 5 s phases together, so a loop that was still running would have
    // keyed again.
    step_after(20000);
    EXPECT_FALSE(app().ptt_on);
    EXPECT_TRUE(audio->log.empty());
  }
}

TEST_F(KeyerLoop, WithoutTheLinkTheLoopRunsAndSendsNothing) {
  app().link_up = false;
  slot().duration = 1;
  start();
  keyer_step(app());
  // The App's own PTT state follows the phases even without a link; only the sending is left out.
  EXPECT_TRUE(app().ptt_on);
  step_after(1000);
  EXPECT_FALSE(app().ptt_on);
  app().stop_keyer();
  EXPECT_TRUE(sent().empty());
}

TEST_F(KeyerLoop, PlaysTheFileOnTheChosenDeviceAndStopsItAtThePhaseEnd) {
  audio->playback = {device("spk", "Speakers"), device("codec", "USB Audio CODEC")};
  const std::string path = make_file("abc.mp3");
  slot().mp3path = path;
  slot().duration = 2;
  app().keyer.message = "old message";
  start();
  keyer_step(app());
  // With no device chosen, the output named "USB Audio CODEC" is taken although "Speakers" comes
  // first in the list.
  EXPECT_EQ(audio->log,
            (std::vector<std::string>{"open output codec",
                                      "play " + std::filesystem::path(path).generic_string()}));
  EXPECT_TRUE(app().keyer.playback);
  EXPECT_FALSE(app().keyer.message) << "an output that opens clears the message";
  step_after(2000);
  EXPECT_FALSE(app().keyer.playback);
  EXPECT_EQ(audio->live_outputs, 0);

  // A chosen device that is not in the list falls back to the default output.
  app().keyer.chosen_device = "Absent";
  audio->log.clear();
  // The step has to outlast the slot's interval, which this test leaves as it was, so that a new
  // transmit phase opens an output.
  step_after(10000);
  EXPECT_EQ(audio->log.front(), "open output default");
  app().stop_keyer();
  EXPECT_EQ(audio->live_outputs, 0) << "stop drops the playback";
}

TEST_F(KeyerLoop, StoredRelativePathsWithABackslashOpenFromTheWorkingFolder) {
  const std::string made = make_file("b.mp3");
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::filesystem::path resolved = keyer_file_path("samples\\b.mp3");
  // The working folder belongs to the whole process, so it is put back before anything is checked.
  std::filesystem::current_path(old);
  // The backslash becomes a separator and the path stays relative; the absolute path below comes
  // back unchanged.
  EXPECT_EQ(resolved, std::filesystem::path("samples/b.mp3"));
  EXPECT_EQ(keyer_file_path(made), std::filesystem::path(made));
}

TEST_F(KeyerLoop, PlaybackFailuresAreReportedInTheFirstPhaseOnlyAndTheRadioStaysKeyed) {
  struct Case {
    std::string what;
    std::function<void(KeyerLoop&)> script;
    std::string key;
    std::string detail;
    // True where the output itself opens: opening it in the second phase clears the message, and
    // the file's failure is not reported again. Without an output nothing clears it.
    bool cleared_in_second_phase;
  };
  const Case cases[] = {
      {"no output", [](KeyerLoop& t) { t.audio->output_error = "no device"; },
       "status_error_soundcard_init", "no device", false},
      {"missing file", [](KeyerLoop& t) { t.slot().mp3path = "/nonexistent/x.mp3"; },
       "status_error_audio_not_found", "No such file or directory", true},
      {"undecodable",
       [](KeyerLoop& t) {
         t.slot().mp3path = t.make_file("bad.mp3");
         t.audio->decode_error = "not an MP3";
       },
       "status_error_mp3_decode", "not an MP3", true},
  };
  for (const Case& c : cases) {
    // The fake output is shared by the cases, so each one starts from a working state that its
    // script then breaks in one place.
    audio->output_error.reset();
    audio->decode_error.reset();
    slot().mp3path = make_file("good.mp3");
    slot().duration = 1;
    slot().interval = 1;
    c.script(*this);
    const std::string want = keyed_text(c.key) + ": " + c.detail;
    start();
    keyer_step(app());
    EXPECT_EQ(app().keyer.message, want) << c.what;
    EXPECT_TRUE(app().ptt_on) << c.what;
    EXPECT_FALSE(app().keyer.playback) << c.what;
    // The first step ends the transmission and the second ends the listening, which brings the
    // loop to its second transmit phase.
    step_after(1000);
    step_after(1000);
    EXPECT_EQ(app().keyer.phase, KeyerPhase::Transmitting) << c.what;
    if (c.cleared_in_second_phase) {
      EXPECT_FALSE(app().keyer.message) << c.what;
    } else {
      EXPECT_EQ(app().keyer.message, want) << c.what;
    }
    app().stop_keyer();
    app().keyer.message.reset();
  }
}

TEST_F(KeyerLoop, BlankPathKeysSilentlyAndOddLengthsStillGiveAPhase) {
  slot().mp3path = "   ";
  // NaN cannot be converted to a whole number of ticks, so phase_length_of() has to replace it,
  // here with one second.
  slot().duration = std::numeric_limits<float>::quiet_NaN();
  start();
  keyer_step(app());
  EXPECT_TRUE(audio->log.empty());
  EXPECT_FALSE(app().keyer.message);
  EXPECT_EQ(app().keyer.phase_length, seconds(1));
  EXPECT_EQ(phase_length_of(-3.0f), seconds(1));
  // The upper limit keeps a huge length such as 1e30 from overflowing the clock's integer type.
  EXPECT_EQ(phase_length_of(1e30f), std::chrono::hours(24));
  EXPECT_EQ(phase_length_of(2.5f), milliseconds(2500));
  EXPECT_FLOAT_EQ(seconds_of(milliseconds(73500)), 73.5f);
}

TEST_F(KeyerLoop, TickAsksForARedrawOnlyWhileRunning) {
  HeadlessGui gui;
  gui.frame([&](GuiContext& g) { app().tick_keyer(g); });
  EXPECT_TRUE(gui.delayed_redraws.empty());
  start();
  gui.frame([&](GuiContext& g) { app().tick_keyer(g); });
  // The request for a frame in 50 ms keeps the loop going when there is no user input to cause
  // one.
  EXPECT_EQ(gui.delayed_redraws, (std::vector<Duration>{milliseconds(50)}));
  EXPECT_TRUE(app().ptt_on);
}

TEST_F(KeyerLoop, ResolvingTheOutputDeviceSetsTheStatus) {
  audio->playback = {device("codec", "USB Audio CODEC")};
  app().keyer.resolve_output_device(audio.get());
  EXPECT_EQ(app().keyer.device_status, "Auto (Icom) : USB Audio CODEC");
  // A missing audio backend is accepted and reported as no sound card found, replacing the earlier
  // status.
  app().keyer.resolve_output_device(nullptr);
  EXPECT_EQ(app().keyer.device_status, "Aucune carte son détectée !");
}

}  // namespace
}  // namespace corvane::testing
