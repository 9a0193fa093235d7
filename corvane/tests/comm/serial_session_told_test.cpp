// What the radio is told reaches every receiver (the GUI, the virtual CAT
// ports, a remote client) as it is written, and a poll's answer that crossed
// the write on the line does not undo it for them.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/fake_radio.h"
#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

std::vector<RadioEvent> without_statuses(const std::vector<RadioEvent>& events) {
  std::vector<RadioEvent> out;
  for (const auto& e : events) {
    if (!std::holds_alternative<ev::Status>(e)) out.push_back(e);
  }
  return out;
}

void expect_events(const std::vector<RadioEvent>& got, const std::vector<RadioEvent>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i] == want[i]) << i << ": " << describe(got[i]) << " vs " << describe(want[i]);
  }
}

// A client's orders to a radio that answers nothing: what each write set is told
// at once, to the station's GUI and to the server alike.
TEST(SerialSessionTold, EveryReceiverLearnsWhatTheRadioIsToldAsItIsWritten) {
  Harness h(/*server_mode=*/true);
  ASSERT_TRUE(h.start());
  h.set_client(true);
  ASSERT_TRUE(h.run_until(milliseconds(50)));
  ASSERT_TRUE(h.port->is_open);
  (void)h.gui();
  (void)h.take_events(h.server_events);

  h.send(cmd::SelectVfo{1});
  h.send(cmd::SetFrequency{7'074'000});
  h.send(cmd::SetMode{RadioMode::Cw, 2});
  h.send(cmd::SetDataMode{true});
  h.send(cmd::SetAfGain{40});
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.run_for(milliseconds(200)));
  ASSERT_EQ(h.port->count(to_radio({0x1C, 0x00, 0x01})), 1u);
  const std::vector<RadioEvent> told = {
      ev::ActiveVfo{1},
      ev::Frequency{7'074'000},
      ev::Mode{RadioMode::Cw, 2, false},
      ev::Mode{RadioMode::Cw, 2, true},
      ev::Transmit{true},
  };
  {
    SCOPED_TRACE("the station's GUI");
    expect_events(without_statuses(h.gui()), told);
  }
  {
    SCOPED_TRACE("the server, for its client");
    expect_events(without_statuses(h.take_events(h.server_events)), told);
  }

  // The release is told as it is written, too.
  h.send(cmd::SetPtt{false});
  ASSERT_TRUE(h.run_for(milliseconds(50)));
  expect_events(without_statuses(h.gui()), {ev::Transmit{false}});
}

Bytes frequency_report(std::uint64_t hz) {
  Bytes body{0x03};
  const Bytes digits = testing::frequency_bcd(hz);
  body.insert(body.end(), digits.begin(), digits.end());
  return from_radio(body);
}

TEST(SerialSessionTold, AnAnswerThatCrossedAWriteDoesNotUndoIt) {
  struct Case {
    const char* name;
    Bytes before;  // the radio's report before the write
    RadioCommand command;
    RadioEvent told;
    Bytes crossing;  // the old state, as a poll asked before the write answers it
  };
  const std::vector<Case> cases = {
      {"frequency", frequency_report(14'074'000), cmd::SetFrequency{7'074'000},
       ev::Frequency{7'074'000}, frequency_report(14'074'000)},
      {"mode", from_radio({0x04, 0x01, 0x01}), cmd::SetMode{RadioMode::Cw, 2},
       ev::Mode{RadioMode::Cw, 2, false}, from_radio({0x04, 0x01, 0x01})},
      {"transmit", from_radio({0x1C, 0x00, 0x00}), cmd::SetPtt{true}, ev::Transmit{true},
       from_radio({0x1C, 0x00, 0x00})},
      {"release", from_radio({0x1C, 0x00, 0x01}), cmd::SetPtt{false}, ev::Transmit{false},
       from_radio({0x1C, 0x00, 0x01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.run_until(milliseconds(50)));
    ASSERT_TRUE(h.port->is_open);
    h.port->inbound.push_back(c.before);
    ASSERT_TRUE(h.session->run_pass());
    ASSERT_EQ(h.gui().size(), 1u) << "the report before the write is told";

    h.send(c.command);
    ASSERT_TRUE(h.run_for(milliseconds(30)));
    expect_events(h.gui(), {c.told});

    // Crossed on the line: the answer to a poll sent before the write.
    h.port->inbound.push_back(c.crossing);
    ASSERT_TRUE(h.session->run_pass());
    EXPECT_TRUE(h.gui().empty()) << "an answer older than the write was told";

    if (std::holds_alternative<cmd::SetPtt>(c.command)) {
      // The session itself keeps to what it wrote: a release is still owed
      // for a key, none for a release, when the port closes.
      const std::size_t releases = h.port->count(to_radio({0x1C, 0x00, 0x00}));
      h.stop->store(true);
      EXPECT_FALSE(h.session->run_pass());
      EXPECT_EQ(h.port->count(to_radio({0x1C, 0x00, 0x00})) - releases,
                std::get<cmd::SetPtt>(c.command).transmit ? 1u : 0u);
      continue;
    }

    // Well after the write, the same state is the radio's own (its knob, its
    // refusal): it is told.
    ASSERT_TRUE(h.run_for(milliseconds(600)));
    (void)h.gui();
    h.port->inbound.push_back(c.crossing);
    ASSERT_TRUE(h.session->run_pass());
    EXPECT_EQ(without_statuses(h.gui()).size(), 1u);
  }
}

// A remote client leaves while the radio transmits: the release is written and
// told, and the station's screen learns that no radio is on line any more.
TEST(SerialSessionTold, TheClientsDepartureIsToldWithTheRelease) {
  Harness h(/*server_mode=*/true);
  ASSERT_TRUE(h.start());
  h.set_client(true);
  ASSERT_TRUE(h.run_until(milliseconds(50)));
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.run_for(milliseconds(50)));
  (void)h.gui();

  h.set_client(false);
  ASSERT_TRUE(h.run_for(milliseconds(50)));
  EXPECT_FALSE(h.port->is_open);
  EXPECT_EQ(h.port->count(to_radio({0x1C, 0x00, 0x00})), 1u);
  const auto events = h.gui();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0] == RadioEvent{ev::Transmit{false}}) << describe(events[0]);
  EXPECT_EQ(statuses(events), std::vector<std::string>{std::string(kStatusRadioOff)});
}

}  // namespace
}  // namespace corvane::session_test
