// Every text of every floating window, in every theme and language, read back
// from the frame's draw data: its colour against the fill it is painted on.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "gui/app/app_test_support.h"
#include "gui/app/window_rules.h"
#include "gui/frame/draw_text_contrast.h"
#include "gui/frame/frame_loop.h"
#include "gui/frame/window_alone_fixture.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"

namespace corvane {
namespace {

using corvane::testing::kWindowTestLanguages;
using corvane::testing::WindowAloneFixture;

constexpr std::string_view kThemeNames[] = {"Dark", "MediumDark", "Colorful", "Light"};

// Body text needs 4.5:1 against what it is drawn on.
constexpr double kBodyText = 4.5;

std::string ratio_text(double ratio) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.2f", ratio);
  return buffer;
}

// The reader on hand-made frames: the fill under a text is the last one
// drawn before it at its place, blended, inside its clip rectangle.
TEST(DrawTextContrast, MeasuresEachTextAgainstTheFillItIsDrawnOn) {
  HeadlessGui gui(ImVec2(400, 200));
  struct Case {
    const char* what;
    void (*paint)(ImDrawList&);
    const char* text;
    double low;
    double high;
  };
  const Case cases[] = {
      {"black on white",
       [](ImDrawList& dl) {
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(255, 255, 255, 255));
         dl.AddText(ImVec2(10, 10), IM_COL32(0, 0, 0, 255), "Statut");
       },
       "Statut", 20.9, 21.1},
      {"yellow on white",
       [](ImDrawList& dl) {
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(255, 255, 255, 255));
         dl.AddText(ImVec2(10, 10), IM_COL32(255, 255, 0, 255), "MEM");
       },
       "MEM", 1.0, 1.1},
      // Half-transparent black over white reads as mid grey.
      {"see-through fill",
       [](ImDrawList& dl) {
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(255, 255, 255, 255));
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(0, 0, 0, 128));
         dl.AddText(ImVec2(10, 10), IM_COL32(255, 255, 255, 255), "A");
       },
       "A", 3.9, 4.1},
      // A fill drawn after the text is not under it.
      {"fill painted later",
       [](ImDrawList& dl) {
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(0, 0, 0, 255));
         dl.AddText(ImVec2(10, 10), IM_COL32(255, 255, 255, 255), "B");
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(255, 255, 255, 255));
       },
       "B", 20.9, 21.1},
      // A fill clipped away from the text's place is not under it.
      {"fill clipped away",
       [](ImDrawList& dl) {
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(0, 0, 0, 255));
         dl.PushClipRect(ImVec2(100, 0), ImVec2(200, 50));
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(255, 255, 255, 255));
         dl.PopClipRect();
         dl.AddText(ImVec2(10, 10), IM_COL32(255, 255, 255, 255), "C");
       },
       "C", 20.9, 21.1},
      // A faded text blends into its fill.
      {"faded text",
       [](ImDrawList& dl) {
         dl.AddRectFilled(ImVec2(0, 0), ImVec2(200, 50), IM_COL32(255, 255, 255, 255));
         dl.AddText(ImVec2(10, 10), IM_COL32(0, 0, 0, 60), "D");
       },
       "D", 1.7, 1.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gui.window_frame([&] { c.paint(*ImGui::GetWindowDrawList()); });
    const ImDrawData* data = gui.draw_data();
    ASSERT_NE(data, nullptr);
    const std::vector<DrawnText> texts =
        drawn_texts(*data, *gui.context_of(kRootViewportId)->IO.Fonts, ImVec4(0, 0, 0, 1));
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [&](const DrawnText& t) { return t.text == c.text; });
    ASSERT_NE(found, texts.end()) << texts.size() << " texts read";
    EXPECT_GE(found->ratio, c.low);
    EXPECT_LE(found->ratio, c.high);
    EXPECT_FALSE(found->over_image);
  }
  // A text over an image of another texture: what shows under it is unknown.
  gui.window_frame([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddImage(reinterpret_cast<ImTextureID>(std::uintptr_t{77}), ImVec2(0, 0), ImVec2(200, 50));
    dl->AddText(ImVec2(10, 10), IM_COL32(255, 87, 34, 255), "E");
  });
  const std::vector<DrawnText> texts =
      drawn_texts(*gui.draw_data(), *gui.context_of(kRootViewportId)->IO.Fonts, ImVec4(0, 0, 0, 1));
  const auto found =
      std::find_if(texts.begin(), texts.end(), [](const DrawnText& t) { return t.text == "E"; });
  ASSERT_NE(found, texts.end());
  EXPECT_TRUE(found->over_image);
}

// A window and what the application shows in it.
struct ContrastCase {
  std::string_view window;
  std::string_view situation;
  void (*prepare)(App&) = nullptr;
};

// Stations near the VFO: one on the air all day, one never.
std::vector<EibiStation> near_stations(std::uint64_t hz) {
  return {EibiStation{hz, "Radio Mundial", "0000-2400", "F", "EU"},
          EibiStation{hz + 5000, "Voz del Sur", "2400-2400", "S", "SAm"}};
}

// The VFO on a stored memory, with stations around it.
void on_a_memory(App& app) {
  ASSERT_FALSE(app.memories.empty());
  app.settings.selected_radio = 1;  // a model with the VHF/UHF bands
  app.settings.frequency = app.memories.front().frequency;
  app.stations_near_vfo = near_stations(app.settings.frequency);
  app.eibi_results = app.stations_near_vfo;
}

void memories_tab(App& app) {
  on_a_memory(app);
  app.bands_tab = 1;
}

void eibi_tab(App& app) {
  on_a_memory(app);
  app.bands_tab = 2;
}

void nothing_near(App& app) {
  app.settings.frequency = 123'456'789;
  app.stations_near_vfo.clear();
}

void keyer_looping(App& app) {
  app.keyer.running = true;
  app.keyer.message = "⚠ Initialisation de la carte son impossible";
}

void csv_failed(App& app) { app.csv_status = "Erreur: fichier introuvable"; }

void linked_with_a_message(App& app) {
  ASSERT_TRUE(app.connect().ok());
  app.status_line = "Adresse du serveur introuvable : station.example";
}

const ContrastCase kCases[] = {
    // The main bar: status texts and the connection bar.
    {kRootViewportId, "idle"},
    {kRootViewportId, "linked with a message", linked_with_a_message},
    {window_key(WindowId::Vfo), "idle"},
    {window_key(WindowId::Reception), "idle"},
    {window_key(WindowId::Bands), "bands tab, a memory and stations near the VFO", on_a_memory},
    {window_key(WindowId::Bands), "memories tab", memories_tab},
    {window_key(WindowId::Bands), "EiBi tab with results", eibi_tab},
    {window_key(WindowId::Bands), "no station near the VFO", nothing_near},
    {window_key(WindowId::Scope), "idle"},
    {window_key(WindowId::Clock), "idle"},
    {window_key(WindowId::Keyer), "idle"},
    {window_key(WindowId::Keyer), "loop running with a sound card message", keyer_looping},
    {window_key(WindowId::Menu), "idle"},
    {window_key(WindowId::MemManager), "idle"},
    {window_key(WindowId::Config), "idle"},
    // The locked settings, the warning and the disconnect button.
    {window_key(WindowId::Config), "linked",
     [](App& app) {
       ASSERT_TRUE(app.connect().ok());
       app.settings.show_config_window = true;
     }},
    {window_key(WindowId::Csv), "failed import", csv_failed},
    {window_key(WindowId::Wiki), "idle"},
    {window_key(WindowId::Gains), "idle"},
};

class WindowContrastTest : public WindowAloneFixture {};

TEST_F(WindowContrastTest, EveryTextIsReadableOnItsFillInEveryThemeAndLanguage) {
  std::vector<std::string> unreadable;
  for (const ContrastCase& c : kCases) {
    for (std::string_view lang : kWindowTestLanguages) {
      for (std::uint8_t theme = 0; theme < 4; ++theme) {
        const std::string where = std::string(c.window) + " (" + std::string(c.situation) +
                                  ") in " + std::string(kThemeNames[theme]) + ", " +
                                  std::string(lang);
        SCOPED_TRACE(where);
        HeadlessGui gui;
        App app = open_alone(c.window, 1200.0f);
        app.windows = host_window_commands(gui);
        app.language_config.active_language = std::string(lang);
        app.settings.selected_theme = theme;
        if (c.prepare) c.prepare(app);
        for (int i = 0; i < 3; ++i) gui.frame([&](GuiContext& g) { app.update(g); });
        ImGuiContext* ctx = gui.context_of(c.window);
        const ImDrawData* data = gui.draw_data(c.window);
        ASSERT_NE(ctx, nullptr);
        ASSERT_NE(data, nullptr);
        const std::vector<DrawnText> texts =
            drawn_texts(*data, *ctx->IO.Fonts, ctx->Style.Colors[ImGuiCol_WindowBg]);
        EXPECT_FALSE(texts.empty());
        const float faded = ctx->Style.DisabledAlpha * ctx->Style.Alpha;
        for (const DrawnText& t : texts) {
          // Inactive controls are faded on purpose and need not stand out;
          // what an image shows under a text is not in the draw data.
          if (std::fabs(t.colour.w - faded) < 0.01f || t.over_image) continue;
          if (t.ratio >= kBodyText) continue;
          unreadable.push_back(where + ": \"" + t.text + "\" " + describe_colour(t.colour, true) +
                               " on " + describe_colour(t.fill) + ", ratio " + ratio_text(t.ratio));
        }
        if (app.link_up) app.disconnect();
      }
    }
  }
  // One line per text that cannot be read.
  std::sort(unreadable.begin(), unreadable.end());
  unreadable.erase(std::unique(unreadable.begin(), unreadable.end()), unreadable.end());
  EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " texts:\n"
                                  << [&] {
                                       std::string all;
                                       for (const std::string& line : unreadable)
                                         all += line + "\n";
                                       return all;
                                     }();
}

}  // namespace
}  // namespace corvane
