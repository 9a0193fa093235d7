#include <gtest/gtest.h>

#include <chrono>

#include "link_chain.h"
#include "loopback.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Waits for an event on the receiver that satisfies `match`, skipping others.
template <class Match>
bool receive_matching(Receiver<RadioEvent>& receiver, Match match,
                      std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto e = receiver.recv_timeout(50ms);
    if (e.has_value() && match(*e.value)) return true;
  }
  return false;
}

TEST(TcpLinkEndToEnd, AClientStationDrivesTheDistantRadio) {
  auto chain = testing::LinkChain::start();
  ASSERT_NE(chain, nullptr);
  ASSERT_TRUE(
      eventually([&] { return chain->client_connected && chain->client_connected->load(); }, 10s));

  // The serial session opens the radio's port for the client and finds the radio.
  ASSERT_TRUE(receive_matching(
      chain->client_gui, [](const RadioEvent&) { return true; }, 15s));

  // A frequency set on the client reaches the radio's port as CI-V 05.
  ASSERT_TRUE(chain->client_commands.send(cmd::SetFrequency{7'074'000}));
  auto frame = chain->radio().wait_for_frame(testing::is_command(0x05), 10s);
  ASSERT_TRUE(frame.has_value());
  const testing::Bytes expected_data = testing::frequency_bcd(7'074'000);
  ASSERT_GE(frame->bytes.size(), 11u);
  EXPECT_EQ(testing::Bytes(frame->bytes.begin() + 5, frame->bytes.begin() + 10), expected_data);
  EXPECT_EQ(chain->radio().frequency(), 7'074'000u);

  // The radio's own report travels back to the client's GUI.
  ASSERT_TRUE(chain->radio().send_frequency_broadcast(10'136'000));
  EXPECT_TRUE(receive_matching(
      chain->client_gui,
      [](const RadioEvent& e) {
        const auto* f = std::get_if<ev::Frequency>(&e);
        return f && f->hz == 10'136'000;
      },
      10s));
  EXPECT_EQ(
      chain->client_console->count_containing("🟢 Liaison TCP brute établie vers : 127.0.0.1:"),
      1u);
  EXPECT_EQ(chain->server_console->count_containing("👤 Client réseau connecté : 127.0.0.1:"), 1u);
}

}  // namespace
}  // namespace corvane
