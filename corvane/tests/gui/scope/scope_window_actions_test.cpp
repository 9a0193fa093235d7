// What the spectrum window's controls do to the application: the stream switch
// and the span box with the link down, up and synced; click and wheel tuning;
// arrow keys; pacing; the texture upload.
#include "gui/scope/scope_window_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/app/app_test_support.h"
#include "gui/scope/scope_window_math.h"
#include "scope_window_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// How far the connection has come. UpNotSynced is connected without the synchronisation that
// connect_and_sync completes, a state in which some controls already send and others must still
// refuse.
enum class Link { Down, UpNotSynced, Synced };

class ScopeActionsTest : public AppFixture {
 protected:
  // The application is held in an optional so that it can be built once the fixture is ready, and
  // replaced in the middle of a test by another emplace.
  void SetUp() override { app.emplace(make_app()); }
  App& a() { return *app; }

  // Down needs no action because a fresh application has no link. A failed ASSERT leaves this
  // helper only, not the calling test, which carries on.
  void bring(Link link) {
    if (link == Link::UpNotSynced) {
      ASSERT_TRUE(a().connect().ok());
    }
    if (link == Link::Synced) connect_and_sync(a());
  }
  // Reading empties the queue, so the result covers the commands since the last drain. Before a
  // link has been started there is no queue to read, hence the early empty result.
  std::vector<std::string> sent() {
    if (links->started() == 0) return {};
    return describe_all(drain(links->commands()));
  }

  std::optional<App> app;
};

TEST_F(ScopeActionsTest, StreamSwitchSendsWhileTheLinkIsUpSyncedOrNot) {
  for (Link link : {Link::UpNotSynced, Link::Synced}) {
    // A new application for each link state, so the stream switch starts off again and nothing
    // carries over from the turn before.
    app.emplace(make_app());
    bring(link);
    // Throws away what connecting and synchronising queued, leaving just the commands of the
    // switch for the check below.
    drain(links->commands());
    const Instant before = a().last_local_action;
    // The test clock moves only when told to. Without this advance the new stamp could equal the
    // old one and the strict comparison would fail.
    clock->advance(milliseconds(700));
    toggle_scope_stream(a());
    EXPECT_TRUE(a().scope.stream_enabled);
    EXPECT_GT(a().last_local_action, before);
    toggle_scope_stream(a());
    EXPECT_FALSE(a().scope.stream_enabled);
    EXPECT_THAT(sent(), ElementsAre(describe(cmd::SetScopeEnabled{true}),
                                    describe(cmd::SetScopeEnabled{false})));
  }
}

TEST_F(ScopeActionsTest, StreamSwitchAfterDisconnectChangesOnlyTheRecord) {
  connect_and_sync(a());
  a().disconnect();
  drain(links->commands());
  clock->advance(milliseconds(700));
  // This is the stored stamp of an earlier action, not the current time, so it may be read after
  // the clock has moved.
  const Instant before = a().last_local_action;
  toggle_scope_stream(a());
  EXPECT_TRUE(a().scope.stream_enabled);
  // The switch counts as a local action even though no command goes out.
  EXPECT_GT(a().last_local_action, before);
  EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(ScopeActionsTest, SpanSentOnceAndOnlyWhenItChanges) {
  bring(Link::UpNotSynced);
  drain(links->commands());
  // The first selection below proves something only if 50 kHz is already the current span.
  ASSERT_EQ(a().scope.span, 50'000u);
  EXPECT_FALSE(select_scope_span(a(), 50'000));
  EXPECT_TRUE(select_scope_span(a(), 5'000));
  EXPECT_FALSE(select_scope_span(a(), 5'000));
  EXPECT_TRUE(select_scope_span(a(), 1'000'000));
  EXPECT_EQ(a().scope.span, 1'000'000u);
  // Four selections give two commands: the two that repeated the current span return false and
  // send nothing.
  EXPECT_THAT(sent(), ElementsAre(describe(cmd::SetScopeSpan{5'000}),
                                  describe(cmd::SetScopeSpan{1'000'000})));
}

TEST_F(ScopeActionsTest, SpanWithTheLinkDownIsKeptAndStamped) {
  clock->advance(milliseconds(700));
  const Instant before = a().last_local_action;
  EXPECT_TRUE(select_scope_span(a(), 200'000));
  EXPECT_EQ(a().scope.span, 200'000u);
  EXPECT_GT(a().last_local_action, before);
  // Choosing a span must not open a link by itself; the value is merely kept in the scope state.
  EXPECT_EQ(links->started(), 0u);
}

TEST_F(ScopeActionsTest, PaletteChoiceRecoloursEvenTheCurrentOne) {
  a().scope.history.assign(1, ScopeRow(a().scope.width, 185));  // full scale
  a().scope.rebuild_waterfall_image();
  // Cleared by hand so that the flag can be set again only by the palette selection that follows.
  a().scope.dirty = false;
  select_waterfall_palette(a(), 0);  // already Rainbow
  EXPECT_TRUE(a().scope.dirty);
  EXPECT_EQ(a().scope.pixels[0], make_pixel(255, 0, 0));
  select_waterfall_palette(a(), 6);
  EXPECT_EQ(a().scope.palette, 6);
  EXPECT_EQ(a().scope.pixels[0], make_pixel(255, 255, 255));
  // The index equal to the width is the first pixel of the second row. The history holds a single
  // row, so this one keeps the background colour.
  EXPECT_EQ(a().scope.pixels[a().scope.width], kOpaqueBlack);  // no history row 1
}

TEST_F(ScopeActionsTest, ClickTunesOnTheGridAndTheModelClamps) {
  struct Case {
    std::uint64_t frequency;
    std::uint32_t span;
    float fraction;
    std::uint64_t expected;
  };
  // The target is centre - span / 2 + fraction * span, rounded to the grid. For 14,074,050 Hz at
  // the left edge of 50 kHz that is 14,049,050, which rounds up to 14,049,100. The left edge at
  // 30,000 Hz with a 1 MHz span would be -470,000 and is held at 30,000; the right edge at
  // 74,700,000 would be 75,200,000 and is held at 74,800,000.
  const Case cases[] = {
      {14'074'000, 50'000, 0.0f, 14'049'000},   {14'074'050, 50'000, 0.0f, 14'049'100},
      {14'074'000, 100'000, 0.75f, 14'099'000}, {7'100'000, 5'000, 1.0f, 7'102'500},
      {30'000, 1'000'000, 0.0f, 30'000},        {74'700'000, 1'000'000, 1.0f, 74'800'000},
      {14'074'000, 50'000, 0.5f, 14'074'000},
  };
  for (const Case& c : cases) {
    a().set_frequency(static_cast<std::int64_t>(c.frequency));
    // Stops the test if the starting frequency was itself altered by the limits, since the
    // expected values assume it was taken as given.
    ASSERT_EQ(a().settings.frequency, c.frequency);
    a().scope.span = c.span;
    scope_click_tune(a(), c.fraction);
    EXPECT_EQ(a().settings.frequency, c.expected)
        << c.frequency << " " << c.span << " " << c.fraction;
  }
}

TEST_F(ScopeActionsTest, WheelStepsOnceWhateverTheAmount) {
  a().settings.vfo_step = 1'000;
  a().set_frequency(14'074'000);
  // A zero amount is reported as not handled and leaves the frequency alone.
  EXPECT_FALSE(scope_wheel_tune(a(), 0.0f));
  EXPECT_EQ(a().settings.frequency, 14'074'000u);
  EXPECT_TRUE(scope_wheel_tune(a(), 3.0f));
  EXPECT_EQ(a().settings.frequency, 14'075'000u);
  // Only the sign counts: a quarter notch down moves a full 1,000 Hz, just as three notches up
  // did.
  EXPECT_TRUE(scope_wheel_tune(a(), -0.25f));
  EXPECT_EQ(a().settings.frequency, 14'074'000u);

  // Below the bottom, also when the step is larger than the frequency.
  a().set_frequency(30'500);
  EXPECT_TRUE(scope_wheel_tune(a(), -1.0f));
  // 30,500 - 1,000 = 29,500 lies under the lower limit, so the result is 30,000.
  EXPECT_EQ(a().settings.frequency, 30'000u);
  // The step now exceeds the frequency of 30,000, where a plain unsigned subtraction would wrap
  // round to a huge value. The call still returns true although the frequency cannot move.
  a().settings.vfo_step = 1'000'000;
  EXPECT_TRUE(scope_wheel_tune(a(), -1.0f));
  EXPECT_EQ(a().settings.frequency, 30'000u);
}

// Builds the input of one frame. The key events keep the order given, which matters because a step
// change affects the tuning keys after it.
ViewportInfo arrows(bool focused, std::vector<Key> keys) {
  ViewportInfo info;
  info.focused = focused;
  for (Key k : keys) info.input.key_events.push_back({static_cast<std::int32_t>(k), true, true});
  return info;
}

TEST_F(ScopeActionsTest, ArrowKeysOnlyWhenSyncedFocusedAndFree) {
  a().settings.vfo_step = 1'000;
  a().set_frequency(7'100'000);
  // Not synced.
  EXPECT_FALSE(scope_arrow_keys(a(), arrows(true, {Key::Up}), false));
  connect_and_sync(a());
  EXPECT_FALSE(scope_arrow_keys(a(), arrows(false, {Key::Up}), false));
  // The final argument blocks the arrow keys even though the link is synced and the window has the
  // focus.
  EXPECT_FALSE(scope_arrow_keys(a(), arrows(true, {Key::Up}), true));
  EXPECT_EQ(a().settings.frequency, 7'100'000u);

  // Left climbs the ladder, then Up tunes by the new step (repeats count).
  EXPECT_TRUE(scope_arrow_keys(a(), arrows(true, {Key::Left, Key::Up}), false));
  EXPECT_EQ(a().settings.vfo_step, 10'000u);
  EXPECT_EQ(a().settings.frequency, 7'110'000u);
  // Right takes the step from 10,000 back to 1,000 before Down applies it, giving 7,109,000.
  // Handled in the other order, the result would be 7,100,000.
  EXPECT_TRUE(scope_arrow_keys(a(), arrows(true, {Key::Right, Key::Down}), false));
  EXPECT_EQ(a().settings.vfo_step, 1'000u);
  EXPECT_EQ(a().settings.frequency, 7'109'000u);
  EXPECT_FALSE(scope_arrow_keys(a(), arrows(true, {Key::Space}), false));
}

TEST_F(ScopeActionsTest, UnthrottledOnDynamicWheelOverTheWindowOrAKeyHeld) {
  struct Case {
    std::uint8_t profile;
    bool pointer;
    float wheel;
    bool key_down;
    bool expected;
  };
  // Profile 1 is enough alone. Under profile 0 the wheel counts only with the pointer over the
  // window, and the pointer without wheel movement does not count, while a held key needs no
  // pointer.
  const Case cases[] = {
      {0, false, 0, false, false}, {1, false, 0, false, true}, {0, true, 1, false, true},
      {0, false, 1, false, false}, {0, true, 0, false, false}, {0, false, 0, true, true},
  };
  for (const Case& c : cases) {
    a().settings.performance_profile = c.profile;
    ViewportInfo info;
    if (c.pointer) info.pointer = Vec2f{10, 10};
    info.input.wheel_y = c.wheel;
    if (c.key_down) info.input.keys_down = {static_cast<std::int32_t>(Key::Up)};
    EXPECT_EQ(scope_window_unthrottled(a(), info), c.expected)
        << int(c.profile) << c.pointer << c.wheel << c.key_down;
  }
}

TEST_F(ScopeActionsTest, TextureUploadedWhenDirtyAndOnlyThen) {
  HeadlessGui gui;
  ScopeState& scope = a().scope;
  // A new scope state starts dirty and without a texture, so the first step uploads an image
  // before a sweep has arrived.
  ASSERT_TRUE(scope.dirty);
  ASSERT_FALSE(scope.texture);
  std::vector<UploadRecordingGui::Upload> uploads;
  // The recorder lives for one viewport call only, so its uploads are moved out to the list that
  // the test inspects between frames.
  auto step = [&] {
    gui.frame([&](GuiContext& g) {
      g.show_viewport(kScope, ViewportOptions{}, [&](GuiContext& vg) {
        UploadRecordingGui rec(vg);
        upload_waterfall(rec, scope);
        for (auto& u : rec.uploads) uploads.push_back(std::move(u));
      });
    });
  };

  step();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].width, 475);
  EXPECT_EQ(uploads[0].height, 100);
  ASSERT_TRUE(scope.texture.has_value());
  EXPECT_EQ(*scope.texture, reinterpret_cast<std::uintptr_t>(uploads[0].id));
  EXPECT_FALSE(scope.dirty);

  step();
  EXPECT_EQ(uploads.size(), 1u);  // nothing changed

  // 475 levels match the current width, so the image size stays the same. At 185, full scale, the
  // new row shows as red in the first pixel, which means the newest sweep is at the top.
  const std::vector<std::uint8_t> sweep(475, 185);
  scope.push_sweep(sweep);
  step();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(uploads[1].id), *scope.texture);  // in place
  EXPECT_EQ(uploads[1].pixels, scope.pixels);
  EXPECT_EQ(uploads[1].pixels[0], make_pixel(255, 0, 0));

  // A sweep of another length: the same texture at the new size.
  scope.push_sweep(std::vector<std::uint8_t>(500, 185));
  step();
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[2].width, 500);
  // The handle is unchanged after the resize, so whoever draws with it does not need a new one.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(uploads[2].id), *scope.texture);
  EXPECT_FALSE(scope.dirty);
}

TEST_F(ScopeActionsTest, InconsistentImageIsNotUploaded) {
  HeadlessGui gui;
  ScopeState& scope = a().scope;
  // The image should hold 475 * 100 = 47,500 pixels and is now one short. Uploading it at its
  // stated size would read past the end of the buffer.
  scope.pixels.pop_back();
  std::vector<UploadRecordingGui::Upload> uploads;
  gui.frame([&](GuiContext& g) {
    g.show_viewport(kScope, ViewportOptions{}, [&](GuiContext& vg) {
      UploadRecordingGui rec(vg);
      EXPECT_FALSE(upload_waterfall(rec, scope));
      uploads = std::move(rec.uploads);
    });
  });
  EXPECT_THAT(uploads, IsEmpty());
  // The flag stays set after the refusal, so the upload is still due.
  EXPECT_TRUE(scope.dirty);
  EXPECT_FALSE(scope.texture.has_value());
}

}  // namespace
}  // namespace corvane::testing
