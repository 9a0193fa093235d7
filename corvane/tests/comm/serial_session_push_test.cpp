// The station's own state push (its saved VFOs and levels, sent when the radio
// answers) never undoes what a client asked in its turn, however the session
// happens to take it; and the station's own orders are not a client's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "radio_model.h"
#include "radio_printers.h"
#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

constexpr std::uint64_t kSavedA = 29'999'000;
constexpr std::uint64_t kSavedB = 3'650'000;

// The push as the GUI builds it: VFO A, VFO B, the active VFO, the levels and
// switches, the transmit state.
std::vector<RadioCommand> saved_state_push() {
  return {cmd::SelectVfo{0},
          cmd::SetFrequency{kSavedA},
          cmd::SetMode{RadioMode::Usb, 1},
          cmd::SetDataMode{false},
          cmd::SelectVfo{1},
          cmd::SetFrequency{kSavedB},
          cmd::SetMode{RadioMode::Lsb, 1},
          cmd::SetDataMode{false},
          cmd::SelectVfo{0},
          cmd::SetSplit{false},
          cmd::SetAfGain{100},
          cmd::SetRfGain{255},
          cmd::SetSquelch{0},
          cmd::SetMicGain{128},
          cmd::SetRfPower{50},
          cmd::SetCompLevel{0},
          cmd::SetMonitorLevel{0},
          cmd::SetPreamp{0},
          cmd::SetAttenuator{false},
          cmd::SetAgc{2},
          cmd::SetTuner{false},
          cmd::SetNoiseBlanker{false},
          cmd::SetNoiseReduction{false},
          cmd::SetNoiseBlankerLevel{0},
          cmd::SetNoiseReductionLevel{0},
          cmd::SetScopeEnabled{false},
          cmd::SetScopeSpan{25'000},
          cmd::SetUsbRxLevel{128},
          cmd::SetUsbTxLevel{128},
          cmd::SetPtt{false}};
}

// The port while the push and the client's orders come.
enum class PortState { Open, Gated, Lost };

const char* name_of(PortState s) {
  switch (s) {
    case PortState::Open:
      return "port open";
    case PortState::Gated:
      return "port gated (the client connects with its orders)";
    case PortState::Lost:
      return "port lost (back 0.5 s later)";
  }
  return "";
}

constexpr std::uint64_t kClientHz = 1'816'000;
constexpr auto kClientMode = RadioMode::Cw;

// The push split at `split` into two pieces, each sent on its own, and the
// client's [F, CW, PTT on] before, between or after them (`client_at`). Each
// arrives on its own, 1 ms apart, so the session takes each in a pass of its own.
struct Outcome {
  std::vector<RadioModel::KeyDown> key_downs;
  bool keyed_at_end = false;
  std::uint64_t hz_at_end = 0;
};

Outcome run_case(PortState state, std::size_t split, int client_at) {
  Harness h(/*server_mode=*/true);
  RadioModel radio(h.clock);
  h.port->responder = radio.responder();
  EXPECT_TRUE(h.start());
  Duration t = milliseconds(0);
  if (state != PortState::Gated) {
    h.set_client(true);
    // The radio answers the first probe, 2 s in, and is polled from then on.
    EXPECT_TRUE(h.run_until(milliseconds(2500)));
    t = milliseconds(2500);
    if (state == PortState::Lost) {
      // Lost at 2.5 s, so it is tried again at 4.5 s; the orders come at 4 s.
      h.port->read_error = "Input/output error";
      h.port->openable = false;
      EXPECT_TRUE(h.run_until(milliseconds(2600)));
      t = milliseconds(4000);
      h.at(t, [&] { h.port->openable = true; });
    }
  } else {
    EXPECT_TRUE(h.run_until(milliseconds(500)));
    t = milliseconds(500);
  }
  const std::vector<RadioCommand> push = saved_state_push();
  std::vector<std::vector<RadioCommand>> pieces = {
      std::vector<RadioCommand>(push.begin(), push.begin() + static_cast<std::ptrdiff_t>(split)),
      std::vector<RadioCommand>(push.begin() + static_cast<std::ptrdiff_t>(split), push.end())};
  auto client = [&h, state] {
    if (state == PortState::Gated) h.set_client(true);
    h.send(cmd::SetFrequency{kClientHz});
    h.send(cmd::SetMode{kClientMode, 1});
    h.send(cmd::SetPtt{true});
  };
  int slot = 0;
  for (int step = 0; step < 3; ++step) {
    const Duration at = t + milliseconds(1 + step);
    if (step == client_at) {
      h.at(at, client);
    } else {
      auto& piece = pieces[static_cast<std::size_t>(slot++)];
      if (!piece.empty()) h.at(at, [&h, &piece] { EXPECT_TRUE(h.state.send_batch(piece)); });
    }
  }
  EXPECT_TRUE(h.run_until(t + seconds(3)));
  return {radio.key_downs(), radio.keyed(), radio.hz()};
}

TEST(SerialSessionStatePush, NoPieceOfThePushUndoesAClientsKeying) {
  const std::size_t n = saved_state_push().size();
  for (PortState state : {PortState::Open, PortState::Gated, PortState::Lost}) {
    for (std::size_t split = 0; split <= n; ++split) {
      for (int client_at = 0; client_at < 3; ++client_at) {
        SCOPED_TRACE(::testing::Message() << name_of(state) << ", push split at " << split
                                          << ", the client's orders at " << client_at);
        const Outcome out = run_case(state, split, client_at);
        ASSERT_FALSE(out.key_downs.empty()) << "the client's PTT on was never carried out";
        for (const auto& k : out.key_downs) {
          EXPECT_EQ(k.hz, kClientHz) << "keyed on a frequency the client did not ask";
          EXPECT_EQ(k.mode, mode_to_civ(kClientMode)) << "keyed in a mode the client did not ask";
        }
        EXPECT_TRUE(out.keyed_at_end) << "the push's PTT off cancelled the client's PTT on";
        EXPECT_EQ(out.hz_at_end, kClientHz);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// The operator at the station tunes (the GUI's frequency throttle) while the
// radio comes up: the station's push, before or after that order, in one piece
// or two, is written whole. (An order of the operator's between two pieces of
// its own push would land on whichever VFO the push had selected so far: that
// is why the GUI sends the push as one batch, which the session takes whole.)
TEST(SerialSessionStatePush, TheStationsOwnOrdersDoNotHoldBackItsPush) {
  const std::vector<RadioCommand> push = saved_state_push();
  for (std::size_t split = 0; split <= push.size(); ++split) {
    for (int own_at : {0, 2}) {
      SCOPED_TRACE(::testing::Message()
                   << "push split at " << split << ", the operator's order at " << own_at);
      Harness h;  // Local mode
      RadioModel radio(h.clock);
      h.port->responder = radio.responder();
      ASSERT_TRUE(h.start());
      ASSERT_TRUE(h.run_until(milliseconds(2500)));
      std::vector<std::vector<RadioCommand>> pieces = {
          std::vector<RadioCommand>(push.begin(),
                                    push.begin() + static_cast<std::ptrdiff_t>(split)),
          std::vector<RadioCommand>(push.begin() + static_cast<std::ptrdiff_t>(split), push.end())};
      int slot = 0;
      for (int step = 0; step < 3; ++step) {
        const Duration at = milliseconds(2501 + step);
        if (step == own_at) {
          h.at(at, [&h] { EXPECT_TRUE(h.station.send(cmd::SetFrequency{kSavedA})); });
        } else {
          auto& piece = pieces[static_cast<std::size_t>(slot++)];
          if (!piece.empty()) h.at(at, [&h, &piece] { EXPECT_TRUE(h.state.send_batch(piece)); });
        }
      }
      ASSERT_TRUE(h.run_until(seconds(5)));
      EXPECT_EQ(radio.hz(0), kSavedA);
      EXPECT_EQ(radio.hz(1), kSavedB) << "the push's VFO B was dropped";
      EXPECT_EQ(radio.mode(1), mode_to_civ(RadioMode::Lsb));
      EXPECT_EQ(radio.selected(), 0);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A PTT on held while the radio's port is gone has keyed nothing: once given
// up, the radio that comes back is polled as receiving, never as transmitting.
TEST(SerialSessionHeldOrders, AHeldPttOnGivenUpLeavesTheRadioReceiving) {
  Harness h(/*server_mode=*/true);
  RadioModel radio(h.clock);
  h.port->responder = radio.responder();
  ASSERT_TRUE(h.start());
  h.set_client(true);
  ASSERT_TRUE(h.run_until(milliseconds(2500)));
  h.port->read_error = "Input/output error";
  h.port->openable = false;
  h.at(milliseconds(2600), [&] { h.send(cmd::SetPtt{true}); });
  h.at(milliseconds(4000), [&] { h.port->openable = true; });
  ASSERT_TRUE(h.run_until(seconds(9)));
  EXPECT_TRUE(radio.key_downs().empty());
  const std::vector<RadioEvent> events = h.gui();
  EXPECT_NE(std::find(events.begin(), events.end(), RadioEvent{ev::Transmit{false}}), events.end())
      << "the client was not told its PTT on was given up";
  const auto reopened = h.port->open_attempts.back();
  std::size_t receive_meters = 0;
  for (const auto& w : h.port->writes) {
    if (w.at < reopened || w.bytes.size() != 7 || w.bytes[4] != 0x15) continue;
    EXPECT_FALSE(w.bytes[5] >= 0x11 && w.bytes[5] <= 0x14)
        << "a transmit meter asked at " << h.ms(w.at) << " ms of a radio never keyed";
    receive_meters += w.bytes[5] == 0x01 || w.bytes[5] == 0x02;
  }
  EXPECT_GT(receive_meters, 0u) << "the radio was not polled after it came back";
}

}  // namespace
}  // namespace corvane::session_test
