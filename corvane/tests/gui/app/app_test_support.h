// Shared pieces of the application-object tests: a temporary working folder,
// recorded window commands, and services whose workers are captured instead of
// started.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/radio_messages.h"
#include "fixtures/temp_dir.h"
#include "gui/app/app.h"
#include "gui/app/app_services.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/console.h"

namespace corvane::testing {

class RecordedWindows final : public WindowCommands {
 public:
  struct Entry {
    std::string what;  // "redraw", "position", "size"
    std::string window;
    float a = 0, b = 0;
    Duration delay{};
    bool operator==(const Entry&) const = default;
  };
  void request_redraw(std::string_view id, Duration delay) override {
    entries.push_back({"redraw", std::string(id), 0, 0, delay});
  }
  void set_outer_position(std::string_view id, float x, float y) override {
    entries.push_back({"position", std::string(id), x, y, {}});
  }
  void set_inner_size(std::string_view id, float w, float h) override {
    entries.push_back({"size", std::string(id), w, h, {}});
  }
  std::size_t redraws_of(std::string_view id) const {
    std::size_t n = 0;
    for (const Entry& e : entries) n += e.what == "redraw" && e.window == id;
    return n;
  }
  std::vector<Entry> entries;
};

// The worker ends handed to the last link that was started.
struct CapturedLinks {
  std::vector<SerialSessionParams> serial;
  std::vector<NetworkClientParams> client;
  std::size_t started() const { return serial.size() + client.size(); }
  // Where the operator's own orders go on the latest link: their own channel to
  // a serial session, the commands of a client link.
  Receiver<RadioCommand>& commands() {
    if (!client.empty() && (serial.empty() || last_was_client)) {
      return client.back().command_receiver;
    }
    return serial.back().station_receiver;
  }
  // The clients' channel of the latest serial session (the bridges', the
  // server's).
  Receiver<RadioCommand>& client_commands() { return serial.back().command_receiver; }
  // Where the latest link's state push goes: its own channel to a serial session,
  // the commands of a client link.
  Receiver<RadioCommand>& state() {
    if (!client.empty() && (serial.empty() || last_was_client)) {
      return client.back().command_receiver;
    }
    return serial.back().state_receiver;
  }
  Sender<RadioEvent>& events() {
    if (!client.empty() && (serial.empty() || last_was_client)) return client.back().event_sender;
    return serial.back().event_sender;
  }
  bool last_was_client = false;
};

// Every command queued on `r` so far.
inline std::vector<RadioCommand> drain(Receiver<RadioCommand>& r) {
  std::vector<RadioCommand> out;
  for (;;) {
    RecvResult<RadioCommand> v = r.try_recv();
    if (!v.has_value()) return out;
    out.push_back(std::move(*v.value));
  }
}

inline std::vector<std::string> describe_all(const std::vector<RadioCommand>& commands) {
  std::vector<std::string> out;
  for (const RadioCommand& c : commands) out.push_back(describe(c));
  return out;
}

// An application object in a temporary folder, on a fake clock, with captured
// workers and recorded window commands.
class AppFixture : public ::testing::Test {
 protected:
  AppServices services() {
    AppServices s;
    s.clock = clock;
    s.console = console;
    s.link.clock = clock;
    s.link.console = console;
    s.working_dir = dir.path();
    s.list_serial_ports = [ports = ports]() -> Result<std::vector<std::string>> { return ports; };
    s.start_serial_session = [links = links](SerialSessionParams p) -> Result<WorkerThread> {
      links->serial.push_back(std::move(p));
      links->last_was_client = false;
      return WorkerThread{};
    };
    s.start_client = [links = links](NetworkClientParams p) -> Result<WorkerThread> {
      links->client.push_back(std::move(p));
      links->last_was_client = true;
      return WorkerThread{};
    };
    return s;
  }

  App make_app() {
    App app = App::create(services());
    app.windows = windows;
    return app;
  }

  // Connected and synced through a first meter report (no state change).
  void connect_and_sync(App& app) {
    ASSERT_TRUE(app.connect().ok());
    ASSERT_TRUE(links->events().send(ev::Meter{0x01, 0}));
    app.pump_radio_events();
    ASSERT_TRUE(app.radio_synced);
    drain(links->commands());
    drain(links->state());
    windows->entries.clear();
    // The sync holds the radio's reports back like a local action: let it pass.
    clock->advance(kEventGate);
  }

  TempDir dir;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  std::shared_ptr<RecordedWindows> windows = std::make_shared<RecordedWindows>();
  std::shared_ptr<CapturedLinks> links = std::make_shared<CapturedLinks>();
  std::vector<std::string> ports = {"COM5", "COM7"};
};

}  // namespace corvane::testing
