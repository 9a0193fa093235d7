/*
 * Runs the application's whole frame on a headless GUI and checks what comes out of it. A test
 * puts its input in place first (settings, the shared clock, words on the knob's channels,
 * viewport states, keys and mouse), then calls `frame()`, which makes one `App::update`. The
 * outcome is read from the commands queued for the radio, the harness's records of redraws, shown
 * windows and viewport commands, the settings, or the database. The harness records pile up until
 * cleared, while reading the radio commands empties their queue, so the order of those calls
 * decides what an expectation covers.
 */
#include "gui/frame/frame_loop.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include "database/settings_table.h"
#include "fixtures/imgui_harness.h"
#include "gui/app/app_test_support.h"
#include "gui/app/window_placement.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/csv_actions.h"
#include "gui/dialogs/memory_form.h"
#include "gui/view_layout/themes.h"

namespace corvane {
namespace {

using corvane::testing::AppFixture;
using std::chrono::milliseconds;

// Takes a corner and a size, where `Rect` holds two corners: `rect_at(333, 222, 533, 742)` ends at
// (866, 964).
Rect rect_at(float x, float y, float w, float h) { return Rect{{x, y}, {x + w, y + h}}; }

// The harness is declared before the application, so it is destroyed after it: the window commands
// installed in the application refer to `gui_`.
class FrameLoopTest : public AppFixture {
 protected:
  void SetUp() override {
    // The harness's clock takes the place of the fixture's before the application is made, so a
    // test that moves `clock` moves the time its frames go by.
    clock = gui_.shared_clock();
    app_.emplace(make_app());
    app().windows = host_window_commands(gui_);
    clock->advance(std::chrono::seconds(5));
  }

  App& app() { return *app_; }
  void frame() {
    gui_.frame([&](GuiContext& g) { app().update(g); });
  }
  // The window commands are installed again after the synchronisation, and the records cleared
  // last, so that a test counts only what its own frames ask for.
  void connect() {
    connect_and_sync(app());
    app().windows = host_window_commands(gui_);
    gui_.clear_records();
  }
  // Drains the queue: a second call without a frame between finds nothing. Tests rely on this to
  // check that a later frame sends nothing more.
  std::vector<std::string> sent() {
    return testing::describe_all(testing::drain(links->commands()));
  }
  // Loads the settings from the database file on each call, not from the application's memory, so
  // it shows what was really written by then. A key that is absent gives an empty string.
  std::string saved(const char* key) {
    const SettingsMap m = load_settings(app().database_path().string());
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
  }

  HeadlessGui gui_;
  std::optional<App> app_;
};

// Goes through the same `describe` as `sent()`, so that expected and sent commands compare as
// text.
std::string set_frequency_text(std::uint64_t hz) {
  return describe(RadioCommand{cmd::SetFrequency{hz}});
}

// The first change leaves at once, at t0. Those at +17 and +34 ms fall inside the 50 ms spacing
// and are held back, and the frame at +50 ms sends only the last value, 7'100'300; 7'100'100 and
// 7'100'200 never reach the radio.
TEST_F(FrameLoopTest, ThreeQuickChangesGiveOneSendFiftyMillisecondsAfterThePrevious) {
  connect();
  app().set_frequency(7'100'000);
  frame();
  EXPECT_EQ(sent(), std::vector<std::string>{set_frequency_text(7'100'000)});
  const Instant t0 = clock->now();

  // Times are set from t0 rather than advanced, so each is a distance from the send that opened
  // the spacing.
  clock->set(t0 + milliseconds(17));
  app().set_frequency(7'100'100);
  app().set_frequency(7'100'200);
  frame();
  clock->set(t0 + milliseconds(34));
  app().set_frequency(7'100'300);
  frame();
  EXPECT_TRUE(sent().empty());
  // Each held-back frame asks for a frame 10 ms later.
  EXPECT_EQ(std::count(gui_.delayed_redraws.begin(), gui_.delayed_redraws.end(), milliseconds(10)),
            2);

  clock->set(t0 + milliseconds(50));
  frame();
  EXPECT_EQ(sent(), std::vector<std::string>{set_frequency_text(7'100'300)});
  // The held value is sent once: with no new change, the next frame has nothing pending.
  frame();
  EXPECT_TRUE(sent().empty());
}

// The frames fall at 0, 100, ... 1400 ms, which makes 15 before the deadline. The clock then
// stands exactly at 1500 ms, and the frame run there must connect: the deadline itself counts as
// reached.
TEST_F(FrameLoopTest, PendingReconnectionRedrawsEveryHundredMillisecondsThenConnectsOnce) {
  const Instant deadline = clock->now() + milliseconds(1500);
  app().reconnect_deadline = deadline;
  int frames_before = 0;
  while (clock->now() < deadline) {
    // Cleared in each round, so the expectation below means exactly one delayed redraw per frame,
    // not one among those of earlier frames.
    gui_.clear_records();
    frame();
    ++frames_before;
    EXPECT_EQ(gui_.delayed_redraws, std::vector<Duration>{milliseconds(100)});
    EXPECT_EQ(links->started(), 0u);
    clock->advance(milliseconds(100));
  }
  EXPECT_EQ(frames_before, 15);
  frame();
  EXPECT_EQ(links->started(), 1u);
  EXPECT_FALSE(app().reconnect_deadline.has_value());
  EXPECT_TRUE(app().link_up);
  // The deadline was cleared by the connection, so a further frame must not start a second link.
  frame();
  EXPECT_EQ(links->started(), 1u);
}

// What the frame draws belongs to one application: a second one (another test,
// another instance) neither sees nor changes it.
TEST_F(FrameLoopTest, EachApplicationDrawsOnlyItsOwnParts) {
  int first_bar = 0;
  frame_parts_of(app()).status_bar = [&](GuiContext&, App&) { ++first_bar; };
  {
    // Both applications run on the same harness, so only the parts held by each one can keep their
    // bars apart. The counts are checked as zero or more than zero, not as an exact number of
    // calls.
    App second = make_app();
    second.windows = host_window_commands(gui_);
    int second_bar = 0;
    frame_parts_of(second).status_bar = [&](GuiContext&, App&) { ++second_bar; };
    gui_.frame([&](GuiContext& g) { second.update(g); });
    EXPECT_EQ(first_bar, 0) << "the second application drew the first one's bar";
    EXPECT_GT(second_bar, 0);
  }
  frame();
  EXPECT_GT(first_bar, 0) << "the first application's bar was replaced by the second's";
}

// The same key press has two meanings, decided by whether a text field has the keyboard: a typed
// space, or the transmit toggle. The field is a stand-alone one drawn in place of the status bar.
TEST_F(FrameLoopTest, SpaceInATextFieldOfTheMainBarIsIgnored) {
  connect();
  app().settings.tx_lock = true;
  std::string text;
  Rect field;
  frame_parts_of(app()).status_bar = [&](GuiContext&, App&) {
    ImGui::SetNextItemWidth(120);
    ImGui::InputText("##field", &text);
    // The field's place is known only once it has been drawn, hence the plain frame before the
    // mouse is aimed at its centre.
    field = last_item_rect();
  };
  gui_.state().focused = true;
  frame();
  // Press and release get a frame each, so that ImGui sees a button go down and then up, and gives
  // the field the keyboard.
  gui_.set_mouse(centre_of(field), true);
  frame();
  gui_.set_mouse(centre_of(field), false);
  frame();
  // The entry reads as key, pressed, repeat: the held-key frames further down differ from this one
  // only in the last flag.
  gui_.input().keys = {{static_cast<std::int32_t>(Key::Space), true, false}};
  gui_.input().text = " ";
  frame();
  EXPECT_FALSE(app().ptt_on);
  EXPECT_TRUE(sent().empty());
  // The space went into the text, which shows that the field really had the keyboard; without this
  // the two checks above could pass for the wrong reason.
  EXPECT_EQ(text, " ");

  // Out of the field (click elsewhere): Space keys the transmitter.
  gui_.set_mouse(ImVec2(600, 30), true);
  frame();
  gui_.set_mouse(ImVec2(600, 30), false);
  frame();
  gui_.clear_records();
  gui_.input().keys = {{static_cast<std::int32_t>(Key::Space), true, false}};
  frame();
  EXPECT_TRUE(app().ptt_on);
  EXPECT_EQ(sent(), std::vector<std::string>{describe(RadioCommand{cmd::SetPtt{true}})});
  EXPECT_GE(gui_.redraw_requests, 1);
  // Held down: the repeats do not toggle it back.
  for (int i = 0; i < 3; ++i) {
    gui_.input().keys = {{static_cast<std::int32_t>(Key::Space), true, true}};
    frame();
  }
  EXPECT_TRUE(app().ptt_on);
  EXPECT_TRUE(sent().empty());
}

// Records, when the link's audio is stopped, what the database held then.
class OrderProbeBridge final : public AudioBridge {
 public:
  // The probe runs inside `pause()`, at the very moment the audio is stopped, so it can look at
  // the state in the middle of a frame, which a check after the frame cannot.
  explicit OrderProbeBridge(std::function<void()> probe) : probe_(std::move(probe)) {}
  void pause() override { probe_(); }

 private:
  std::function<void()> probe_;
};

// The database is read from within the disconnection, through the bridge's probe. Had the settings
// been saved after the link went down, the probe would have found the earlier gain instead of 77,
// though the final state would look the same.
TEST_F(FrameLoopTest, ClosingSavesEverythingBeforeTheLinkGoesDown) {
  connect();
  app().settings.show_config_window = true;
  // Marked as already open, so the frame does not take it for a window that is opening.
  window_state(app(), WindowId::Config).open = true;
  frame();
  app().settings.af_gain = 77;
  std::string af_gain_at_disconnect;
  app().rx_bridge =
      std::make_unique<OrderProbeBridge>([&] { af_gain_at_disconnect = saved("af_gain"); });
  // The two rectangles have different widths, 533 outside and 540 inside, to tell which one is
  // saved: the expected 540 shows that the size comes from the inner one.
  gui_.state(window_key(WindowId::Config)).outer_rect = rect_at(333, 222, 533, 742);
  gui_.state(window_key(WindowId::Config)).inner_rect = rect_at(333, 252, 540, 760);
  gui_.state().close_requested = true;
  frame();
  EXPECT_EQ(af_gain_at_disconnect, "77");
  EXPECT_FALSE(app().link_up);
  EXPECT_EQ(saved("config_window_x"), "333");
  EXPECT_EQ(saved("config_window_width"), "540");
  const auto commands = sent();
  ASSERT_FALSE(commands.empty());
  // Ending the session is the last command queued; anything sent after it would fail here.
  EXPECT_EQ(commands.back(), describe(RadioCommand{cmd::EndSession{}}));
}

// The main bar takes the focus from the keyer, and that change raises the windows. "root" comes
// last, so the bar itself ends up in front. The expected list holds neither the hidden spectrum
// nor the gains window, although the latter is shown.
TEST_F(FrameLoopTest, MainBarFocusRaisesEveryShownWindowInOrderOnce) {
  app().settings.show_vfo_window = true;
  app().settings.show_mid_window = true;
  app().settings.show_right_window = true;
  app().scope.show_window = false;
  app().settings.show_clock_window = true;
  app().settings.show_gains_window = true;
  app().settings.show_keyer_window = true;
  gui_.state(window_key(WindowId::Keyer)).focused = true;
  frame();
  EXPECT_EQ(app().focused_window, std::optional<std::string>("keyer_window"));
  gui_.clear_records();

  gui_.state(window_key(WindowId::Keyer)).focused = false;
  gui_.state().focused = true;
  frame();
  std::vector<std::string> raised;
  for (const auto& c : gui_.commands) {
    if (c.command.kind == ViewportCommand::Kind::Focus) raised.push_back(c.viewport);
  }
  EXPECT_EQ(raised, (std::vector<std::string>{"vfo_window", "mid_window", "right_window",
                                              "clock_window", "keyer_window", "root"}));
  gui_.clear_records();
  // The main bar still has the focus in this frame, but did not just receive it: raising again on
  // each frame would keep taking the focus.
  frame();
  for (const auto& c : gui_.commands) EXPECT_NE(c.command.kind, ViewportCommand::Kind::Focus);
}

// One turn of the knob: `count` steps of `step` Hz, negative for down, from `frequency`. The name
// becomes part of the test's name, so it holds only letters, digits and underscores.
struct KnobCase {
  const char* name;
  std::uint64_t frequency;
  std::uint64_t step;
  std::int16_t count;
  std::uint64_t expected;
};

class KnobSteps : public FrameLoopTest, public ::testing::WithParamInterface<KnobCase> {};

// The product must saturate, not wrap. UINT64_MAX times 32767 wraps to minus 32767 modulo 2^64,
// which would turn 7'100'000 into 7'067'233, a plausible but wrong frequency; saturated, it goes
// past the top and is clamped to 74'800'000. The downward case ends at 30'000 in the same way,
// with a count whose magnitude, 32768, does not fit in an `int16_t`.
TEST_P(KnobSteps, StepsTimesTheTuningStepSaturateBeforeTheClamp) {
  const KnobCase c = GetParam();
  auto [sender, receiver] = make_channel<Rc28Event>();
  app().rc28_event_receiver = std::move(receiver);
  app().settings.frequency = c.frequency;
  app().settings.vfo_step = c.step;
  ASSERT_TRUE(sender.send(rc28_steps_word(c.count)));
  frame();
  EXPECT_EQ(app().settings.frequency, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Knob, KnobSteps,
    ::testing::Values(KnobCase{"down_three_khz", 7'100'000, 1000, -3, 7'097'000},
                      KnobCase{"up_one_step", 7'100'000, 10, 1, 7'100'010},
                      KnobCase{"overflow_up", 7'100'000, UINT64_MAX, 32767, 74'800'000},
                      KnobCase{"overflow_down", 7'100'000, UINT64_MAX, -32768, 30'000}),
    [](const auto& info) { return std::string(info.param.name); });

// Buttons act on the level in each word, not on the press: a button still held in a following word
// toggles again. The three words are handled in one frame. The first selects VFO 1, the second
// does nothing, the third goes back to VFO 0 and starts transmitting, so `SelectVfo{1}` is sent
// once only.
TEST_F(FrameLoopTest, KnobButtonsToggleOnEveryWordThatHoldsThem) {
  connect();
  auto [sender, receiver] = make_channel<Rc28Event>();
  app().rc28_event_receiver = std::move(receiver);
  auto [led_sender, led_receiver] = make_channel<Rc28LedWord>();
  app().rc28_led_sender = std::move(led_sender);
  // Button 1 pressed, released, then button 0 pressed while 1 is still held.
  ASSERT_TRUE(sender.send(rc28_buttons_word({false, true, false})));
  ASSERT_TRUE(sender.send(rc28_buttons_word({false, false, false})));
  ASSERT_TRUE(sender.send(rc28_buttons_word({true, true, false})));
  frame();
  EXPECT_EQ(app().settings.active_vfo, 0);  // toggled twice
  EXPECT_TRUE(app().ptt_on);
  const auto commands = sent();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), describe(RadioCommand{cmd::SelectVfo{1}})),
            1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), describe(RadioCommand{cmd::SetPtt{true}})),
            1);
  // A PTT report equal to the state sends nothing and does not touch the LEDs.
  while (led_receiver.try_recv().has_value()) {
  }
  // Button 0 is held in this word as in the last, but PTT, unlike the VFO button, follows the
  // level instead of toggling, and it is already on. The LED channel was emptied above so that a
  // word found now could only come from this frame.
  ASSERT_TRUE(sender.send(rc28_buttons_word({true, false, false})));
  frame();
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(led_receiver.try_recv().has_value());
}

// The plug word sets the knob's state and lights LED 3 (with LED 0 for transmit); button 2
// toggles the tuner on each word that holds it. One word per frame, in this order.
TEST_F(FrameLoopTest, KnobPlugWordsAndTheTunerButtonReachTheAppAndTheLeds) {
  connect();
  auto [sender, receiver] = make_channel<Rc28Event>();
  app().rc28_event_receiver = std::move(receiver);
  auto [led_sender, led_receiver] = make_channel<Rc28LedWord>();
  app().rc28_led_sender = std::move(led_sender);
  // One word from the knob, then the complete state expected after the frame. Empty lists are
  // expectations too: nothing sent, no LED word.
  struct Step {
    const char* what;
    Rc28Event word;
    bool knob;
    bool tuner;
    bool ptt;
    std::vector<std::string> commands;
    std::vector<Rc28LedWord> leds;
  };
  const std::string tuner_on = describe(RadioCommand{cmd::SetTuner{true}});
  const std::string tuner_off = describe(RadioCommand{cmd::SetTuner{false}});
  const std::string ptt_on = describe(RadioCommand{cmd::SetPtt{true}});
  // The rows depend on each other, since the application keeps its state from one to the next.
  // Transmission started in the fifth row goes on when the knob is lost, so the LED word then
  // keeps its low byte, 0x00000001, and gets the high one back, 0x01000001, once the knob returns.
  const Step steps[] = {
      {"knob plugged", kRc28KnobOpened, true, false, false, {}, {0x01000000}},
      {"tuner pressed", rc28_buttons_word({false, false, true}), true, true, false, {tuner_on}, {}},
      {"tuner released", rc28_buttons_word({false, false, false}), true, true, false, {}, {}},
      {"tuner pressed again",
       rc28_buttons_word({false, false, true}),
       true,
       false,
       false,
       {tuner_off},
       {}},
      {"transmit",
       rc28_buttons_word({true, false, false}),
       true,
       false,
       true,
       {ptt_on},
       {0x01000001}},
      {"knob lost", kRc28KnobLost, false, false, true, {}, {0x00000001}},
      {"knob back", kRc28KnobOpened, true, false, true, {}, {0x01000001}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(sender.send(step.word));
    frame();
    EXPECT_EQ(app().rc28_connected, step.knob);
    EXPECT_EQ(app().settings.tuner, step.tuner);
    EXPECT_EQ(app().ptt_on, step.ptt);
    EXPECT_EQ(sent(), step.commands);
    std::vector<Rc28LedWord> leds;
    // Reads until the channel is empty, so that an LED word too many fails the comparison as
    // surely as a missing one.
    for (auto r = led_receiver.try_recv(); r.has_value(); r = led_receiver.try_recv()) {
      leds.push_back(*r.value);
    }
    EXPECT_EQ(leds, step.leds);
  }
}

// Position and size are passed only in the opening frame; given again later, they would undo the
// operator's own moves and resizes. The gains window differs: its size, 320 by 540, is passed on
// later frames as well, and only its position is left out.
TEST_F(FrameLoopTest, WindowsGetTheirSavedGeometryOnlyOnTheOpeningFrame) {
  app().settings.show_vfo_window = true;
  window_state(app(), WindowId::Vfo).open = false;
  app().settings.vfo_window_x = 12;
  app().settings.vfo_window_y = 34;
  app().settings.vfo_window_width = 470;
  app().settings.vfo_window_height = 560;
  app().settings.show_gains_window = true;
  frame();
  const ViewportOptions& vfo = gui_.shown_options.at("vfo_window");
  EXPECT_EQ(vfo.title, "🎛 Double VFO & Modes");
  EXPECT_EQ(vfo.position, (Vec2f{12, 34}));
  EXPECT_EQ(vfo.inner_size, (Vec2f{470, 560}));
  EXPECT_EQ(vfo.min_inner_size, (Vec2f{460, 548}));
  EXPECT_TRUE(window_state(app(), WindowId::Vfo).open);
  const ViewportOptions& gains = gui_.shown_options.at("gains_window");
  EXPECT_EQ(gains.inner_size, (Vec2f{320, 540}));
  // No saved place, but placed as it opens.
  EXPECT_TRUE(gains.position.has_value());
  EXPECT_FALSE(gains.min_inner_size.has_value());

  frame();
  EXPECT_FALSE(gui_.shown_options.at("vfo_window").position.has_value());
  EXPECT_FALSE(gui_.shown_options.at("vfo_window").inner_size.has_value());
  EXPECT_EQ(gui_.shown_options.at("gains_window").inner_size, (Vec2f{320, 540}));
  EXPECT_FALSE(gui_.shown_options.at("gains_window").position.has_value());
}

// Three windows start at (300, 200) and the fourth at (300, 180). Two corners count as spread when
// they differ by at least `kCascadeStep` on one axis.
TEST_F(FrameLoopTest, WindowsOpeningOnOneCornerAreSpreadSoThatEachTitleShows) {
  for (const FloatingWindow& w : window_table()) *window_fields(app(), w.id).show = false;
  const WindowId stacked[] = {WindowId::Keyer, WindowId::Wiki, WindowId::Csv, WindowId::MemManager};
  // `window_fields` gives pointers into the application's own settings, so writing through them
  // changes what the next frame reads.
  for (WindowId id : stacked) {
    const WindowFields f = window_fields(app(), id);
    *f.show = true;
    *f.x = 300;
    *f.y = id == WindowId::MemManager ? 180 : 200;
  }
  frame();
  std::vector<Vec2f> corners;
  for (WindowId id : stacked) {
    const std::string key(window_key(id));
    ASSERT_TRUE(gui_.shown_options.count(key)) << key;
    const std::optional<Vec2f> at = gui_.shown_options.at(key).position;
    ASSERT_TRUE(at.has_value()) << key;
    // The shift is written back to the settings, so that the saved place and the place on the
    // screen agree.
    const WindowFields f = window_fields(app(), id);
    EXPECT_EQ((Vec2f{*f.x, *f.y}), *at) << key << ": the saved position follows";
    for (const Vec2f& other : corners) {
      EXPECT_FALSE(std::fabs(at->x - other.x) < kCascadeStep &&
                   std::fabs(at->y - other.y) < kCascadeStep)
          << key << " opens on another window's corner";
    }
    corners.push_back(*at);
  }
  // Shown again later on the corner of an open window: moved as well.
  app().settings.show_info_window = false;
  // `show_info_window` is the flag of the wiki window. The frame run while it is hidden makes the
  // next showing a new opening, which is when a place is chosen.
  window_state(app(), WindowId::Wiki).open = false;
  frame();
  app().settings.wiki_window_x = app().settings.csv_window_x;
  app().settings.wiki_window_y = app().settings.csv_window_y;
  app().settings.show_info_window = true;
  frame();
  const std::optional<Vec2f> wiki = gui_.shown_options.at("wiki_window").position;
  ASSERT_TRUE(wiki.has_value());
  EXPECT_FALSE(std::fabs(wiki->x - app().settings.csv_window_x) < kCascadeStep &&
               std::fabs(wiki->y - app().settings.csv_window_y) < kCascadeStep);
}

// Tool windows opened one after the other, as from the menu, at their
// first-start places (where the wiki and the CSV window overlap): each new one
// is raised and opens with its title bar clear of the windows already open.
TEST_F(FrameLoopTest, AWindowOpenedAfterOthersIsRaisedWithItsTitleBarClearOfThem) {
  for (const FloatingWindow& w : window_table()) *window_fields(app(), w.id).show = false;
  app().settings.show_menu_window = true;
  frame();
  std::vector<Rect> before;
  // Outer rectangle of a window placed at `at`: its fixed size, or else the saved size raised to
  // the row's minimum, plus the title bar's height. The saved size is read only for a row without
  // a fixed size.
  const auto outer_of = [&](WindowId id, Vec2f at) {
    const FloatingWindow& row = floating_window(id);
    const WindowFields f = window_fields(app(), id);
    const Vec2f inner = row.fixed_size ? *row.fixed_size
                                       : Vec2f{std::max(*f.width, row.min_size.x),
                                               std::max(*f.height, row.min_size.y)};
    return Rect{at, {at.x + inner.x, at.y + inner.y + kTitleBarAllowance}};
  };
  before.push_back(
      outer_of(WindowId::Menu, {app().settings.menu_window_x, app().settings.menu_window_y}));
  for (WindowId id : {WindowId::Keyer, WindowId::Wiki, WindowId::Csv, WindowId::Gains}) {
    const std::string key(window_key(id));
    *window_fields(app(), id).show = true;
    frame();
    ASSERT_TRUE(gui_.shown_options.count(key)) << key;
    const std::optional<Vec2f> at = gui_.shown_options.at(key).position;
    ASSERT_TRUE(at.has_value()) << key;
    const WindowFields f = window_fields(app(), id);
    // A window without a saved place has null position fields, so there is nothing to compare.
    if (f.x) {
      EXPECT_EQ((Vec2f{*f.x, *f.y}), *at) << key << ": the saved position follows";
    }
    const Rect outer = outer_of(id, *at);
    // The gains window finds no room near its place clear of all four: its
    // title bar keeps clear of theirs.
    const bool bodies_too = id != WindowId::Gains;
    for (const Rect& r : before) {
      const float bottom = bodies_too ? r.max.y : r.min.y + kTitleBarAllowance;
      // Checks the new window's title bar strip, not its whole body, against each earlier window:
      // apart when it lies wholly right, left, above or below. For the gains window `bottom`
      // shrinks the earlier window to its own title bar.
      const bool apart = outer.max.x <= r.min.x || r.max.x <= outer.min.x ||
                         outer.min.y + kTitleBarAllowance <= r.min.y || bottom <= outer.min.y;
      EXPECT_TRUE(apart) << key << "'s title bar under a window opened before it";
    }
    EXPECT_TRUE(std::any_of(gui_.commands.begin(), gui_.commands.end(),
                            [&](const auto& c) {
                              return c.viewport == key &&
                                     c.command.kind == ViewportCommand::Kind::Focus;
                            }))
        << key << " not raised";
    before.push_back(outer);
    frame();  // open from here on
  }
}

// On a 1366 x 768 screen under openbox (title bars 20 high, borders of 1 at
// the sides and 5 below), the double VFO, reception, bands, menu and spectrum
// windows open where the window system shows them: the keyer opened from the
// menu takes the room left below the spectrum's title bar, hiding no title
// bar, rather than the spectrum's title bar being buried under it; closed and
// opened again, it stays clear of them.
TEST_F(FrameLoopTest, AWindowOpenedFromTheMenuHidesNoTitleBarTheWindowSystemDraws) {
  for (const FloatingWindow& w : window_table()) *window_fields(app(), w.id).show = false;
  // The usable screen starts at y = 66, below a strip kept at the top.
  gui_.screen = Rect{{0, 66}, {1366, 768}};
  struct Shown {
    WindowId id;
    Rect outer;
  };
  const Shown shown[] = {
      {WindowId::Vfo, {{10, 80}, {472, 653}}},      {WindowId::Reception, {{480, 80}, {762, 650}}},
      {WindowId::Bands, {{770, 80}, {1088, 593}}},  {WindowId::Menu, {{1089, 80}, {1331, 659}}},
      {WindowId::Scope, {{480, 300}, {1086, 715}}},
  };
  // Takes off the borders named above: the double VFO's outer (10, 80)-(472, 653) gives the inner
  // (11, 100)-(471, 648).
  const auto inner_of = [](const Rect& outer) {
    return Rect{{outer.min.x + 1, outer.min.y + 20}, {outer.max.x - 1, outer.max.y - 5}};
  };
  for (const Shown& w : shown) {
    const WindowFields f = window_fields(app(), w.id);
    *f.show = true;
    *f.x = w.outer.min.x;
    *f.y = w.outer.min.y;
    // No window system runs here, so the rectangles it would report are put in by hand, the outer
    // one with its borders and the inner one without.
    ViewportInfo& info = gui_.state(window_key(w.id));
    info.outer_rect = w.outer;
    info.inner_rect = inner_of(w.outer);
  }
  frame();
  frame();
  const auto title_bar = [](const Rect& outer) {
    return Rect{outer.min, {outer.max.x, outer.min.y + 20}};
  };
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
    app().settings.show_keyer_window = true;
    frame();
    const std::optional<Vec2f> at = gui_.shown_options.at("keyer_window").position;
    ASSERT_TRUE(at.has_value());
    // The keyer's 717 by 412 inside grows by two side borders, and by 20 above and 5 below, to 719
    // by 437. To stay on the screen its top can be at 331 at most, and the spectrum's title bar
    // ends at 320: if it passes under that bar, only 320 to 331 is left.
    const Rect keyer{*at, {at->x + 717 + 2, at->y + 412 + 25}};
    EXPECT_LE(keyer.max.y, 768.0f);
    for (const Shown& w : shown) {
      const Rect bar = title_bar(w.outer);
      const bool apart = keyer.max.x <= bar.min.x || bar.max.x <= keyer.min.x ||
                         keyer.max.y <= bar.min.y || bar.max.y <= keyer.min.y;
      EXPECT_TRUE(apart) << "the keyer at " << at->x << "," << at->y << " hides the title bar of "
                         << window_key(w.id);
    }
    // The keyer's place is reported back as a window system would do, so the second opening
    // follows a window that really stood there.
    ViewportInfo& info = gui_.state("keyer_window");
    info.outer_rect = keyer;
    info.inner_rect = inner_of(keyer);
    frame();
    // Closed from the menu.
    app().settings.show_keyer_window = false;
    window_state(app(), WindowId::Keyer).open = false;
    frame();
  }
}

// The flags can be set in whatever order; the windows come out in the fixed one. Hiding a window
// also resets its open state and its frame count, so that showing it again counts as an opening.
TEST_F(FrameLoopTest, WindowsAreShownInTheirFixedOrderWhileTheirFlagIsSet) {
  app().settings.show_info_window = true;
  app().settings.show_config_window = true;
  app().settings.show_mem_manager = true;
  app().settings.show_csv_manager = true;
  app().settings.show_gains_window = true;
  app().settings.show_keyer_window = true;
  app().settings.show_menu_window = true;
  app().settings.show_vfo_window = true;
  app().settings.show_mid_window = true;
  app().settings.show_right_window = true;
  app().scope.show_window = true;
  app().settings.show_clock_window = true;
  frame();
  EXPECT_EQ(gui_.shown, (std::vector<std::string>{
                            "wiki_window", "config_window", "mem_manager_window", "csv_window",
                            "gains_window", "keyer_window", "menu_window", "vfo_window",
                            "mid_window", "right_window", "scope_window", "clock_window"}));
  app().settings.show_mid_window = false;
  app().settings.show_menu_window = false;
  frame();
  EXPECT_EQ(std::count(gui_.shown.begin(), gui_.shown.end(), "mid_window"), 0);
  EXPECT_FALSE(window_state(app(), WindowId::Menu).open);
  EXPECT_EQ(window_state(app(), WindowId::Menu).frames_since_open, 0u);
}

// The flag loaded as set is enough to open the window, and the frame must leave it set.
TEST_F(FrameLoopTest, KeyerWindowSavedOpenOpensOnTheFirstFrame) {
  app().settings.show_keyer_window = true;
  app().settings.keyer_window_x = 77;
  app().settings.keyer_window_y = 88;
  frame();
  EXPECT_TRUE(app().settings.show_keyer_window);
  ASSERT_TRUE(gui_.shown_options.count("keyer_window"));
  EXPECT_EQ(gui_.shown_options.at("keyer_window").position, (Vec2f{77, 88}));
  // Hidden, it is no longer shown.
  app().settings.show_keyer_window = false;
  frame();
  EXPECT_FALSE(app().settings.show_keyer_window);
  EXPECT_EQ(gui_.shown_options.count("keyer_window"), 0u);
}

// A minimised main bar is first restored, then focused, then titled, in that order. Once it is no
// longer minimised only the title is sent, so the bar does not take the focus on each frame.
TEST_F(FrameLoopTest, UpdateRestoresAMinimisedMainBarAndTitlesItEveryFrame) {
  gui_.state().minimised = true;
  frame();
  ASSERT_GE(gui_.commands.size(), 3u);
  EXPECT_EQ(gui_.commands[0].command, ViewportCommand::minimised(false));
  EXPECT_EQ(gui_.commands[1].command, ViewportCommand::focus());
  EXPECT_EQ(gui_.commands[2].command, ViewportCommand::title("window_title - v18.0.1"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gui_.commands[i].viewport, "root");
  gui_.clear_records();
  gui_.state().minimised = false;
  frame();
  ASSERT_EQ(gui_.commands.size(), 1u);
  EXPECT_EQ(gui_.commands[0].command.kind, ViewportCommand::Kind::Title);
}

TEST_F(FrameLoopTest, NewNamesAskTheGuiForTheGlyphsOfTheirCharactersOnce) {
  // Tells whether each character was asked for; others in the request are allowed, as it may hold
  // the rest of the names too.
  const auto holds = [](const std::vector<char32_t>& asked, std::u32string_view chars) {
    return std::all_of(chars.begin(), chars.end(), [&](char32_t c) {
      return std::find(asked.begin(), asked.end(), c) != asked.end();
    });
  };
  frame();
  EXPECT_TRUE(gui_.glyph_requests.empty()) << "the start-up names are the host's own";

  // A memory stored from the form.
  app().form_category = "Radio";
  app().form_name = "NHK 東京";
  app().form_frequency_text = "6.175";
  store_memory_form(app());
  frame();
  // A second frame with the same names must not ask again: one request for each change of the
  // names.
  frame();
  ASSERT_EQ(gui_.glyph_requests.size(), 1u);
  EXPECT_TRUE(holds(gui_.glyph_requests[0], U"東京"));

  // An EiBi backup restored.
  {
    // The inner scope closes the file, so that its text is written out before the import reads it.
    std::ofstream csv(app().services().working_dir / "eibi_backup.csv");
    csv << "frequency;station;time;language;target\n9580000;中国国际广播电台;0000-2400;M;AS\n";
  }
  import_eibi_csv(app());
  frame();
  ASSERT_EQ(gui_.glyph_requests.size(), 2u);
  // The second request covers the characters of the first as well, not only the new ones: 東京 from
  // the stored memory is still in it.
  EXPECT_TRUE(holds(gui_.glyph_requests[1], U"東京中国际广播电台"));
  frame();
  EXPECT_EQ(gui_.glyph_requests.size(), 2u);
}

TEST_F(FrameLoopTest, ThemeOfTheSettingsColoursEveryWindowOfTheFrame) {
  app().settings.selected_theme = 3;
  app().settings.show_menu_window = true;
  ImU32 menu_bg = 0;
  // The colour is taken while the menu is being drawn, since it is the style in force inside the
  // frame that matters.
  frame_parts_of(app()).main_menu = [&](App&, GuiContext&) {
    menu_bg = ImGui::GetColorU32(ImGuiCol_WindowBg);
  };
  frame();
  EXPECT_EQ(menu_bg, IM_COL32(244, 245, 247, 255));
  // Puts theme 0 back: the call takes no application, so the style it sets is not tied to this
  // test's one. The check above is an EXPECT, so this runs even when it fails.
  apply_theme(0);
}

}  // namespace
}  // namespace corvane
