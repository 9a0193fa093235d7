// The communication settings window drawn in the headless GUI: text fields
// save when they lose the keyboard, the TCP port keeps its typed text until
// then and drops invalid text, and while the link is up nothing but the
// disconnect button reacts.
#include "gui/dialogs/config_window.h"

#include <gtest/gtest.h>

#include "config_test_support.h"
#include "database/settings_table.h"
#include "gui/app/window_rules.h"
#include "gui/view_layout/text_draw.h"

namespace corvane::testing {
namespace {

class ConfigWindowTest : public DialogFixture {
 protected:
  // Moves the cursor to the end of the focused field and empties it.
  void clear_field(const std::function<void()>& draw) {
    for (int i = 0; i < 12; ++i) press(Key::Right, draw);
    for (int i = 0; i < 12; ++i) press(Key::Backspace, draw);
  }
  float first_line() const { return 8.0f + ImGui::GetFrameHeight() * 0.5f; }
};

TEST_F(ConfigWindowTest, ManualPortSavesWhenTheFieldLosesTheKeyboard) {
  const auto draw = [&] { manual_port_row(a()); };
  frame(draw);
  a().settings.port_name = "COM3";
  ASSERT_TRUE(focus_text_field_on_line(first_line(), draw).has_value());
  saved();
  clear_field(draw);
  type("/dev/ttyUSB1", draw);
  EXPECT_EQ(a().settings.port_name, "/dev/ttyUSB1");  // each keystroke edits the field
  EXPECT_FALSE(saved());
  click_empty(draw);
  EXPECT_TRUE(saved());
  EXPECT_EQ(load_settings(a().database_path().string()).at("port_name"), "/dev/ttyUSB1");
  // Clicking elsewhere again saves nothing more.
  click_empty(draw);
  EXPECT_FALSE(saved());
}

TEST_F(ConfigWindowTest, VirtualPortFieldAndServerAddressSaveOnFocusLoss) {
  struct Case {
    std::function<void()> draw;
    std::string* field;
  } cases[] = {
      {[&] { manual_virtual_port_row(a()); }, &a().settings.proxy_port_name},
      {[&] { client_address_row(a()); }, &a().settings.network_client_ip},
  };
  for (Case& c : cases) {
    frame(c.draw);
    ASSERT_TRUE(focus_text_field_on_line(first_line(), c.draw).has_value());
    saved();
    clear_field(c.draw);
    type("COM20;COM21", c.draw);
    EXPECT_EQ(*c.field, "COM20;COM21");
    EXPECT_FALSE(saved());
    click_empty(c.draw);
    EXPECT_TRUE(saved());
  }
}

TEST_F(ConfigWindowTest, TcpPortIsCheckedWhenTheFieldLetsGo) {
  const auto draw = [&] { server_port_row(a()); };
  a().settings.network_server_port = 50005;
  frame(draw);
  ASSERT_TRUE(focus_text_field_on_line(first_line(), draw).has_value());
  saved();
  clear_field(draw);
  type("+5000", draw);
  // Kept as typed while focused: nothing stored, nothing saved yet.
  EXPECT_EQ(a().settings.network_server_port, 50005);
  frame(draw);
  EXPECT_EQ(a().settings.network_server_port, 50005);
  EXPECT_FALSE(saved());
  click_empty(draw);
  EXPECT_EQ(a().settings.network_server_port, 5000);
  EXPECT_TRUE(saved());

  // Invalid text is dropped when the field lets go.
  for (const std::string bad : {"70000", "-1", "+", "12ab"}) {
    ASSERT_TRUE(focus_text_field_on_line(first_line(), draw).has_value());
    clear_field(draw);
    type(bad, draw);
    click_empty(draw);
    EXPECT_EQ(a().settings.network_server_port, 5000) << bad;
    EXPECT_FALSE(saved()) << bad;
  }
  // An emptied field is dropped too, and the field shows the stored port again:
  // typing one digit after it gives 50000, not 0.
  ASSERT_TRUE(focus_text_field_on_line(first_line(), draw).has_value());
  clear_field(draw);
  click_empty(draw);
  EXPECT_EQ(a().settings.network_server_port, 5000);
  ASSERT_TRUE(focus_text_field_on_line(first_line(), draw).has_value());
  for (int i = 0; i < 12; ++i) press(Key::Right, draw);
  type("0", draw);
  click_empty(draw);
  EXPECT_EQ(a().settings.network_server_port, 50000);
}

TEST_F(ConfigWindowTest, WhileLinkedOnlyTheDisconnectButtonReacts) {
  int refreshes = 0;
  const CommSettingsHooks hooks{[&](App& app) {
    ++refreshes;
    app.input_device_names = {"Micro (USB Audio CODEC)"};
    app.output_device_names = {"Haut-parleurs"};
  }};
  const auto draw = [&] { comm_settings_view(a(), hooks); };
  a().settings.connection_mode = kConnectionClient;  // every row is shown
  ASSERT_TRUE(a().connect().ok());
  ASSERT_TRUE(a().link_up);
  a().settings.show_config_window = true;
  const SettingsMap before = load_settings(a().database_path().string());
  const std::string port = a().settings.port_name;
  const std::string ip = a().settings.network_client_ip;
  saved();

  bool disconnected = false;
  for (float y = 4.0f; y < 890.0f && !disconnected; y += 4.0f) {
    for (float x : {30.0f, 200.0f, 400.0f}) {
      click(ImVec2(x, y), draw);
      type("9", draw);
      if (!a().link_up) {
        disconnected = true;
        break;
      }
      ASSERT_FALSE(saved()) << x << "," << y;
      ASSERT_EQ(a().settings.connection_mode, kConnectionClient);
      ASSERT_EQ(a().settings.port_name, port);
      ASSERT_EQ(a().settings.network_client_ip, ip);
      ASSERT_FALSE(a().settings.rx_audio_monitor);
      ASSERT_EQ(load_settings(a().database_path().string()), before);
    }
  }
  EXPECT_TRUE(disconnected);
  EXPECT_EQ(refreshes, 1);  // lists filled on the first frame only
}

TEST_F(ConfigWindowTest, EveryModeDrawsAndLabelClicksSaveNothing) {
  const CommSettingsHooks hooks{[](App&) {}};
  const auto draw = [&] { comm_settings_view(a(), hooks); };
  for (std::uint8_t mode : {kConnectionLocal, kConnectionServer, kConnectionClient}) {
    a().settings.connection_mode = mode;
    saved();
    frame(draw);
    // Clicks on labels and headings only (the left margin of the rows).
    for (float y = 4.0f; y < 120.0f; y += 16.0f) click(ImVec2(2.0f, y), draw);
    EXPECT_FALSE(saved()) << int(mode);
    EXPECT_EQ(a().settings.connection_mode, mode);
  }
}

// Each look at the sound devices brings up the host's sound system (with ALSA
// a thread that looks for new cards ten times a second). On a host without
// any sound device, whose lists stay empty, the window shown frame after
// frame asks once; then only when the operator opens a device list (once per
// opening, however long it stays open) or presses the refresh button.
TEST_F(ConfigWindowTest, SoundDevicesAreAskedForOnlyWhenTheOperatorLooks) {
  int asked = 0;
  const CommSettingsHooks hooks{[&](App&) { ++asked; }};
  const auto draw = [&] { comm_settings_view(a(), hooks); };
  for (int i = 0; i < 30; ++i) frame(draw);
  EXPECT_EQ(asked, 1) << "shown: asked once";

  const std::string caption = display_tr(a().language_config, "lbl_rx_audio_input");
  const std::optional<Rect> at = text_rect(gui, kRootViewportId, caption);
  ASSERT_TRUE(at.has_value()) << caption;
  // The row's list sits under its caption.
  const ImVec2 list(at->min.x + 150.0f, at->max.y + 4.0f + ImGui::GetFrameHeight() * 0.5f);
  for (int opening = 1; opening <= 2; ++opening) {
    click(list, draw);
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << opening;
    EXPECT_EQ(asked, 1 + opening) << "the list opened: asked";
    for (int i = 0; i < 10; ++i) frame(draw);
    EXPECT_EQ(asked, 1 + opening) << "the list stays open: not asked again";
    click_empty(draw);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << opening;
  }
  const std::optional<Rect> button =
      text_rect(gui, kRootViewportId, display_tr(a().language_config, "btn_refresh_soundcards"));
  ASSERT_TRUE(button.has_value());
  click(centre_of(*button), draw);
  EXPECT_EQ(asked, 4) << "refresh button";
  for (int i = 0; i < 10; ++i) frame(draw);
  EXPECT_EQ(asked, 4);
}

// The window opened again (after its own close, from the menu, or after the
// link hid it) asks once more; shown frame after frame, it does not.
TEST_F(ConfigWindowTest, SoundDevicesAreAskedForOnceAfterEachOpening) {
  int asked = 0;
  const CommSettingsHooks hooks{[&](App&) { ++asked; }};
  a().settings.show_config_window = true;
  const auto shown = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      gui.frame([&](GuiContext& g) {
        g.show_viewport(window_key(WindowId::Config), ViewportOptions{},
                        [&](GuiContext& vg) { config_viewport(vg, a(), false, hooks); });
      });
    }
  };
  shown(20);
  EXPECT_EQ(asked, 1);
  gui.state(window_key(WindowId::Config)).close_requested = true;
  shown(1);
  ASSERT_FALSE(a().settings.show_config_window);
  a().settings.show_config_window = true;
  shown(20);
  EXPECT_EQ(asked, 2) << "opened again: asked once more";
}

TEST_F(ConfigWindowTest, OwnCloseHidesTheWindow) {
  a().settings.show_config_window = true;
  const CommSettingsHooks hooks{[](App&) {}};
  gui.state(window_key(WindowId::Config)).close_requested = true;
  gui.frame([&](GuiContext& g) {
    g.show_viewport(window_key(WindowId::Config), ViewportOptions{},
                    [&](GuiContext& vg) { config_viewport(vg, a(), false, hooks); });
  });
  EXPECT_FALSE(a().settings.show_config_window);
  EXPECT_FALSE(window_state(a(), WindowId::Config).open);
}

}  // namespace
}  // namespace corvane::testing
