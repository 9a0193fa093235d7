// The application object driving the real radio-link workers: the serial
// session on a fake radio's pseudo-terminal, and a Server / Client pair of
// application objects joined over loopback TCP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app_test_support.h"
#include "comm/serial_session.h"
#include "comm_network/tcp_client.h"
#include "comm_network/tcp_server.h"
#include "fixtures/fake_radio.h"
#include "gui/app/vfo_actions.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

Bytes civ(const Bytes& body) {
  Bytes b;
  b.reserve(body.size() + 5);
  for (std::uint8_t x : {0xFE, 0xFE, 0x94, 0xE0}) b.push_back(x);
  for (std::uint8_t x : body) b.push_back(x);
  b.push_back(0xFD);
  return b;
}

// Real time and real workers; the worker threads are not pinned.
AppServices link_services(const std::filesystem::path& dir, ConsolePtr console) {
  AppServices s;
  s.clock = system_clock();
  s.console = console;
  s.link.clock = system_clock();
  s.link.console = console;
  s.working_dir = dir;
  s.list_serial_ports = []() -> Result<std::vector<std::string>> {
    return std::vector<std::string>{};
  };
  s.start_serial_session = [](SerialSessionParams p) {
    p.tune_thread = false;
    return start_serial_session(std::move(p));
  };
  s.start_client = [](NetworkClientParams p) { return start_tcp_client(std::move(p)); };
  return s;
}

// Runs the frame steps of the given objects until `done` holds or 10 s pass.
bool pump_until(std::initializer_list<App*> apps, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (App* a : apps) {
      a->tick_frequency_throttle();
      a->pump_radio_events();
    }
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

std::size_t index_of(const std::vector<ReceivedFrame>& frames, const Bytes& want,
                     std::size_t from = 0) {
  for (std::size_t i = from; i < frames.size(); ++i) {
    if (frames[i].bytes == want) return i;
  }
  return frames.size();
}

// Starts the station's TCP server on a port the system picks, stored in
// `bound_port` once it listens.
ServerStarter loopback_server_starter(std::shared_ptr<std::atomic<std::uint16_t>> bound_port) {
  return [bound_port](std::uint16_t, Sender<RadioCommand> commands,
                      std::shared_ptr<std::atomic<bool>> client_connected, StopFlag stop,
                      const LinkServices& services) -> std::optional<StartedServer> {
    auto [events, event_receiver] = make_channel<RadioEvent>();
    NetworkServerParams p;
    p.command_sender = std::move(commands);
    p.event_receiver = std::move(event_receiver);
    p.stop = std::move(stop);
    p.client_connected = std::move(client_connected);
    p.server_port = 0;
    p.services = services;
    p.on_listening = [bound_port](std::uint16_t port) { bound_port->store(port); };
    auto thread = start_tcp_server(std::move(p));
    if (!thread.ok()) return std::nullopt;
    return StartedServer{std::move(events), std::move(thread.value())};
  };
}

TEST(ConnectLink, LocalLinkSyncsPushesTunesAndEndsOnTheFakeRadio) {
  Result<std::unique_ptr<FakeRadio>> started = FakeRadio::start();
  ASSERT_TRUE(started.ok()) << started.error();
  FakeRadio& radio = **started;
  TempDir dir;
  auto console = std::make_shared<MemoryConsole>();
  App app = App::create(link_services(dir.path(), console));
  app.settings.port_name = radio.port_path();
  app.settings.split_active = true;

  ASSERT_TRUE(app.connect().ok());
  ASSERT_TRUE(pump_until({&app}, [&] { return app.radio_synced; })) << "no answer from the radio";

  // The pushed state reaches the radio in the order it was queued, except the
  // PTT release, which overtakes everything still queued. The session wakes on
  // the push's first command and may have written it already (the next one
  // waits its 20 ms turn), so the release comes at the latest second.
  ASSERT_TRUE(radio.wait_for_frame(is_frame(civ({0x0F, 0x01})), 5s));
  const std::vector<ReceivedFrame> frames = radio.frames();
  const std::size_t ptt = index_of(frames, civ({0x1C, 0x00, 0x00}));
  const std::size_t vfo_a = index_of(frames, civ({0x07, 0x00}));
  const std::size_t vfo_b = index_of(frames, civ({0x07, 0x01}), vfo_a);
  const std::size_t split = index_of(frames, civ({0x0F, 0x01}), vfo_b);
  EXPECT_LE(ptt, vfo_a + 1);
  EXPECT_LT(ptt, vfo_b);
  EXPECT_LT(vfo_a, vfo_b);
  EXPECT_LT(vfo_b, split);
  EXPECT_LT(split, frames.size());

  // A band button: frequency first, then the mode.
  std::this_thread::sleep_for(50ms);
  app.tune_with_mode(7'074'000, RadioMode::Usb);
  ASSERT_TRUE(radio.wait_for_frame(is_frame(civ({0x05, 0x00, 0x40, 0x07, 0x07, 0x00})), 5s));
  EXPECT_TRUE(pump_until({&app}, [&] { return radio.frequency() == 7'074'000; }));

  // Disconnecting while transmitting unkeys the radio, and the session stops polling.
  app.ptt_on = true;
  app.send_command(cmd::SetPtt{true});
  ASSERT_TRUE(radio.wait_for_frame(is_frame(civ({0x1C, 0x00, 0x01})), 5s));
  const std::size_t before = radio.frame_count();
  app.disconnect();
  // The session has ended when disconnect returns, and the release was its last
  // write: once it has arrived, nothing can follow it.
  EXPECT_FALSE(app.link_worker.running()) << "the session outlived the disconnect";
  EXPECT_TRUE(radio.wait_for_frame_after(before, is_frame(civ({0x1C, 0x00, 0x00})), 5s));
  EXPECT_FALSE(app.link_up || app.radio_synced || app.command_sender || app.event_receiver);
  EXPECT_EQ(radio.frames().back().bytes, civ({0x1C, 0x00, 0x00})) << "polls after the end";
}

// Power-off, disconnect and the end of the program (the application dropped with
// the link up) wait, bounded, for the session to end, and it ends only once what
// the operator asked last is written: the release, then the power-off.
TEST(ConnectLink, TheLinkEndsOnlyOnceTheReleaseAndThePowerOffAreWritten) {
  enum class How { PowerOff, Disconnect, AppDropped };
  struct Case {
    const char* what;
    How how;
    std::vector<Bytes> last_frames;
  };
  const Case cases[] = {
      {"power off", How::PowerOff, {civ({0x1C, 0x00, 0x00}), civ({0x18, 0x00})}},
      {"disconnect", How::Disconnect, {civ({0x1C, 0x00, 0x00})}},
      {"application dropped", How::AppDropped, {civ({0x1C, 0x00, 0x00})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<std::unique_ptr<FakeRadio>> started = FakeRadio::start();
    ASSERT_TRUE(started.ok()) << started.error();
    FakeRadio& radio = **started;
    TempDir dir;
    AppServices services = link_services(dir.path(), std::make_shared<MemoryConsole>());
    // The GUI's own clock never moves by itself: no sleep on it can stand in
    // for the wait.
    services.clock = std::make_shared<FakeClock>();
    auto app = std::make_unique<App>(App::create(std::move(services)));
    app->settings.port_name = radio.port_path();
    ASSERT_TRUE(app->connect().ok());
    ASSERT_TRUE(pump_until({app.get()}, [&] { return app->radio_synced; }));
    app->ptt_on = true;
    app->send_command(cmd::SetPtt{true});
    ASSERT_TRUE(radio.wait_for_frame(is_frame(civ({0x1C, 0x00, 0x01})), 5s));
    const std::size_t before = radio.frame_count();

    switch (c.how) {
      case How::PowerOff:
        // The power-off button of a Local link: the command, then disconnect.
        app->send_command(cmd::SetPowerSwitch{false});
        app->disconnect();
        EXPECT_FALSE(app->link_worker.running()) << "the session outlived the power-off";
        break;
      case How::Disconnect:
        app->disconnect();
        EXPECT_FALSE(app->link_worker.running()) << "the session outlived the disconnect";
        break;
      case How::AppDropped:
        app.reset();
        break;
    }
    ASSERT_TRUE(radio.wait_for_frame_after(before, is_frame(c.last_frames.back()), 5s));
    const std::vector<ReceivedFrame> frames = radio.frames();
    ASSERT_GE(frames.size(), before + c.last_frames.size());
    std::vector<Bytes> tail;
    for (std::size_t i = frames.size() - c.last_frames.size(); i < frames.size(); ++i) {
      tail.push_back(frames[i].bytes);
    }
    EXPECT_EQ(tail, c.last_frames);
  }
}

TEST(ConnectLink, ClientDrivesTheServerStationsRadioOverLoopback) {
  Result<std::unique_ptr<FakeRadio>> started = FakeRadio::start();
  ASSERT_TRUE(started.ok()) << started.error();
  FakeRadio& radio = **started;
  auto console = std::make_shared<MemoryConsole>();

  // Server station: the TCP server listens on a port the system picks.
  TempDir server_dir;
  AppServices server_services = link_services(server_dir.path(), console);
  auto bound_port = std::make_shared<std::atomic<std::uint16_t>>(0);
  server_services.start_server = loopback_server_starter(bound_port);
  App server = App::create(std::move(server_services));
  server.settings.connection_mode = kConnectionServer;
  server.settings.port_name = radio.port_path();
  ASSERT_TRUE(server.connect().ok());
  EXPECT_TRUE(server.network_active);
  ASSERT_TRUE(pump_until({&server}, [&] { return bound_port->load() != 0; }));

  // Remote station.
  TempDir client_dir;
  App client = App::create(link_services(client_dir.path(), console));
  client.settings.connection_mode = kConnectionClient;
  client.settings.network_client_ip = "127.0.0.1";
  client.settings.network_server_port = bound_port->load();
  client.settings.split_active = true;
  ASSERT_TRUE(client.connect().ok());
  EXPECT_FALSE(client.network_active);

  ASSERT_TRUE(pump_until({&server, &client}, [&] { return client.radio_synced; }))
      << "the client never heard the radio";
  EXPECT_TRUE(client.network_active);
  // The remote station's state push reaches the radio through the server.
  EXPECT_TRUE(radio.wait_for_frame(is_frame(civ({0x0F, 0x01})), 5s));

  client.tune_with_mode(3'650'000, RadioMode::Lsb);
  EXPECT_TRUE(radio.wait_for_frame(is_frame(civ({0x05, 0x00, 0x00, 0x65, 0x03, 0x00})), 5s));

  client.disconnect();
  server.disconnect();
  EXPECT_FALSE(client.link_up || server.link_up || server.network_active);
}

// Runs the frame steps for `d`, whatever happens.
void pump_for(App& app, std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    app.tick_frequency_throttle();
    app.pump_radio_events();
    std::this_thread::sleep_for(5ms);
  }
}

TEST(ConnectLink, TheRadiosOwnTuningIsNeverSentBackToIt) {
  Result<std::unique_ptr<FakeRadio>> started = FakeRadio::start();
  ASSERT_TRUE(started.ok()) << started.error();
  FakeRadio& radio = **started;
  TempDir dir;
  App app = App::create(link_services(dir.path(), std::make_shared<MemoryConsole>()));
  app.settings.port_name = radio.port_path();
  ASSERT_TRUE(app.connect().ok());
  ASSERT_TRUE(pump_until({&app}, [&] { return app.radio_synced; })) << "no answer from the radio";
  // The state push (it ends with PTT off) and the program's own frequency are out.
  ASSERT_TRUE(radio.wait_for_frame(is_frame(civ({0x1C, 0x00, 0x00})), 5s));
  pump_for(app, 800ms);
  const std::size_t sets_before = radio.count_frames(is_command(0x05));

  // The operator turns the radio's knob: a broadcast every 20 ms for 2 s.
  std::uint64_t hz = 7'050'000;
  for (int i = 0; i < 100; ++i) {
    hz += 10;
    ASSERT_TRUE(radio.send_frequency_broadcast(hz));
    app.tick_frequency_throttle();
    app.pump_radio_events();
    std::this_thread::sleep_for(20ms);
  }
  pump_for(app, 600ms);
  EXPECT_EQ(radio.count_frames(is_command(0x05)), sets_before)
      << "a frequency that came from the radio was written back to it";
  EXPECT_EQ(app.settings.frequency, hz);
  EXPECT_EQ(radio.frequency(), hz);

  // The program's own change still goes out.
  app.set_frequency(7'074'000);
  EXPECT_TRUE(pump_until({&app}, [&] { return radio.frequency() == 7'074'000; }));
  app.disconnect();
}

TEST(ConnectLink, SyncSetsTheRadioToTheSavedVfosAndKeepsThem) {
  FakeRadio::Options options;
  options.frequency = 14'074'000;            // VFO A, selected
  options.other_vfo_frequency = 21'074'000;  // VFO B
  Result<std::unique_ptr<FakeRadio>> started = FakeRadio::start(options);
  ASSERT_TRUE(started.ok()) << started.error();
  FakeRadio& radio = **started;
  TempDir dir;
  App app = App::create(link_services(dir.path(), std::make_shared<MemoryConsole>()));
  app.settings.port_name = radio.port_path();
  app.settings.active_vfo = 0;
  app.settings.frequency_a = 7'100'000;
  app.settings.frequency_b = 3'650'000;
  app.settings.frequency = 7'100'000;
  app.last_freq_sent = 7'100'000;
  // Tuned while no radio answered.
  app.set_frequency(10'000'000);
  ASSERT_EQ(app.settings.frequency_a, 10'000'000u);

  ASSERT_TRUE(app.connect().ok());
  ASSERT_TRUE(pump_until({&app}, [&] { return app.radio_synced; })) << "no answer from the radio";
  EXPECT_TRUE(pump_until({&app},
                         [&] {
                           return radio.vfo_frequency(0) == 10'000'000 &&
                                  radio.vfo_frequency(1) == 3'650'000 && radio.selected_vfo() == 0;
                         }))
      << "radio A " << radio.vfo_frequency(0) << ", B " << radio.vfo_frequency(1);
  // Well past the push and the gate: the radio's reports agree with the program.
  pump_for(app, 1500ms);
  EXPECT_EQ(app.settings.frequency_a, 10'000'000u);
  EXPECT_EQ(app.settings.frequency_b, 3'650'000u);
  EXPECT_EQ(app.settings.frequency, 10'000'000u);
  EXPECT_EQ(radio.vfo_frequency(0), 10'000'000u);
  EXPECT_EQ(radio.vfo_frequency(1), 3'650'000u);
  EXPECT_EQ(radio.selected_vfo(), 0);
  app.disconnect();
}

// What a remote client tells the radio is on the Server station's screen at
// once, also while the radio transmits (when nothing but the meters is polled),
// so the operator's step starts from it; and once the client has gone and the
// radio's port is closed, the screen shows neither the transmission nor a radio
// on line.
TEST(ConnectLink, TheServersScreenFollowsWhatTheClientTellsTheRadio) {
  Result<std::unique_ptr<FakeRadio>> started = FakeRadio::start();
  ASSERT_TRUE(started.ok()) << started.error();
  FakeRadio& radio = **started;
  auto console = std::make_shared<MemoryConsole>();

  TempDir server_dir;
  AppServices server_services = link_services(server_dir.path(), console);
  auto bound_port = std::make_shared<std::atomic<std::uint16_t>>(0);
  server_services.start_server = loopback_server_starter(bound_port);
  App server = App::create(std::move(server_services));
  server.settings.connection_mode = kConnectionServer;
  server.settings.port_name = radio.port_path();
  server.settings.vfo_step = 10;
  ASSERT_TRUE(server.connect().ok());
  ASSERT_TRUE(pump_until({&server}, [&] { return bound_port->load() != 0; }));

  TempDir client_dir;
  App client = App::create(link_services(client_dir.path(), console));
  client.settings.connection_mode = kConnectionClient;
  client.settings.network_client_ip = "127.0.0.1";
  client.settings.network_server_port = bound_port->load();
  ASSERT_TRUE(client.connect().ok());
  ASSERT_TRUE(pump_until({&server, &client}, [&] { return client.radio_synced; }));
  ASSERT_TRUE(pump_until({&server, &client}, [&] { return server.radio_synced; }));
  // Both pushes are written and their own gates have passed.
  const auto settled = std::chrono::steady_clock::now() + 1500ms;
  (void)pump_until({&server, &client}, [&] { return std::chrono::steady_clock::now() >= settled; });
  ASSERT_NE(server.settings.frequency, 7'050'000u);

  client.tune_with_mode(7'050'000, RadioMode::Cw);
  toggle_ptt(client);
  ASSERT_TRUE(client.ptt_on);
  ASSERT_TRUE(pump_until({&server, &client}, [&] { return radio.transmitting(); }));
  // A poll would bring the frequency only seconds later, and not while keyed.
  const auto shown_by = std::chrono::steady_clock::now() + 3s;
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < shown_by) {
    shown = pump_until({&server, &client}, [&] {
      return server.settings.frequency == 7'050'000 && server.settings.mode == RadioMode::Cw &&
             server.ptt_on;
    });
  }
  ASSERT_TRUE(shown) << "the server shows " << server.settings.frequency;
  EXPECT_EQ(server.frequency_text, "7.050000");

  const std::size_t before_step = radio.frames().size();
  ASSERT_TRUE(apply_arrow_keys(server, ArrowKeys{.up = true}));
  EXPECT_TRUE(pump_until({&server, &client}, [&] { return radio.frequency() == 7'050'010; }))
      << radio.frequency();
  const auto frames = radio.frames();
  EXPECT_LT(index_of(frames, civ({0x05, 0x10, 0x00, 0x05, 0x07, 0x00}), before_step),
            frames.size());
  EXPECT_EQ(index_of(frames, civ({0x05, 0x10, 0x40, 0x07, 0x14, 0x00}), before_step), frames.size())
      << "the step started from the station's old frequency";

  client.disconnect();
  EXPECT_TRUE(pump_until(
      {&server}, [&] { return !radio.transmitting() && !server.ptt_on && !server.radio_synced; }))
      << "transmitting " << radio.transmitting() << ", shown " << server.ptt_on << ", synced "
      << server.radio_synced;
  server.disconnect();
}

}  // namespace
}  // namespace corvane::testing
