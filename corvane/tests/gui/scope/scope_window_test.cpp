// The spectrum and waterfall window drawn in the headless harness: the texture
// upload, the pointer marker and readout one frame late, click-to-tune and the
// wheel over both plots, the stream switch and the span box with the commands
// that reach the link, the arrow keys, and the viewport callback's rules.
#include "gui/scope/scope_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/scope/scope_window_math.h"
#include "gui/view_layout/widgets.h"
#include "scope_window_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests run real frames through the headless GUI and judge the result from the draw data, the
// app state or the commands drained from the link. One app, one GUI and one list of uploads last
// for a whole test, so pointer, frequency and uploads carry over from step to step. Plot positions
// are read back from drawn vertices by spectrum() and waterfall(), which draw frames of their own
// to get them. The last test goes through the viewport callback instead of scope_frame.
const ImU32 kButtonShadowColour = IM_COL32(15, 15, 18, 255);

// Bounds of what is drawn with texture `id`.
std::optional<Rect> textured_bounds(HeadlessGui& gui, std::optional<std::uint64_t> id) {
  const ImDrawData* data = gui.draw_data(kScope);
  if (data == nullptr || !id) return std::nullopt;
  std::optional<Rect> r;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (reinterpret_cast<std::uintptr_t>(cmd.GetTexID()) != *id) continue;
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        // Indices are relative to the command's own vertex base, so VtxOffset has to be added to
        // reach the right vertex in the shared buffer.
        const ImVec2 p =
            list.VtxBuffer[static_cast<int>(cmd.VtxOffset +
                                            list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])]
                .pos;
        // The first vertex seeds both corners; starting from a zero Rect would stretch the box to
        // the origin.
        if (!r) r = Rect{{p.x, p.y}, {p.x, p.y}};
        r->min.x = std::min(r->min.x, p.x);
        r->min.y = std::min(r->min.y, p.y);
        r->max.x = std::max(r->max.x, p.x);
        r->max.y = std::max(r->max.y, p.y);
      }
    }
  }
  return r;
}

// Screen position of a plot. `fraction` runs from 0 at the left edge to 1 at the right, while y is
// an absolute coordinate: with left 8 and width 588, at(0.25f, y) gives x = 155.
struct Plot {
  float left = 0, top = 0, width = 0, bottom = 0;
  ImVec2 at(float fraction, float y) const { return ImVec2(left + width * fraction, y); }
  float middle() const { return (top + bottom) * 0.5f; }
};

class ScopeWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    // The wheel and arrow key tests expect moves of exactly this 1 kHz step.
    a().settings.vfo_step = 1'000;
    a().set_frequency(14'074'000);
    a().scope.show_window = true;
    a().scope.spectrum = {160, 160};
    // Starts without a pointer, so that no hover is stored until a test places one.
    gui.set_mouse(std::nullopt, false, kScope);
  }

  App& a() { return *app; }
  // Uploads are appended and never cleared, so the counts in the tests are totals since the start
  // of the test.
  void frame() { scope_frame(gui, a(), &uploads); }

  // ImGui reads the style from the current context and the viewport has its own, so that one is
  // made current for the lookup and the previous one is put back.
  ImU32 style_colour(ImGuiCol which) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui.context_of(kScope));
    const ImU32 c = ImGui::GetColorU32(which);
    ImGui::SetCurrentContext(previous);
    return c;
  }

  Plot spectrum() {
    frame();
    Plot p;
    // The spectrum's line and wash are one image over the whole plot.
    const std::optional<Rect> image = textured_bounds(gui, a().scope.spectrum_image.texture);
    // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. On failure
    // a zero-sized plot comes back, which the callers' width checks catch.
    EXPECT_TRUE(image.has_value());
    if (!image) return p;
    p.left = image->min.x;
    p.width = image->max.x - image->min.x;
    p.top = image->min.y;
    p.bottom = image->max.y;
    EXPECT_FLOAT_EQ(p.bottom - p.top, kSpectrumPlotHeight);
    return p;
  }

  // The centre line gives only the vertical extent; left and width are taken from the spectrum
  // above. A call draws two frames, its own and the one inside spectrum(), and the line is
  // measured in the second.
  Plot waterfall() {
    frame();
    Plot p;
    const Plot s = spectrum();
    const std::optional<Rect> line =
        bounds_of(gui, kScope, straight_colour(Rgba{0, 86, 40, 30}));  // dashed centre line
    EXPECT_TRUE(line.has_value());
    if (!line) return p;
    p.left = s.left;
    p.width = s.width;
    p.top = line->min.y;
    p.bottom = line->max.y;
    return p;
  }

  // Takes three frames: the pointer arrives, presses, then releases. ImGui needs to see the hover
  // and both button edges in separate frames, and its buttons fire on release by default.
  void click(ImVec2 pos) {
    gui.set_mouse(pos, false, kScope);
    frame();
    gui.set_mouse(pos, true, kScope);
    frame();
    gui.set_mouse(pos, false, kScope);
    frame();
  }

  // Draining empties the channel, so a call returns only what was queued since the last drain.
  // Without a started link there is no channel to read, hence the early return.
  std::vector<std::string> sent() {
    if (links->started() == 0) return {};
    return describe_all(drain(links->commands()));
  }

  HeadlessGui gui{ImVec2(900, 45)};
  // Empty until SetUp has run; a() dereferences it without a check.
  std::optional<App> app;
  std::vector<UploadRecordingGui::Upload> uploads;

  std::vector<UploadRecordingGui::Upload> uploads_of(std::optional<std::uint64_t> id) const {
    std::vector<UploadRecordingGui::Upload> out;
    for (const auto& u : uploads) {
      if (id && reinterpret_cast<std::uintptr_t>(u.id) == *id) out.push_back(u);
    }
    return out;
  }
};

TEST_F(ScopeWindowTest, WaterfallAndSpectrumUploadedOnTheFirstFrameThenOnlyAfterAChange) {
  ASSERT_FALSE(a().scope.texture.has_value());
  frame();
  ASSERT_TRUE(a().scope.texture.has_value());
  ASSERT_TRUE(a().scope.spectrum_image.texture.has_value());
  EXPECT_EQ(uploads_of(a().scope.texture).size(), 1u);
  EXPECT_EQ(uploads_of(a().scope.spectrum_image.texture).size(), 1u);
  EXPECT_EQ(uploads.size(), 2u);
  EXPECT_FALSE(a().scope.dirty);
  // The waterfall is drawn once the texture exists: its dashed centre line.
  EXPECT_TRUE(bounds_of(gui, kScope, straight_colour(Rgba{0, 86, 40, 30})).has_value());

  frame();
  frame();
  // Two idle frames add nothing to the two uploads of the first frame.
  EXPECT_EQ(uploads.size(), 2u);

  a().scope.push_sweep(std::vector<std::uint8_t>(475, 100));
  frame();
  const auto waterfall = uploads_of(a().scope.texture);
  ASSERT_EQ(waterfall.size(), 2u);
  EXPECT_EQ(waterfall[1].pixels, a().scope.pixels);
  // The new sweep changed the spectrum: its image is painted again, once.
  const auto spectrum = uploads_of(a().scope.spectrum_image.texture);
  ASSERT_EQ(spectrum.size(), 2u);
  EXPECT_NE(spectrum[1].pixels, spectrum[0].pixels);
  frame();
  // One further upload per texture after the sweep, 2 + 2 = 4, and none for the idle frame that
  // follows.
  EXPECT_EQ(uploads.size(), 4u);
}

TEST_F(ScopeWindowTest, WaterfallFillsTheWindowBelowTheStatusLine) {
  const Plot w = waterfall();
  ASSERT_GT(w.width, 0.0f);
  // 30 points are left below it (the window's padding takes part of them).
  EXPECT_NEAR(kScopeTestSize.y - w.bottom, 30.0f, 10.0f);
  EXPECT_GT(w.bottom - w.top, 150.0f);
}

TEST_F(ScopeWindowTest, ClickOnTheSpectrumTunesToTheGrid) {
  struct Case {
    std::uint32_t span;
    float fraction;
    std::uint64_t expected;
  };
  // The span covers the full width with the current frequency in the middle. At 50 kHz, fraction
  // 0.25 is a quarter span to the left: 14,074,000 - 12,500 = 14,061,500. That is no multiple of
  // the 1 kHz vfo_step, so a click does not snap to that step.
  const Case cases[] = {
      {50'000, 0.0f, 14'049'000},
      {50'000, 0.25f, 14'061'500},
      {1'000'000, 0.75f, 14'324'000},
      {100'000, 0.5f, 14'074'000},
  };
  const Plot p = spectrum();
  ASSERT_GT(p.width, 100.0f);
  for (const Case& c : cases) {
    // Each click moves the centre of the plot, so the frequency is reset or the cases would build
    // on each other.
    a().set_frequency(14'074'000);
    a().scope.span = c.span;
    click(p.at(c.fraction, p.middle()));
    EXPECT_EQ(a().settings.frequency, c.expected) << c.span << " " << c.fraction;
  }
}

TEST_F(ScopeWindowTest, ClickOnTheWaterfallTunesAndTheBottomIsClamped) {
  const Plot w = waterfall();
  ASSERT_GT(w.width, 100.0f);
  a().scope.span = 100'000;
  click(w.at(0.75f, w.middle()));
  EXPECT_EQ(a().settings.frequency, 14'099'000u);

  a().set_frequency(30'000);
  a().scope.span = 1'000'000;
  // Fraction 0.05 of 1 MHz lies 450 kHz below the centre, which would be -420,000 Hz; the result
  // must stop at 30,000 instead of going negative or wrapping.
  click(w.at(0.05f, w.middle()));
  EXPECT_EQ(a().settings.frequency, 30'000u);
}

TEST_F(ScopeWindowTest, WheelStepsOverEitherPlotOnly) {
  const Plot s = spectrum();
  const Plot w = waterfall();
  struct Case {
    std::optional<ImVec2> pointer;
    float wheel;
    std::uint64_t expected;
  };
  // The cases run on from each other, so their order matters. Only the direction of the wheel
  // counts: -2.0 moves one step down from 14,075,000 and 0.5 a whole step up.
  const Case cases[] = {
      {s.at(0.3f, s.middle()), 1.0f, 14'075'000},
      {s.at(0.3f, s.middle()), -2.0f, 14'074'000},
      {w.at(0.6f, w.middle()), -1.0f, 14'073'000},
      {w.at(0.6f, w.middle()), 0.5f, 14'074'000},
      {w.at(0.6f, w.middle()), 0.0f, 14'074'000},
      {ImVec2(s.left + 5.0f, s.top - 30.0f), 1.0f, 14'074'000},  // above the plots
      {std::nullopt, 1.0f, 14'074'000},
  };
  for (const Case& c : cases) {
    gui.set_mouse(c.pointer, false, kScope);
    gui.input(kScope).wheel_y = c.wheel;
    frame();
    EXPECT_EQ(a().settings.frequency, c.expected) << c.wheel;
  }
}

TEST_F(ScopeWindowTest, MarkerFollowsThePointerOneFrameLate) {
  const Plot s = spectrum();
  const Plot w = waterfall();
  const ImU32 marker = straight_colour(Rgba{196, 180, 43, 140});
  // Uses the middle of the marker's bounds, so the thickness of the line does not shift the
  // result.
  auto marker_x = [&] {
    const std::optional<Rect> r = bounds_of(gui, kScope, marker);
    EXPECT_TRUE(r.has_value());
    return r ? (r->min.x + r->max.x) * 0.5f : 0.0f;
  };
  EXPECT_FALSE(a().scope.hover.has_value());
  EXPECT_NEAR(marker_x(), s.left + s.width * 0.5f, 1.0f);  // centred without a pointer

  gui.set_mouse(s.at(0.25f, s.middle()), false, kScope);
  frame();
  ASSERT_TRUE(a().scope.hover.has_value());
  EXPECT_NEAR(*a().scope.hover, 0.25f, 0.002f);
  EXPECT_NEAR(marker_x(), s.left + s.width * 0.5f, 1.0f);  // drawn before the pointer was seen
  frame();
  EXPECT_NEAR(marker_x(), s.left + s.width * 0.25f, 1.0f);

  gui.set_mouse(w.at(0.9f, w.middle()), false, kScope);
  frame();
  // Both plots write the same hover value, so pointing at the waterfall moves the marker too.
  EXPECT_NEAR(*a().scope.hover, 0.9f, 0.002f);

  gui.set_mouse(ImVec2(s.left + 5.0f, s.top - 30.0f), false, kScope);
  frame();
  EXPECT_FALSE(a().scope.hover.has_value());
}

TEST_F(ScopeWindowTest, StreamSwitchSendsOnlyWithTheLinkUp) {
  frame();
  // The switch is located by its shadow colour. This works only while nothing else in the window
  // uses that colour, since the bounds would then span both.
  const std::optional<Rect> shadow = bounds_of(gui, kScope, kButtonShadowColour);
  ASSERT_TRUE(shadow.has_value());
  const ImVec2 button = centre_of(*shadow);

  click(button);  // link down
  EXPECT_TRUE(a().scope.stream_enabled);
  EXPECT_EQ(links->started(), 0u);

  // For the stream switch a started link is enough; it does not wait for the radio to be synced.
  ASSERT_TRUE(a().connect().ok());  // up, not synced
  drain(links->commands());
  click(button);
  EXPECT_FALSE(a().scope.stream_enabled);
  click(button);
  EXPECT_TRUE(a().scope.stream_enabled);
  EXPECT_THAT(sent(), ElementsAre(describe(cmd::SetScopeEnabled{false}),
                                  describe(cmd::SetScopeEnabled{true})));
}

TEST_F(ScopeWindowTest, SpanBoxSendsTheChosenSpanOnce) {
  ASSERT_TRUE(a().connect().ok());
  drain(links->commands());
  frame();
  const std::optional<Rect> box = bounds_of(gui, kScope, style_colour(ImGuiCol_FrameBg));
  ASSERT_TRUE(box.has_value());

  // The list opens below the box; its first entry is "±2.5 kHz".
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(gui.context_of(kScope));
  // Middle of the first line in the popup: its top padding plus half a line of text below the box.
  const float first_entry_y =
      box->max.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetFontSize() * 0.5f + 1.0f;
  ImGui::SetCurrentContext(previous);
  const ImVec2 entry(box->min.x + 20.0f, first_entry_y);

  for (int round = 0; round < 2; ++round) {
    click(centre_of(*box));
    click(entry);
    EXPECT_EQ(a().scope.span, 5'000u);
  }
  // The first round changes the span and sends it. The second picks the value already set, so no
  // second command may follow.
  EXPECT_THAT(sent(), ElementsAre(describe(cmd::SetScopeSpan{5'000})));
}

TEST_F(ScopeWindowTest, ArrowKeysTuneOnlyWhileTheWindowHasTheFocus) {
  connect_and_sync(a());
  // Press and release arrive in the same frame, so each call is one complete key stroke and no key
  // stays held for the next.
  const auto up = [&] {
    gui.input(kScope).keys = {{static_cast<std::int32_t>(Key::Up), true, false},
                              {static_cast<std::int32_t>(Key::Up), false, false}};
    frame();
  };
  up();
  EXPECT_EQ(a().settings.frequency, 14'074'000u);
  gui.state(kScope).focused = true;
  // Clears the earlier records so that the redraw counted below comes from the focused key stroke.
  gui.clear_records();
  up();
  EXPECT_EQ(a().settings.frequency, 14'075'000u);
  EXPECT_GE(gui.redraw_requests, 1);
}

TEST_F(ScopeWindowTest, ViewportCallbackAppliesTheOperatingWindowRules) {
  gui.state(kScope).focused = true;
  // Calls scope_window_viewport itself, because scope_frame runs only the body and the input and
  // would bypass the open, focus and close handling checked here.
  auto viewport_frame = [&] {
    gui.frame([&](GuiContext& g) {
      ViewportOptions options;
      options.title = std::string(floating_window(WindowId::Scope).title_pattern);
      options.inner_size = kScopeTestSize;
      g.show_viewport(kScope, options, [&](GuiContext& vg) { scope_window_viewport(vg, a()); });
    });
  };
  viewport_frame();
  EXPECT_TRUE(window_state(a(), WindowId::Scope).open);
  EXPECT_EQ(a().focused_window, std::optional<std::string>("scope_window"));
  EXPECT_TRUE(a().scope.texture.has_value());

  // The close request is acted on during the next frame, which must clear both the scope's own
  // flag and the shared window state.
  gui.state(kScope).close_requested = true;
  viewport_frame();
  EXPECT_FALSE(a().scope.show_window);
  EXPECT_FALSE(window_state(a(), WindowId::Scope).open);
}

}  // namespace
}  // namespace corvane::testing
