// The serial session on its own thread, in real time, against the fake radio on a
// pseudo-terminal opened by name through the real serial-port opener.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "comm/serial_session.h"
#include "fixtures/fake_radio.h"
#include "support/channel.h"
#include "support/console.h"

namespace corvane {
namespace {

using testing::FakeRadio;
using testing::is_frame;

class RealtimeSession {
 public:
  explicit RealtimeSession(const std::string& port, bool server_mode = false) {
    auto [cs, cr] = make_channel<RadioCommand>();
    auto [es, er] = make_channel<RadioEvent>();
    commands_ = cs;
    events_ = std::move(er);
    SerialSessionParams p;
    p.command_receiver = std::move(cr);
    p.command_sender = cs;
    p.event_sender = es;
    p.port_name = port;
    p.stop = stop_;
    p.baud_rate = 115200;
    p.radio_address = 0x94;
    p.tune_thread = false;
    p.services.console = console_;
    p.server_mode = server_mode;
    p.start_server = [this](std::uint16_t, Sender<RadioCommand>,
                            std::shared_ptr<std::atomic<bool>> connected, StopFlag,
                            const LinkServices&) -> std::optional<StartedServer> {
      client_connected_ = std::move(connected);
      client_ready_.store(true);
      return std::nullopt;
    };
    thread_ = std::thread(serial_session_thread, std::move(p));
  }
  ~RealtimeSession() {
    stop_->store(true);
    thread_.join();  // a pass lasts a few milliseconds
  }

  void send(RadioCommand c) { commands_.send(std::move(c)); }

  // First event that matches within `timeout`; nullopt otherwise.
  std::optional<RadioEvent> wait_event(const std::function<bool(const RadioEvent&)>& pred,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto got = events_.recv_timeout(std::chrono::milliseconds(20));
      if (got.disconnected()) return std::nullopt;
      if (got.has_value() && pred(*got.value)) return std::move(*got.value);
    }
    return std::nullopt;
  }

  MemoryConsole& console() { return *console_; }

  // Server mode: plays the TCP server's side of the client flag. Waits (bounded)
  // until the session has handed the flag over.
  bool set_client_connected(bool on) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!client_ready_.load()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client_connected_->store(on);
    return true;
  }

 private:
  StopFlag stop_ = make_stop_flag();
  std::shared_ptr<MemoryConsole> console_ = std::make_shared<MemoryConsole>();
  Sender<RadioCommand> commands_;
  Receiver<RadioEvent> events_;
  std::shared_ptr<std::atomic<bool>> client_connected_;
  std::atomic<bool> client_ready_{false};
  std::thread thread_;
};

std::function<bool(const RadioEvent&)> frequency_is(std::uint64_t hz) {
  return [hz](const RadioEvent& e) {
    const auto* f = std::get_if<ev::Frequency>(&e);
    return f && f->hz == hz;
  };
}

TEST(SerialSessionRealtime, FollowsAndDrivesTheRadioUntilTheCableIsPulled) {
  auto started = FakeRadio::start();
  ASSERT_TRUE(started) << started.error();
  FakeRadio& radio = *started.value();
  RealtimeSession session(radio.port_path());

  // The first probe (2 s after start) finds the radio; its answer reaches the GUI.
  ASSERT_TRUE(session.wait_event(frequency_is(14'074'000), std::chrono::seconds(10)));
  EXPECT_EQ(session.console().count_containing("Radio détectée ACTIVE"), 1u);

  session.send(cmd::SetFrequency{7'074'000});
  ASSERT_TRUE(radio.wait_for_frame(
      is_frame({0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x40, 0x07, 0x07, 0x00, 0xFD}),
      std::chrono::seconds(5)));
  EXPECT_EQ(radio.frequency(), 7'074'000u);

  // A turn of the radio's own dial arrives as a transceive broadcast.
  ASSERT_TRUE(radio.send_frequency_broadcast(7'100'000));
  ASSERT_TRUE(session.wait_event(frequency_is(7'100'000), std::chrono::seconds(5)));

  // The scope stream: whole sweeps of 475 points.
  session.send(cmd::SetScopeEnabled{true});
  auto sweep = session.wait_event(
      [](const RadioEvent& e) { return std::holds_alternative<ev::ScopeWaveform>(e); },
      std::chrono::seconds(5));
  ASSERT_TRUE(sweep);
  EXPECT_EQ(std::get<ev::ScopeWaveform>(*sweep).points.size(), 475u);
  EXPECT_TRUE(radio.scope_output());

  radio.hang_up();
  auto lost =
      session.wait_event([](const RadioEvent& e) { return std::holds_alternative<ev::Status>(e); },
                         std::chrono::seconds(5));
  ASSERT_TRUE(lost);
  EXPECT_TRUE(std::get<ev::Status>(*lost).text.starts_with("Liaison série perdue : "))
      << std::get<ev::Status>(*lost).text;
  EXPECT_EQ(session.console().count_containing("Reset d'I/O détecté"), 1u);
}

TEST(SerialSessionRealtime, ServerModeUnkeysWhenTheClientLeavesAndReopensForTheNext) {
  auto started = FakeRadio::start();
  ASSERT_TRUE(started) << started.error();
  FakeRadio& radio = *started.value();
  RealtimeSession session(radio.port_path(), /*server_mode=*/true);

  ASSERT_TRUE(session.set_client_connected(true));
  ASSERT_TRUE(session.wait_event(frequency_is(14'074'000), std::chrono::seconds(10)));
  session.send(cmd::SetPtt{true});
  ASSERT_TRUE(radio.wait_for_frame(is_frame({0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x01, 0xFD}),
                                   std::chrono::seconds(5)));
  EXPECT_TRUE(radio.transmitting());
  // A transmit-state reply asked for before the PTT on may still say "receiving";
  // the session knows it transmits once a later one has come.
  ASSERT_TRUE(session.wait_event(
      [](const RadioEvent& e) {
        const auto* t = std::get_if<ev::Transmit>(&e);
        return t && t->on;
      },
      std::chrono::seconds(5)));

  // The remote operator's network drops while the station transmits.
  const std::size_t before = radio.frame_count();
  ASSERT_TRUE(session.set_client_connected(false));
  ASSERT_TRUE(radio.wait_for_frame_after(
      before, is_frame({0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x00, 0xFD}), std::chrono::seconds(5)));
  EXPECT_FALSE(radio.transmitting());

  // The next client gets the port again, opened by name.
  const std::size_t quiet = radio.frame_count();
  ASSERT_TRUE(session.set_client_connected(true));
  ASSERT_TRUE(radio.wait_for_frame_after(
      quiet, [](const testing::ReceivedFrame&) { return true; }, std::chrono::seconds(10)));
  EXPECT_EQ(session.console().count_containing("ouvert asynchroniquement"), 2u);
  EXPECT_EQ(session.console().count_containing("Client déconnecté : fermeture du port série"), 1u);
}

}  // namespace
}  // namespace corvane
