// The tabs of the bands window drawn in the headless harness: band buttons
// tune through the application, the EiBi search runs on Enter or its button
// (not when the field is left by a click), memory rows recall, EiBi result
// rows tune in AM.
#include "gui/view/bands_tabs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bands_window_test_support.h"
#include "gui/app/app_test_support.h"
#include "gui/view/bands_actions.h"
#include "gui/view_layout/translations.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> station_names(const std::vector<EibiStation>& list) {
  std::vector<std::string> out;
  for (const EibiStation& s : list) out.push_back(s.station);
  return out;
}

class BandsTabsTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    a().memories.clear();
    a().set_frequency(7'200'000);
    gui.set_mouse(std::nullopt, false, kBands);
  }
  App& a() { return *app; }

  // Draws `draw` at the window's first line; its origin and the current font
  // size are read back for the layout arithmetic of the tests.
  std::function<void(GuiContext&)> at_origin(std::function<void(GuiContext&)> draw) {
    return [this, draw](GuiContext& g) {
      origin = ImGui::GetCursorScreenPos();
      font_size = ImGui::GetFontSize();
      frame_height = ImGui::GetFrameHeight();
      draw(g);
    };
  }
  void frame(const std::function<void(GuiContext&)>& body) { bands_frame(gui, body); }
  void type(const std::string& text, const std::function<void(GuiContext&)>& body) {
    gui.input(kBands).text = text;
    frame(body);
  }
  void press(Key key, const std::function<void(GuiContext&)>& body) {
    gui.input(kBands).keys = {{static_cast<std::int32_t>(key), true, false}};
    frame(body);
  }
  ImU32 standard_button_colour() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui.context_of(kBands));
    const ImU32 c = ImGui::GetColorU32(ImGuiCol_Button);
    ImGui::SetCurrentContext(previous);
    return c;
  }

  HeadlessGui gui{ImVec2(900, 45)};
  std::optional<App> app;
  ImVec2 origin;
  float font_size = 13.0f;
  float frame_height = 19.0f;
};

TEST_F(BandsTabsTest, BandButtonClickTunesAndLightsTheButton) {
  constexpr float kWidth = 300.0f;
  const auto body = at_origin([&](GuiContext&) { band_buttons(a(), kWidth); });
  frame(body);
  // "30m" is the fourth button of the first row, below the HF title.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(gui.context_of(kBands));
  const float title_height =
      gui_font(FontKind::Strong, font_size)
          ->CalcTextSizeA(font_size, FLT_MAX, 0.0f,
                          display_text(tr(a().language_config, "lbl_radioamateur_hf")).c_str())
          .y;
  ImGui::SetCurrentContext(previous);
  const float w1 = band_width_five(kWidth);
  const ImVec2 thirty(origin.x + 3.0f * (w1 + 6.0f) + w1 * 0.5f,
                      origin.y + title_height + 4.0f + 11.0f);

  // Not synced: the application is tuned, nothing reaches the link.
  ASSERT_TRUE(a().connect().ok());
  right_click(gui, thirty, body);
  EXPECT_EQ(a().settings.frequency, 10'100'000u);
  EXPECT_EQ(a().settings.mode, RadioMode::Cw);
  EXPECT_THAT(drain(links->commands()), IsEmpty());

  // From the next frame the button shows lit (the theme's "on" fill), and
  // "40m", lit for 7.2 MHz before, no longer.
  frame(body);
  const ImU32 on_fill = active_theme().pressed_fill.to_u32();
  const std::optional<Rect> lit = bounds_of(gui, kBands, on_fill);
  ASSERT_TRUE(lit.has_value());
  EXPECT_TRUE(rect_contains(*lit, thirty));
  EXPECT_GT(lit->min.x, thirty.x - w1);

  // Synced: the same click sends frequency, mode and data flag.
  a().disconnect();
  connect_and_sync(a());
  a().set_frequency(7'000'000);
  a().settings.filter = 1;
  right_click(gui, thirty, body);
  EXPECT_THAT(
      describe_all(drain(links->commands())),
      ElementsAre(describe(cmd::SetFrequency{10'100'000}), describe(cmd::SetMode{RadioMode::Cw, 1}),
                  describe(cmd::SetDataMode{false})));
}

class EibiSearchBoxTest : public BandsTabsTest {
 protected:
  void SetUp() override {
    BandsTabsTest::SetUp();
    store_schedule(a(), {"7200;0600-0700;;;Radio Alpha;F;Eu", "9500;0600-0700;;;Beta Radio;E;Af"});
    a().refresh_eibi_lists();
    ASSERT_THAT(station_names(a().eibi_results), ElementsAre("Radio Alpha"));
    body = at_origin([&](GuiContext&) { eibi_search_box(a()); });
    frame(body);
    field = ImVec2(origin.x + 60.0f, origin.y + frame_height * 0.5f);
    right_click(gui, field, body);  // the field takes the keyboard
    type("Beta", body);
    ASSERT_EQ(a().eibi_search_text, "Beta");
  }
  std::function<void(GuiContext&)> body;
  ImVec2 field;
};

TEST_F(EibiSearchBoxTest, EnterInTheFieldRunsTheSearch) {
  EXPECT_THAT(station_names(a().eibi_results), ElementsAre("Radio Alpha"));  // typing alone
  press(Key::Enter, body);
  EXPECT_THAT(station_names(a().eibi_results), ElementsAre("Beta Radio"));
}

TEST_F(EibiSearchBoxTest, LeavingTheFieldByAClickDoesNotSearch) {
  right_click(gui, ImVec2(300, 400), body);
  frame(body);
  EXPECT_EQ(a().eibi_search_text, "Beta");
  EXPECT_THAT(station_names(a().eibi_results), ElementsAre("Radio Alpha"));
  // An Enter pressed later, outside the field, does not search either.
  press(Key::Enter, body);
  EXPECT_THAT(station_names(a().eibi_results), ElementsAre("Radio Alpha"));
}

TEST_F(EibiSearchBoxTest, SearchButtonRunsTheSearch) {
  right_click(gui, ImVec2(300, 400), body);
  const std::optional<Rect> button = bounds_of(gui, kBands, standard_button_colour());
  ASSERT_TRUE(button.has_value());
  right_click(gui, centre_of(*button), body);
  EXPECT_THAT(station_names(a().eibi_results), ElementsAre("Beta Radio"));
}

TEST_F(BandsTabsTest, MemoriesByCategoryAndAClickRecalls) {
  connect_and_sync(a());
  MemoryEntry bravo;
  bravo.category = "B";
  bravo.name = "Bravo";
  bravo.frequency = 9'000'000;
  MemoryEntry alpha;
  alpha.category = "A";
  alpha.name = "Alpha";
  alpha.frequency = 7'200'500;  // within 1 kHz of the VFO: highlighted
  alpha.mode = RadioMode::Usb;
  alpha.filter = 2;
  alpha.preamp = 1;
  a().memories = {bravo, alpha};
  const auto body = at_origin([&](GuiContext&) { memories_tab(a()); });
  frame(body);

  const std::optional<Rect> near = bounds_of(gui, kBands, painted({14, 50, 16, 40}));
  const std::optional<Rect> titles = bounds_of(gui, kBands, IM_COL32(255, 200, 100, 255));
  ASSERT_TRUE(near && titles);
  // The "A" group comes first: its row lies between the two titles.
  EXPECT_GT(near->min.y, titles->min.y);
  EXPECT_LT(near->max.y, titles->max.y);

  right_click(gui, centre_of(*near), body);
  EXPECT_EQ(a().settings.frequency, 7'200'500u);
  EXPECT_THAT(
      describe_all(drain(links->commands())),
      ElementsAre(describe(cmd::SetFrequency{7'200'500}), describe(cmd::SetMode{RadioMode::Usb, 2}),
                  describe(cmd::SetDataMode{false}), describe(cmd::SetPreamp{1})));
}

TEST_F(BandsTabsTest, NoMemoryShowsOnlyTheStatusText) {
  const auto body = at_origin([&](GuiContext&) { memories_tab(a()); });
  frame(body);
  EXPECT_FALSE(bounds_of(gui, kBands, IM_COL32(255, 200, 100, 255)).has_value());
  EXPECT_FALSE(bounds_of(gui, kBands, IM_COL32(96, 96, 96, 255)).has_value());
}

TEST_F(BandsTabsTest, EibiResultClickTunesInAm) {
  connect_and_sync(a());
  a().settings.mode = RadioMode::Lsb;
  store_schedule(a(), {"7215;0000-2400;;;Radio Gamma;R;Eu"});
  a().refresh_eibi_lists();
  ASSERT_EQ(a().eibi_results.size(), 1u);
  const auto body = at_origin([&](GuiContext& g) { eibi_tab(a(), g); });
  frame(body);
  // The frequency text of the only result row.
  const std::optional<Rect> text = bounds_of(gui, kBands, IM_COL32(240, 240, 240, 255));
  ASSERT_TRUE(text.has_value());
  right_click(gui, centre_of(*text), body);
  EXPECT_EQ(a().settings.frequency, 7'215'000u);
  EXPECT_EQ(a().settings.mode, RadioMode::Am);
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetFrequency{7'215'000}),
                          describe(cmd::SetMode{RadioMode::Am, a().settings.filter}),
                          describe(cmd::SetDataMode{a().settings.is_data_mode})));
}

}  // namespace
}  // namespace corvane::testing
