#include "voip_app.h"

#include <gtest/gtest.h>

#include "fake_audio_host.h"
#include "signal_tools.h"
#include "temp_dir.h"

namespace velmora {
namespace {

using testing::FakeAudioHost;
using testing::TempDir;

class VoipAppTest : public ::testing::Test {
 protected:
  std::filesystem::path config_path() const { return dir_.path() / "voip_config.json"; }
  std::unique_ptr<VoipApp> make_app() { return build_app(host_, config_path()); }

  // Active role on free loopback settings with the fake devices.
  void use_fake_devices(VoipApp& app) {
    RoleSettings& role = active_settings(app.config);
    role.local_port = "0";
    role.remote_port = "9";  // discard port: nobody answers
    role.selected_input = "Micro test";
    role.selected_output = "Haut-parleur test";
  }

  TempDir dir_;
  FakeAudioHost host_;
};

TEST_F(VoipAppTest, BuildReadsConfigListsDevicesAndWritesNothing) {
  auto app = make_app();
  EXPECT_EQ(app->config, default_config());
  EXPECT_EQ(app->input_devices, (std::vector<std::string>{"Micro test", ""}));
  EXPECT_EQ(app->output_devices, (std::vector<std::string>{"Haut-parleur test"}));
  EXPECT_FALSE(app->error_message.has_value());
  EXPECT_FALSE(app->session_running->load());
  EXPECT_FALSE(std::filesystem::exists(config_path()));

  app->config.active_mode = NodeRole::Server;
  save_config(*app);
  EXPECT_EQ(build_app(host_, config_path())->config.active_mode, NodeRole::Server);

  host_.enumeration_fails = true;
  EXPECT_TRUE(build_app(host_, config_path())->input_devices.empty());
}

TEST_F(VoipAppTest, StartWithAMissingDeviceShowsTheErrorAndSavesTheConfig) {
  auto app = make_app();
  // Defaults name "Default", which this host does not have.
  start_session(*app);
  EXPECT_EQ(app->error_message, "Erreur: Périphérique Audio introuvable.");
  EXPECT_FALSE(app->session_running->load());
  EXPECT_FALSE(app->input_stream);
  EXPECT_TRUE(host_.events.empty());
  EXPECT_TRUE(std::filesystem::exists(config_path()));

  // Names are compared exactly: case and spaces count; the empty name is a device here.
  const struct {
    const char* input;
    const char* output;
    bool found;
  } cases[] = {{"micro test", "Haut-parleur test", false},
               {"Micro test ", "Haut-parleur test", false},
               {"Micro test", "Haut-parleur", false},
               {"", "Haut-parleur test", true}};
  for (const auto& c : cases) {
    app->config.client.selected_input = c.input;
    app->config.client.selected_output = c.output;
    start_session(*app);
    EXPECT_EQ(app->session_running->load(), c.found) << c.input << "/" << c.output;
    EXPECT_EQ(app->error_message.has_value(), !c.found) << c.input << "/" << c.output;
    stop_session(*app);
  }
}

TEST_F(VoipAppTest, StreamFailureLeavesNoSession) {
  auto app = make_app();
  use_fake_devices(*app);
  host_.playback_build_fails = true;
  start_session(*app);
  EXPECT_FALSE(app->session_running->load());
  EXPECT_FALSE(app->input_stream);
  EXPECT_FALSE(app->output_stream);
  EXPECT_EQ(host_.capture, nullptr);  // the built capture stream was released
  EXPECT_EQ(app->error_message, kStreamFailedText);
}

TEST_F(VoipAppTest, StartOrderAndStopReleasesCaptureThenPlayback) {
  auto app = make_app();
  use_fake_devices(*app);
  start_session(*app);
  ASSERT_TRUE(app->session_running->load());
  EXPECT_EQ(host_.events,
            (std::vector<std::string>{"build capture Micro test", "capture config 1x48000",
                                      "build playback Haut-parleur test", "playback config 2x48000",
                                      "start capture", "start playback"}));
  host_.feed(std::vector<float>(960, -0.5f));
  EXPECT_EQ(app->input_level->load(), 50u);

  host_.events.clear();
  stop_session(*app);
  EXPECT_EQ(host_.events, (std::vector<std::string>{"release capture", "release playback"}));
  EXPECT_FALSE(app->session_running->load());
  EXPECT_FALSE(app->link_up->load());
  EXPECT_EQ(app->input_level->load(), 50u);  // levels keep their last value
}

TEST_F(VoipAppTest, ClosingDuringASessionEndsEverything) {
  auto app = make_app();
  use_fake_devices(*app);
  start_session(*app);
  auto link = app->link;
  ASSERT_TRUE(testing::wait_until([&] { return link->bind_state() != BindState::Pending; }));
  app.reset();
  EXPECT_EQ(host_.capture, nullptr);
  EXPECT_EQ(host_.playback, nullptr);
  // A handle kept past the end holds no part of the session (nor of the runtime it ran on):
  // stopping it again is harmless and its figures stay readable.
  link->stop();
  EXPECT_EQ(link->bind_state(), BindState::Bound);
}

TEST_F(VoipAppTest, DefaultDevicesAreTheSystemsDefaultsWhenNoDeviceHasThatName) {
  const struct {
    bool has_default;
    std::vector<std::string> inputs;
    bool runs;
    const char* opened_input;
  } cases[] = {
      {false, {"Micro test"}, false, nullptr},
      {true, {"Micro test"}, true, "build capture (default)"},
      {true, {"Micro test", "Default"}, true, "build capture Default"},
      {false, {"Default"}, false, nullptr},  // the output has no default here
  };
  for (const auto& c : cases) {
    host_.has_default = c.has_default;
    host_.inputs = c.inputs;
    host_.events.clear();
    auto app = make_app();  // "Default" for both devices
    start_session(*app);
    EXPECT_EQ(app->session_running->load(), c.runs) << c.has_default << c.inputs.size();
    EXPECT_EQ(app->error_message.has_value(), !c.runs);
    if (c.runs) {
      ASSERT_GE(host_.events.size(), 3u);
      EXPECT_EQ(host_.events[0], c.opened_input);
      EXPECT_EQ(host_.events[2], "build playback (default)");
    }
    stop_session(*app);
  }
}

TEST_F(VoipAppTest, ALostDeviceIsSaidAndOpenedAgainWhenItComesBack) {
  struct Case {
    bool capture;
    const char* said;
    const char* reopened;
  };
  for (const Case& c :
       {Case{false, "Sortie audio perdue : Haut-parleur test", "reopen playback Haut-parleur test"},
        Case{true, "Entrée audio perdue : Micro test", "reopen capture Micro test"}}) {
    FakeAudioHost host;
    auto app = build_app(host, config_path());
    use_fake_devices(*app);
    start_session(*app);
    ASSERT_TRUE(app->session_running->load());
    auto now = std::chrono::steady_clock::now();
    watch_devices(*app, now);
    EXPECT_FALSE(app->device_message.has_value());

    // The device goes, and is no longer listed.
    std::vector<std::string>& listed = c.capture ? host.inputs : host.outputs;
    const std::vector<std::string> before = listed;
    listed.clear();
    (c.capture ? host.capture_lost : host.playback_lost) = true;
    host.events.clear();
    ::testing::internal::CaptureStderr();
    for (int second = 0; second < 3; ++second) watch_devices(*app, now += std::chrono::seconds(1));
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(app->device_message.has_value());
    EXPECT_NE(app->device_message->find(c.said), std::string::npos) << *app->device_message;
    // Said once on standard error, not at every look.
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find(c.said), said.rfind(c.said)) << said;
    EXPECT_TRUE(host.events.empty());  // nothing to open while it is not there
    EXPECT_TRUE(app->session_running->load());

    // Back: opened again within a second, the message gone, the session goes on.
    listed = before;
    ::testing::internal::CaptureStderr();
    watch_devices(*app, now += std::chrono::seconds(1));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("rétablie"), std::string::npos);
    EXPECT_EQ(host.events, std::vector<std::string>{c.reopened});
    EXPECT_FALSE(app->device_message.has_value());
    EXPECT_FALSE(app->input_lost || app->output_lost);
    host.feed(std::vector<float>(960, 0.25f));
    EXPECT_EQ(app->input_level->load(), 25u);
    stop_session(*app);
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(FindDevice, ExactNameFirstThenTheSameNameWithAnotherNumber) {
  const std::vector<std::string> names = {"Micro", "Casque (2)", "USB Audio CODEC (3)",
                                          "Haut-parleur (a)", ""};
  const struct {
    const char* wanted;
    std::optional<std::string> found;
  } cases[] = {
      {"Micro", "Micro"},
      {"Casque", "Casque (2)"},      // plugged back in: renamed with a number
      {"Casque (1)", "Casque (2)"},  // another number
      {"USB Audio CODEC", "USB Audio CODEC (3)"},
      {"Micro (4)", "Micro"},          // the number went away
      {"Haut-parleur", std::nullopt},  // "(a)" is no number
      {"Casque (2", std::nullopt},
      {"casque", std::nullopt},  // letter case still counts
      {"", ""},                  // an unnamed device matches the empty name
  };
  for (const auto& c : cases) EXPECT_EQ(find_device(names, c.wanted), c.found) << c.wanted;
}

TEST(DeviceLists, StartListsTheDevicesAgainAndFindsOneRenamedAfterAReplug) {
  TempDir dir;
  FakeAudioHost host;
  auto app = build_app(host, dir.path() / "voip_config.json");
  RoleSettings& role = active_settings(app->config);
  role.local_port = "0";
  role.remote_port = "9";
  role.selected_input = "Micro test";
  role.selected_output = "Haut-parleur test";

  // Unplugged and plugged back in while the program ran: the system numbers it now.
  host.inputs = {"Micro test (2)"};
  start_session(*app);
  EXPECT_TRUE(app->session_running->load());
  EXPECT_FALSE(app->error_message.has_value());
  EXPECT_EQ(app->input_devices, std::vector<std::string>{"Micro test (2)"});
  EXPECT_EQ(host.events.front(), "build capture Micro test (2)");
  // The stored choice stays as the operator made it.
  EXPECT_EQ(active_settings(app->config).selected_input, "Micro test");
  stop_session(*app);

  // Gone: the error line, and the lists say so too.
  host.inputs = {"Autre micro"};
  start_session(*app);
  EXPECT_EQ(app->error_message, "Erreur: Périphérique Audio introuvable.");
  EXPECT_EQ(app->input_devices, std::vector<std::string>{"Autre micro"});
}

}  // namespace
}  // namespace velmora
