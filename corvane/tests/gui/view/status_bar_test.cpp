// The main bar's status row: texts and colours by link state, the menu button,
// the panic button, connect, and the power buttons with the commands they send.
#include "gui/view/status_bar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/settings_table.h"
#include "gui/app/app_test_support.h"
#include "gui/app/app_version.h"
#include "gui/view/status_bar_actions.h"
#include "view_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;

// Draws the main bar's status row without a screen, and checks its texts and colours and what its
// buttons do to App, the settings database, the windows and the link. The fixture fixes the
// language, port and addresses because the expected texts quote them. The panic button, found by
// this colour, is the landmark of the row: the connect or disconnect button is searched for to its
// right and power-on to its left. Clicks run through whole frames, and the commands they cause are
// drained from the link afterwards.
const ImU32 kPanicColour = IM_COL32(183, 28, 28, 255);

class StatusBarTest : public AppFixture {
 protected:
  void SetUp() override {
    app.emplace(make_app());
    // The translations are set here, so the expected texts do not depend on the installed language
    // files.
    app->language_config.active_language = "fr";
    app->language_config.translations["fr"]["status_connected"] = "Connecté";
    app->language_config.translations["fr"]["status_disconnected"] = "Déconnecté";
    app->settings.port_name = "/dev/ttyUSB0";
    app->settings.baud_rate = 19200;
    app->settings.network_server_port = 50010;
    app->settings.network_client_ip = "192.0.2.7";
  }

  App& a() { return *app; }
  void draw() { status_bar(gui, *app); }
  void frame() {
    gui.window_frame([&] { draw(); });
  }
  void click(ImVec2 pos) {
    gui.click(pos, [&] { draw(); });
  }

  // Draws a new frame before looking, so the place matches the row as it is now. If the colour is
  // missing the test is marked as failed but goes on with an empty rectangle.
  Rect panic_rect() {
    gui.set_mouse(std::nullopt);  // a hovered panic button is lighter
    frame();
    const std::optional<Rect> r = bounds_of(gui, kRootViewportId, kPanicColour);
    EXPECT_TRUE(r.has_value());
    return r.value_or(Rect{});
  }

  // Clicks along the row from `from_x` by `dx` until `done` holds; false when
  // no click in `span` points made it hold.
  bool click_along(float from_x, float dx, float span, float y, const std::function<bool()>& done) {
    // Steps of 3 points, each a full click, so a span of 120 allows up to 41 clicks. Anything that
    // lies on the way is pressed too.
    for (float d = 0; d <= span; d += 3.0f) {
      click(ImVec2(from_x + (dx < 0 ? -d : d), y));
      // Stops at the first success; going on could press the same button again and undo the
      // effect, as connect and disconnect share that side of the row.
      if (done()) return true;
    }
    return false;
  }

  HeadlessGui gui{ImVec2(900, 45)};
  std::optional<App> app;
};

TEST_F(StatusBarTest, TextAndColourFollowTheLinkState) {
  struct Case {
    std::uint8_t mode;
    bool up;
    bool synced;
    const char* text;
    Rgba colour;
  };
  const Rgba green{0, 255, 0, 255}, orange{255, 145, 0, 255}, grey{220, 220, 220, 255};
  // Green needs the link up and the radio synced, orange is up without sync, and grey is down
  // whatever the sync flag says. Two of the offline rows keep the flag set to prove that last
  // point.
  const Case cases[] = {
      {kConnectionServer, true, true, "ONLINE (Server TCP : 203.0.113.5:50010)", green},
      {kConnectionServer, true, false, "ONLINE (Server TCP : 203.0.113.5:50010 - Radio OFF)",
       orange},
      {kConnectionClient, true, true, "ONLINE (Remote TCP : 192.0.2.7:50010)", green},
      {kConnectionClient, true, false, "WAITING... (Remote TCP : 192.0.2.7:50010)", orange},
      {kConnectionLocal, true, true, "ONLINE (Icom IC-9700 : /dev/ttyUSB0 @ 19200 bauds)", green},
      {kConnectionLocal, true, false, "ONLINE (/dev/ttyUSB0 Connecté - Radio OFF)", orange},
      {kConnectionServer, false, true, "OFFLINE (Server TCP 203.0.113.5:50010)", grey},
      {kConnectionClient, false, false, "OFFLINE (TCP 192.0.2.7:50010)", grey},
      {kConnectionLocal, false, true, "OFFLINE (Déconnecté /dev/ttyUSB0)", grey},
  };
  // Index 2 supplies the IC-9700 name that the synced Local text shows.
  a().settings.selected_radio = 2;
  for (const Case& c : cases) {
    a().settings.connection_mode = c.mode;
    a().link_up = c.up;
    a().radio_synced = c.synced;
    // The server's address is handed in by the caller, while the client text takes its address
    // from the settings.
    EXPECT_EQ(status_text(a(), "203.0.113.5"), (StatusText{c.text, c.colour}));
    EXPECT_EQ(status_led_lit(a()), c.up && c.synced) << c.text;
  }
  // A missing translation shows its key.
  a().language_config.translations.clear();
  a().settings.connection_mode = kConnectionLocal;
  a().link_up = false;
  EXPECT_EQ(status_text(a(), "").text, "OFFLINE (status_disconnected /dev/ttyUSB0)");
}

TEST_F(StatusBarTest, RowShowsTheVersionInGreyAndTheLedByState) {
  // Set before the frame, since the glyph count below depends on this exact version text.
  set_app_version(18, 0, 1);
  // The grey as lightened to read on the status panel.
  const ImU32 version_grey = legible_on(Rgba{96, 96, 96, 255}, kStatusPanelFill).to_u32();
  // Makes sure the lightening changes the colour at all, so the count below cannot be met by the
  // unadjusted grey.
  EXPECT_NE(version_grey, IM_COL32(96, 96, 96, 255));
  const ImU32 led_on = IM_COL32(0, 230, 118, 255);
  const ImU32 led_off = IM_COL32(229, 57, 53, 255);
  frame();
  // "v18.0.1": seven glyphs of four vertices.
  EXPECT_EQ(vertices_of(gui, kRootViewportId, version_grey).size(), 7u * 4u);
  // Both LED colours are checked in each state, so a row that drew the two together would fail.
  EXPECT_FALSE(vertices_of(gui, kRootViewportId, led_off).empty());
  EXPECT_TRUE(vertices_of(gui, kRootViewportId, led_on).empty());
  connect_and_sync(a());
  frame();
  EXPECT_TRUE(vertices_of(gui, kRootViewportId, led_off).empty());
  EXPECT_FALSE(vertices_of(gui, kRootViewportId, led_on).empty());
}

// The row shows the start of a long reason; hovering it shows the whole text
// inside the strip of the main bar (a tooltip cannot leave its window).
TEST_F(StatusBarTest, HoveredStatusShowsTheWholeReasonInsideTheBar) {
  const char* const messages[] = {
      "Erreur : mémoire non enregistrée (aucune mémoire n° 2147483647 dans memories.db "
      "(supprimée entre-temps ?))",
      "Erreur SQLite pendant l'importation (database or disk is full (code 13)) : ancienne base "
      "conservée.",
      "Erreur : mémoire non supprimée (memories.db occupée par un autre programme ; rien n'a été "
      "écrit, réessayez)",
      // Longer than three lines of the strip at full size.
      "Erreur : réglages non enregistrés (disk I/O error (code 4874) : le support de "
      "/media/station/radio/memories.db a disparu pendant l'écriture de la table des réglages, "
      "vérifiez le câble et l'alimentation du disque externe puis relancez le programme)",
  };
  // A long port name makes the row's text longer still, on top of the message.
  a().settings.port_name = "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART-if00-port0";
  for (const char* message : messages) {
    SCOPED_TRACE(message);
    a().status_line = message;
    // Takes the pointer off the row left hovered by the previous message. A tooltip still open
    // would show the full text and break the check that the row is shortened.
    gui.set_mouse(std::nullopt);
    StatusRowLayout layout;
    gui.window_frame([&] { layout = status_bar(gui, a()); });
    ASSERT_TRUE(layout.shortened);
    EXPECT_FALSE(text_rect(gui, kRootViewportId, message).has_value()) << "shortened on the row";
    // The layout returned by the row says where the status text lies, so the hover needs no fixed
    // coordinates.
    gui.set_mouse(centre_of(layout.status_area));
    // A new tooltip is measured in its first frame and drawn from the next.
    gui.window_frame([&] { layout = status_bar(gui, a()); });
    gui.window_frame([&] { layout = status_bar(gui, a()); });
    const std::optional<Rect> shown = text_rect(gui, kRootViewportId, message);
    ASSERT_TRUE(shown.has_value());
    // The limits are the 900 by 45 points of the window; the last message has to fit them as well,
    // although it is too long for three lines at full size.
    EXPECT_GE(shown->min.x, 0.0f);
    EXPECT_GE(shown->min.y, 0.0f);
    EXPECT_LE(shown->max.x, 900.0f);
    EXPECT_LE(shown->max.y, 45.0f);
  }
}

TEST(ModelNameTest, EveryModelAndAnUnknownIndex) {
  EXPECT_EQ(model_display_name(0), "Icom IC-7300");
  EXPECT_EQ(model_display_name(1), "Icom IC-705");
  EXPECT_EQ(model_display_name(3), "Icom IC-7100");
  EXPECT_EQ(model_display_name(4), "Icom IC-7610");
  // An index without a model falls back to the first name. Index 2 is covered by the status text
  // test.
  EXPECT_EQ(model_display_name(9), "Icom IC-7300");
}

TEST_F(StatusBarTest, MenuButtonShowsWithoutSavingAndHidesWithASave) {
  const std::string db = (dir.path() / "memories.db").string();
  const ImVec2 menu(8.0f + 65.0f, 8.0f + 11.0f);  // first item of the row
  click(menu);
  EXPECT_TRUE(a().settings.show_menu_window);
  // The key is missing from the database, which shows that opening the menu wrote nothing.
  EXPECT_EQ(load_settings(db).count("show_menu_window"), 0u);

  // The menu window itself is not drawn here, so its open state is set by hand for the click to
  // clear.
  window_state(a(), WindowId::Menu).open = true;
  click(menu);
  EXPECT_FALSE(a().settings.show_menu_window);
  EXPECT_FALSE(window_state(a(), WindowId::Menu).open);
  const SettingsMap saved = load_settings(db);
  ASSERT_EQ(saved.count("show_menu_window"), 1u);
  EXPECT_EQ(saved.at("show_menu_window"), "0");
}

// The offline pass comes first and the same App is then connected. The layout is spoiled again in
// each pass, so the second reset has something to undo.
TEST_F(StatusBarTest, PanicResetsTheLayoutOfflineAndOnline) {
  for (bool online : {false, true}) {
    if (online) connect_and_sync(a());
    a().settings.show_vfo_window = true;
    a().settings.show_menu_window = false;
    a().settings.vfo_window_x = 700;
    window_state(a(), WindowId::Vfo).open = true;
    // Drops the window requests recorded so far, so the count below belongs to this click alone.
    windows->entries.clear();
    click(centre_of(panic_rect()));
    SCOPED_TRACE(online ? "online" : "offline");
    EXPECT_FALSE(a().settings.show_vfo_window);
    EXPECT_FALSE(window_state(a(), WindowId::Vfo).open);
    EXPECT_TRUE(a().settings.show_menu_window);
    EXPECT_TRUE(a().settings.show_config_window);
    EXPECT_FLOAT_EQ(a().settings.vfo_window_x, 75.0f);
    // The reset also has to move the real window, once, to 75, 85; changing the stored position
    // from 700 to 75 is not enough.
    EXPECT_EQ(std::count(windows->entries.begin(), windows->entries.end(),
                         RecordedWindows::Entry{"position", "vfo_window", 75, 85, {}}),
              1);
    // Panic touches the layout only: the link stays as it was, up or down.
    EXPECT_EQ(a().link_up, online);
  }
}

TEST_F(StatusBarTest, ConnectButtonConnectsInEveryMode) {
  for (std::uint8_t mode : {kConnectionLocal, kConnectionClient}) {
    a().settings.connection_mode = mode;
    const Rect panic = panic_rect();
    // The counter runs on across both modes, so each pass compares with its own starting value.
    const std::size_t before = links->started();
    EXPECT_TRUE(click_along(panic.max.x + 1.0f, 1.0f, 120.0f, centre_of(panic).y,
                            [&] { return a().link_up; }));
    EXPECT_EQ(links->started(), before + 1);
    EXPECT_EQ(a().reconnect_attempts, 0u);  // the connect button grants no attempts
    // Brings the link down so that the next mode starts offline, with a connect button to find.
    a().disconnect();
  }
}

TEST_F(StatusBarTest, PowerOnWhileOfflineConnectsThenWakesTheRadio) {
  a().settings.connection_mode = kConnectionLocal;
  const Rect panic = panic_rect();
  ASSERT_TRUE(click_along(panic.min.x - 1.0f, -1.0f, 130.0f, centre_of(panic).y,
                          [&] { return a().link_up; }));
  EXPECT_EQ(links->started(), 1u);
  // Power-on grants two reconnection attempts, where the plain connect button grants none.
  EXPECT_EQ(a().reconnect_attempts, 2u);
  // The power-on command goes out although the radio is not synced, since a radio that is switched
  // off cannot answer first.
  EXPECT_FALSE(a().radio_synced);
  // The power-on command went out on the channel that this connection made.
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetPowerSwitch{true})));
}

TEST_F(StatusBarTest, PowerOnIsInertInClientMode) {
  a().settings.connection_mode = kConnectionClient;
  const Rect panic = panic_rect();
  // Covers the same 130 points in which the Local test finds the button, so no connection here
  // means that the button did nothing and not that it was missed.
  EXPECT_FALSE(click_along(panic.min.x - 1.0f, -1.0f, 130.0f, centre_of(panic).y,
                           [&] { return a().link_up; }));
  EXPECT_EQ(links->started(), 0u);
  EXPECT_EQ(a().reconnect_attempts, 0u);
}

TEST_F(StatusBarTest, PowerOnWhileWaitingSendsWithoutReconnecting) {
  ASSERT_TRUE(a().connect().ok());
  power_on_online(a());
  // Still the one link started by connect above: the command uses the existing session.
  EXPECT_EQ(links->started(), 1u);
  EXPECT_EQ(a().reconnect_attempts, 2u);
  EXPECT_THAT(describe_all(drain(links->commands())),
              ElementsAre(describe(cmd::SetPowerSwitch{true})));
}

// A Local link goes down right after the command: no sleep on the GUI thread,
// the session writes the queued power-off before it ends.
TEST_F(StatusBarTest, PowerOffTakesALocalLinkDownWithoutSleeping) {
  struct Case {
    std::uint8_t mode;
    bool stays_up;
  };
  const Case cases[] = {
      {kConnectionLocal, false},
      {kConnectionServer, true},
      {kConnectionClient, true},
  };
  for (const Case& c : cases) {
    a().settings.connection_mode = c.mode;
    connect_and_sync(a());
    // The clock is a fake one that a sleep would move, so an unchanged time proves that the call
    // did not wait.
    const Instant before = clock->now();
    power_off(a());
    EXPECT_EQ(clock->now(), before) << int(c.mode);
    EXPECT_EQ(a().link_up, c.stays_up);
    std::vector<std::string> expected = {describe(cmd::SetPowerSwitch{false})};
    // In Local mode the end of the session is queued behind the power-off. The comparison keeps
    // the order, so an EndSession placed first would fail.
    if (!c.stays_up) expected.push_back(describe(cmd::EndSession{}));
    EXPECT_EQ(describe_all(drain(links->commands())), expected);
    // Server and Client links survive the power-off and are closed here, so each pass opens its
    // own.
    if (a().link_up) a().disconnect();
  }
  // Without a link nothing happens.
  const Instant before = clock->now();
  // The loop leaves every link closed, so this call runs offline and must return without waiting.
  power_off(a());
  EXPECT_EQ(clock->now(), before);
}

TEST_F(StatusBarTest, OnlineBarShowsTheDisconnectButton) {
  connect_and_sync(a());
  const Rect panic = panic_rect();
  // Searches to the right of the panic button, the side where the offline row has its connect
  // button, until the link goes down.
  EXPECT_TRUE(click_along(panic.max.x + 1.0f, 1.0f, 150.0f, centre_of(panic).y,
                          [&] { return !a().link_up; }));
  EXPECT_THAT(describe_all(drain(links->commands())), ElementsAre(describe(cmd::EndSession{})));
}

}  // namespace
}  // namespace corvane::testing
