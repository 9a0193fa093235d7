// The window driven headless: a GUI context with the default font, synthetic mouse and keys,
// the real update_ui on a VoipApp with the fake audio layer.
#include "voip_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "emoji_glyphs.h"
#include "fake_audio_host.h"
#include "redraw_plan.h"
#include "signal_tools.h"
#include "temp_dir.h"

namespace velmora {
namespace {

using testing::FakeAudioHost;
using testing::TempDir;

// Checks the window's plain rules from tables, then works the panel as a user would. The fixture
// holds an ImGui context, an app on a fake audio host and a config file in a temporary folder, and
// draws one UI frame per call with a given mouse state. Tests compute a widget's id, sweep the
// pointer until that id is hovered, click there, and read the outcome from the app, the file or
// the host. The last test lets the redraw plan decide how many frames follow a click.
TEST(WindowRules, LightColourLevelsAndRoleLooks) {
  // The link outranks the running flag: with a link the light is green even when no session runs.
  const struct {
    bool running;
    bool link;
    Rgb colour;
  } lights[] = {{false, false, {96, 96, 96}},
                {true, false, {255, 215, 0}},
                {true, true, {0, 255, 0}},
                {false, true, {0, 255, 0}}};
  for (const auto& c : lights) {
    EXPECT_EQ(light_colour(c.running, c.link), c.colour) << c.running << c.link;
  }
  const struct {
    std::uint32_t level;
    float fraction;
  } bars[] = {{0, 0.0f}, {50, 0.5f}, {100, 1.0f}, {150, 1.0f}, {4294967295u, 1.0f}};
  // Levels count in percent, so 50 fills half the bar; 150 and the largest 32-bit value are both
  // held at a full one.
  for (const auto& c : bars) EXPECT_FLOAT_EQ(level_fraction(c.level), c.fraction) << c.level;
  EXPECT_EQ(role_fill(NodeRole::Server), (Rgb{35, 10, 10}));
  EXPECT_EQ(role_fill(NodeRole::Client), (Rgb{10, 25, 35}));
  EXPECT_STREQ(role_heading_text(NodeRole::Server), "STATION RADIO (SERVEUR)");
  EXPECT_STREQ(role_heading_text(NodeRole::Client), "OPÉRATEUR DISTANT (CLIENT)");
}

TEST(WindowRules, DiscsAreDrawnFromPrivateUseGlyphs) {
  EXPECT_EQ(displayable("🟢 START"), "\xEE\x80\x80 START");
  EXPECT_EQ(displayable("🔴 STOP"), "\xEE\x80\x81 STOP");
  EXPECT_EQ(displayable("Entrée: 🔴🔴"), "Entrée: \xEE\x80\x81\xEE\x80\x81");
}

class HeadlessWindow : public ::testing::Test {
 protected:
  HeadlessWindow() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without this ImGui would write its own layout file to the working directory.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400.0f, 520.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Fetching the pixels builds the font atlas, which must exist before the first NewFrame; the
    // pixels themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    app_ = build_app(host_, config_path());
    active_settings(app_->config).local_port = "0";
  }
  ~HeadlessWindow() override {
    app_.reset();
    ImGui::DestroyContext(context_);
  }

  std::filesystem::path config_path() const { return dir_.path() / "voip_config.json"; }

  void frame(ImVec2 mouse = ImVec2(-1.0f, -1.0f), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    update_ui(*app_, nullptr);
    ImGui::Render();
  }

  // The widget's id under the panel window, inside the given id scopes.
  static ImGuiID widget_id(const std::string& label,
                           std::initializer_list<const char*> scopes = {}) {
    // The panel is found only once it has been drawn, so a test must run frame() before asking for
    // an id; otherwise this pointer is null.
    ImGuiWindow* window = ImGui::FindWindowByName("##velmora_panel");
    ImGuiID seed = window->ID;
    // Each scope's hash seeds the next, as ImGui's own id stack does, so the scopes must be listed
    // from the outermost inwards.
    for (const char* scope : scopes) seed = ImHashStr(scope, 0, seed);
    return ImHashStr(label.c_str(), 0, seed);
  }

  // Moves the pointer over the window until the widget reports hover.
  std::optional<ImVec2> find(ImGuiID id) {
    // A full sweep is 104 rows by 57 columns, 5928 frames. A widget under 5 pixels high or 7 wide
    // can fall between the points and be missed.
    for (float y = 2.0f; y < 520.0f; y += 5.0f) {
      for (float x = 2.0f; x < 400.0f; x += 7.0f) {
        frame(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
      }
    }
    return std::nullopt;
  }

  void click(ImVec2 at) {
    // Press and release need separate frames, because a button that acts on release must first
    // have seen the press.
    frame(at, true);
    frame(at, false);
  }

  bool saved() const { return std::filesystem::exists(config_path()); }
  std::string saved_text() const {
    std::ifstream in(config_path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Members are destroyed in reverse order, so the host outlives the app built on it and the
  // folder goes last.
  TempDir dir_;
  FakeAudioHost host_;
  std::unique_ptr<VoipApp> app_;
  ImGuiContext* context_ = nullptr;
};

TEST_F(HeadlessWindow, IdleFramesSaveNothing) {
  for (int i = 0; i < 5; ++i) frame(ImVec2(200.0f, 500.0f));
  EXPECT_FALSE(saved());
  EXPECT_EQ(app_->config.active_mode, NodeRole::Client);
}

TEST_F(HeadlessWindow, RoleClickSwitchesAndSavesOnlyWhenItChanges) {
  frame();
  const auto radio = find(widget_id("RADIO"));
  ASSERT_TRUE(radio.has_value());
  EXPECT_FALSE(saved());  // hovering is no change
  click(*radio);
  EXPECT_EQ(app_->config.active_mode, NodeRole::Server);
  ASSERT_TRUE(saved());
  EXPECT_NE(saved_text().find("\"active_mode\": \"Server\""), std::string::npos);

  // With the file gone, its presence after the next click could only come from a new save.
  std::filesystem::remove(config_path());
  click(*radio);  // already the active role
  EXPECT_EQ(app_->config.active_mode, NodeRole::Server);
  EXPECT_FALSE(saved());
}

TEST_F(HeadlessWindow, EveryFrameWithAnEditSaves) {
  frame();
  const auto field = find(widget_id("##local_port", {"network_grid"}));
  ASSERT_TRUE(field.has_value());
  click(*field);
  ImGuiIO& io = ImGui::GetIO();
  const std::string before = app_->config.client.local_port;
  for (char digit : {'1', '2', '3'}) {
    // Removing the file before each digit makes saved() answer for this one frame, not for an
    // earlier digit.
    std::filesystem::remove(config_path());
    io.AddInputCharacter(static_cast<unsigned>(digit));
    frame(*field);
    ASSERT_TRUE(saved()) << digit;
    EXPECT_NE(app_->config.client.local_port, before);
    EXPECT_NE(saved_text().find(app_->config.client.local_port), std::string::npos);
  }
  // The digits are added to the fixture's "0" rather than replacing it: one character becomes
  // four.
  EXPECT_EQ(app_->config.client.local_port.size(), before.size() + 3);
  std::filesystem::remove(config_path());
  frame(*field);  // focused but untouched
  EXPECT_FALSE(saved());
}

TEST_F(HeadlessWindow, StartShowsTheErrorThenRunsAndStopsWithFoundDevices) {
  frame();
  const auto start = find(widget_id(displayable("🟢 START")));
  ASSERT_TRUE(start.has_value());
  click(*start);
  EXPECT_EQ(app_->error_message, "Erreur: Périphérique Audio introuvable.");
  EXPECT_FALSE(app_->session_running->load());
  EXPECT_TRUE(saved());  // START saves first

  app_->config.client.selected_input = "Micro test";
  app_->config.client.selected_output = "Haut-parleur test";
  // The button is searched for again, since the earlier point holds only while the layout is
  // unchanged.
  const auto start_again = find(widget_id(displayable("🟢 START")));
  ASSERT_TRUE(start_again.has_value());
  click(*start_again);
  ASSERT_TRUE(app_->session_running->load());
  EXPECT_FALSE(app_->error_message.has_value());

  const auto stop = find(widget_id(displayable("🔴 STOP")));
  ASSERT_TRUE(stop.has_value());
  click(*stop);
  EXPECT_FALSE(app_->session_running->load());
  EXPECT_EQ(host_.capture, nullptr);
  EXPECT_EQ(host_.playback, nullptr);
  EXPECT_TRUE(find(widget_id(displayable("🟢 START"))).has_value());
}

// The main loop's rule on the headless window: after a quick click (press and release seen
// together, nothing after them) the frames the plan asks for end on the click's whole result.
TEST_F(HeadlessWindow, AQuickClickOnAComboShowsItsListWithNoInputAfterIt) {
  frame();
  const auto combo = find(widget_id("##input_combo", {"audio_grid"}));
  ASSERT_TRUE(combo.has_value());
  RedrawPlan plan;
  ImGuiIO& io = ImGui::GetIO();
  // Draws what the plan owes, the pointer resting at `at`; returns how many frames.
  auto owed_frames = [&](ImVec2 at, bool pressed_once) {
    int frames = 0;
    // Read once before the loop, so the frames drawn here are all judged against the same live
    // state.
    const LiveState live = read_live_state(*app_);
    while (plan.frame_due(live) && frames < 50) {
      // Only the first owed frame sees the button down; the release must come from a further frame
      // that the plan itself asks for.
      frame(at, pressed_once && frames == 0);
      plan.drawn(live, plan.settling() ? current_frame_look() : FrameLook{});
      ++frames;
    }
    return frames;
  };
  // The pointer's arrival is settled first, so the frames counted below belong to the click alone.
  plan.on_event();
  owed_frames(*combo, false);
  plan.on_event();  // press and release in one batch of events
  EXPECT_LE(owed_frames(*combo, true), RedrawPlan::kMaxSettleFrames);
  ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(list, nullptr);
  // ImGui can keep a newly opened popup hidden while it measures its size, so an active list alone
  // would not prove that it is visible.
  EXPECT_TRUE(list->Active && !list->Hidden);
  EXPECT_FALSE(io.MouseDown[0]);
  // The last frame drawn is the settled picture: one more draws the same.
  const std::uint64_t shown = current_frame_look().picture;
  frame(*combo, false);
  EXPECT_EQ(current_frame_look().picture, shown);
}

}  // namespace
}  // namespace velmora
