// An application object for the keyer and supervision tests: a temporary
// folder, a fake clock, a recorded console, a scripted sound layer and a
// command channel standing for the radio link.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/app/app.h"
#include "gui/app/app_test_support.h"
#include "gui/app/audio/fake_audio_system.h"

namespace corvane::testing {

inline std::string ptt(bool on) { return describe(RadioCommand{cmd::SetPtt{on}}); }
inline std::string data_mode(bool on) { return describe(RadioCommand{cmd::SetDataMode{on}}); }

class KeyerFixture : public ::testing::Test {
 public:
  KeyerFixture() {
    AppServices s;
    s.clock = clock;
    s.console = console;
    s.working_dir = dir.path();
    s.list_serial_ports = []() -> Result<std::vector<std::string>> {
      return std::vector<std::string>{};
    };
    s.audio = audio;
    app_ = std::make_unique<App>(App::create(s));
    auto [tx, rx] = make_channel<RadioCommand>();
    app().command_sender = std::move(tx);
    commands_ = std::make_unique<Receiver<RadioCommand>>(std::move(rx));
    app().link_up = true;
  }

  App& app() { return *app_; }
  std::vector<std::string> sent() { return describe_all(drain(*commands_)); }

  TempDir dir;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();

 private:
  std::unique_ptr<App> app_;
  std::unique_ptr<Receiver<RadioCommand>> commands_;
};

}  // namespace corvane::testing
