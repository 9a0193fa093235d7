// Every floating window at its minimum (or fixed) size, in every language and
// theme: what it submits lies inside the window or inside a region that
// scrolls, and its inputs stand out from the backgrounds they sit on.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/imgui_harness.h"
#include "gui/app/app_test_support.h"
#include "gui/app/settings/settings_record.h"
#include "gui/app/window_rules.h"
#include "gui/frame/draw_text_contrast.h"
#include "gui/frame/frame_loop.h"
#include "gui/frame/window_alone_fixture.h"
#include "gui/view/status_bar.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"

namespace corvane {
namespace {

using corvane::testing::kWindowTestLanguages;
using corvane::testing::WindowAloneFixture;

constexpr std::uint8_t kThemeCount = 4;
constexpr float kSlack = 1.0f;

// Smallest ratio at which a filled shape still shows on its background; the
// invisible inputs of old had 1.0 (white on white) and 1.02.
constexpr double kVisibleContrast = 1.1;

std::string describe_rect(const ImRect& r) {
  return "(" + std::to_string(static_cast<int>(r.Min.x)) + "," +
         std::to_string(static_cast<int>(r.Min.y)) + ")-(" +
         std::to_string(static_cast<int>(r.Max.x)) + "," +
         std::to_string(static_cast<int>(r.Max.y)) + ")";
}

// What lies outside the visible part of the windows of one ImGui context:
// items past a window's inner rectangle on an axis that does not scroll, and
// painted shapes past a window that does not scroll at all.
std::vector<std::string> overflows(ImGuiContext* ctx) {
  std::vector<std::string> out;
  for (ImGuiWindow* w : ctx->Windows) {
    if (!w->Active || w->Hidden) continue;
    if (w->Flags & (ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup)) continue;
    const ImRect inner = w->InnerRect;
    const ImVec2 items = w->DC.CursorMaxPos;
    if (!w->ScrollbarX && items.x > inner.Max.x + kSlack) {
      out.push_back(std::string(w->Name) + ": items end at x " +
                    std::to_string(static_cast<int>(items.x)) + " past " + describe_rect(inner));
    }
    if (!w->ScrollbarY && items.y > inner.Max.y + kSlack) {
      out.push_back(std::string(w->Name) + ": items end at y " +
                    std::to_string(static_cast<int>(items.y)) + " past " + describe_rect(inner));
    }
    // Child regions scroll with the wheel even without a bar; the panels
    // that fill the windows do not unless they show one.
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) || w->ScrollbarX || w->ScrollbarY ||
        !w->DrawList) {
      continue;
    }
    // Shapes painted straight into the draw list (texts, bars) and clipped
    // away by the window: cut off for the operator.
    const ImRect outer = w->OuterRectClipped;
    const ImDrawList* dl = w->DrawList;
    int idx_offset = 0;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = dl->VtxBuffer[dl->IdxBuffer[idx_offset + static_cast<int>(i)] +
                                            static_cast<int>(cmd.VtxOffset)];
        if (v.pos.x > outer.Max.x + 2.0f || v.pos.y > outer.Max.y + 2.0f) {
          out.push_back(
              std::string(w->Name) + ": painted at (" + std::to_string(static_cast<int>(v.pos.x)) +
              "," + std::to_string(static_cast<int>(v.pos.y)) + ") past " + describe_rect(outer));
          i = cmd.ElemCount;
          break;
        }
      }
      idx_offset += static_cast<int>(cmd.ElemCount);
      if (!out.empty() && out.back().find("painted") != std::string::npos) break;
    }
  }
  return out;
}

// A case of the layout table: a window and what the application is doing.
struct LayoutCase {
  std::string_view window;
  std::string_view situation;
  void (*prepare)(App&, testing::CapturedLinks&) = nullptr;
};

void linked(App& app, testing::CapturedLinks& links) {
  ASSERT_TRUE(app.connect().ok());
  (void)links;
  // Connecting hides the window; the operator opens it again.
  app.settings.show_config_window = true;
}

void keyer_looping(App& app, testing::CapturedLinks&) {
  app.keyer.running = true;
  app.keyer.message = "⚠ Initialisation de la carte son impossible";
}

const LayoutCase kCases[] = {
    {window_key(WindowId::Vfo), "idle", nullptr},
    {window_key(WindowId::Reception), "idle", nullptr},
    {window_key(WindowId::Bands), "idle", nullptr},
    {window_key(WindowId::Scope), "idle", nullptr},
    {window_key(WindowId::Clock), "idle", nullptr},
    {window_key(WindowId::Keyer), "idle", nullptr},
    // The progress bar and the message line under the slots.
    {window_key(WindowId::Keyer), "loop running with a sound card message", keyer_looping},
    // 240 points wide: the check box and button labels.
    {window_key(WindowId::Menu), "idle", nullptr},
    {window_key(WindowId::MemManager), "idle", nullptr},
    {window_key(WindowId::Config), "idle", nullptr},
    // Greyed settings, the warning and the disconnect button below them.
    {window_key(WindowId::Config), "linked", linked},
    {window_key(WindowId::Csv), "idle", nullptr},
    {window_key(WindowId::Wiki), "idle", nullptr},
    // Fixed size: eleven level rows and the close button.
    {window_key(WindowId::Gains), "idle", nullptr},
};

class WindowLayoutTest : public WindowAloneFixture {};

TEST_F(WindowLayoutTest, EveryWindowKeepsItsControlsInsideInEveryLanguageAndTheme) {
  for (const LayoutCase& c : kCases) {
    for (std::string_view lang : kWindowTestLanguages) {
      for (std::uint8_t theme = 0; theme < kThemeCount; ++theme) {
        SCOPED_TRACE(std::string(c.window) + " " + std::string(c.situation) + " in " +
                     std::string(lang) + ", theme " + std::to_string(theme));
        HeadlessGui gui;
        App app = open_alone(c.window);
        app.windows = host_window_commands(gui);
        app.language_config.active_language = std::string(lang);
        app.settings.selected_theme = theme;
        if (c.prepare) c.prepare(app, *links);
        // Scroll bars follow the content of the frame before.
        for (int i = 0; i < 3; ++i) gui.frame([&](GuiContext& g) { app.update(g); });
        ImGuiContext* ctx = gui.context_of(c.window);
        ASSERT_NE(ctx, nullptr);
        const ImVec2 size = ctx->IO.DisplaySize;
        if (c.window == window_key(WindowId::Gains)) {
          EXPECT_EQ(size.x, 320.0f);
        } else {
          const FloatingWindow* rule = floating_window(c.window);
          EXPECT_EQ(size.x, rule->min_size.x);
          EXPECT_EQ(size.y, rule->min_size.y);
        }
        const std::vector<std::string> found = overflows(ctx);
        EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
        if (app.link_up) app.disconnect();
      }
    }
  }
}

TEST_F(WindowLayoutTest, InputsStandOutFromTheBackgroundsInEveryTheme) {
  for (std::uint8_t theme = 0; theme < kThemeCount; ++theme) {
    SCOPED_TRACE("theme " + std::to_string(theme));
    ImGuiStyle style;
    write_theme_style(theme, style);
    const ThemeColours& t = theme_colours(theme);
    // Floating windows, their panels, and the framed panels of the operating
    // windows.
    const ImVec4 backgrounds[] = {style.Colors[ImGuiCol_WindowBg], style.Colors[ImGuiCol_ChildBg],
                                  t.noninteractive_fill.to_vec4()};
    // Check boxes, radio buttons, combo frames and slider rails, idle,
    // hovered and held.
    const ImGuiCol frames[] = {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive};
    for (ImGuiCol frame : frames) {
      for (const ImVec4& bg : backgrounds) {
        EXPECT_GE(contrast_ratio(style.Colors[frame], bg), kVisibleContrast)
            << ImGui::GetStyleColorName(frame);
      }
    }
    // The tick, the radio dot and the slider grab on their frame.
    EXPECT_GE(contrast_ratio(style.Colors[ImGuiCol_CheckMark], style.Colors[ImGuiCol_FrameBg]),
              1.5);
    EXPECT_GE(contrast_ratio(style.Colors[ImGuiCol_SliderGrab], style.Colors[ImGuiCol_FrameBg]),
              1.5);
  }
}

// The fixed light texts of the operating windows (headings, meter names,
// spectrum captions, frequencies of the lists) on the Light theme's white.
TEST_F(WindowLayoutTest, LightThemeDrawsNoFixedLightText) {
  const std::string_view windows[] = {window_key(WindowId::Vfo), window_key(WindowId::Reception),
                                      window_key(WindowId::Bands), window_key(WindowId::Scope),
                                      window_key(WindowId::Gains)};
  for (std::string_view window : windows) {
    SCOPED_TRACE(std::string(window));
    HeadlessGui gui;
    App app = open_alone(window);
    app.windows = host_window_commands(gui);
    app.settings.selected_theme = static_cast<std::uint8_t>(Theme::Light);
    app.bands_tab = 1;  // memories: frequencies in the list
    for (int i = 0; i < 3; ++i) gui.frame([&](GuiContext& g) { app.update(g); });
    const ImDrawData* data = gui.draw_data(window);
    ASSERT_NE(data, nullptr);
    int light = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        light += v.col == IM_COL32(220, 220, 220, 255) || v.col == IM_COL32(240, 240, 240, 255);
      }
    }
    EXPECT_EQ(light, 0);
  }
}

// A long port name with the link up and synced, and a status message: the
// texts stop before the power button, shortened, and the tooltip holds them.
TEST_F(WindowLayoutTest, StatusTextsEndBeforeTheConnectionBar) {
  struct Row {
    const char* port;
    bool link;
    const char* message;
  };
  const Row rows[] = {
      {"/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_IC-7300_"
       "03001234-if00-port0",
       true, "Adresse du serveur introuvable : station.example"},
      {"/dev/ttyUSB0", false,
       "Erreur : délai dépassé pendant le téléchargement EiBi après 120 s sans réponse du serveur"},
      {"COM3", false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port);
    HeadlessGui gui(ImVec2(900, 45));
    App app = open_alone(window_key(WindowId::Vfo));
    app.settings.show_vfo_window = false;
    app.windows = host_window_commands(gui);
    app.settings.port_name = r.port;
    app.status_line = r.message;
    if (r.link) connect_and_sync(app);
    StatusRowLayout layout;
    gui.window_frame([&] { layout = status_bar(gui, app); });
    EXPECT_LE(layout.status_text.max.x, layout.bar_left);
    const bool long_texts = std::string_view(r.message).size() > 40 || r.link;
    EXPECT_EQ(layout.shortened, long_texts);
    // Hovering the texts shows them whole.
    gui.set_mouse(centre_of(layout.status_area));
    gui.window_frame([&] { layout = status_bar(gui, app); });
    ImGuiContext* ctx = gui.context_of(kRootViewportId);
    bool tooltip = false;
    for (ImGuiWindow* w : ctx->Windows) {
      tooltip = tooltip || (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip));
    }
    EXPECT_TRUE(tooltip);
    if (app.link_up) app.disconnect();
  }
}

// First start on a 1280 x 720 screen: the windows shown at once sit side by
// side under the main bar, and every window opens on the screen.
TEST_F(WindowLayoutTest, FirstStartWindowsDoNotOverlapOnASmallScreen) {
  App app = make_app();
  struct Placed {
    std::string_view id;
    ImRect rect;
  };
  std::vector<Placed> shown;
  constexpr float kTitleBar = 30.0f;
  for (WindowId window : windows_in_raise_order()) {
    const std::string_view id = window_key(window);
    const WindowFields f = window_fields(app, window);
    ASSERT_TRUE(f.x && f.y && f.width && f.height);
    const ImRect rect(*f.x, *f.y, *f.x + *f.width, *f.y + *f.height + kTitleBar);
    SCOPED_TRACE(std::string(id) + " " + describe_rect(rect));
    EXPECT_GE(rect.Min.x, 0.0f);
    EXPECT_GE(rect.Min.y, 45.0f);
    EXPECT_LE(rect.Max.x, 1280.0f);
    // The communication settings are taller than the screen by their minimum.
    if (window != WindowId::Config) {
      EXPECT_LE(rect.Max.y, 720.0f);
    }
    if (*f.show) shown.push_back({id, rect});
  }
  EXPECT_GE(shown.size(), 3u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      EXPECT_FALSE(shown[i].rect.Overlaps(shown[j].rect))
          << shown[i].id << " " << describe_rect(shown[i].rect) << " and " << shown[j].id << " "
          << describe_rect(shown[j].rect);
    }
  }
}

}  // namespace
}  // namespace corvane
