// A key the radio was given is always released, whoever keyed it and whatever
// became of the radio's port meanwhile; and a PTT on is carried out within a
// second of its arrival on this machine, or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

const Bytes kPttOn = to_radio({0x1C, 0x00, 0x01});
const Bytes kPttOff = to_radio({0x1C, 0x00, 0x00});
constexpr Duration kReopen = seconds(2);
const char* const kLost = "Liaison série perdue : Input/output error";

// Runs until the first probe has been acknowledged: the radio is active.
void make_radio_active(Harness& h) {
  h.port->responder = ack_everything;
  ASSERT_TRUE(h.run_until(milliseconds(2100)));
  ASSERT_EQ(h.console->count_containing("Radio détectée ACTIVE"), 1u);
}

std::vector<Instant> writes_after(const Harness& h, const Bytes& frame, Instant from) {
  std::vector<Instant> out;
  for (Instant t : h.port->times_of(frame)) {
    if (t >= from) out.push_back(t);
  }
  return out;
}

std::size_t count_of(const std::vector<RadioEvent>& events, const RadioEvent& e) {
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), e));
}

// The radio's port vanishes (a USB link lost) while the radio is keyed: a real
// transceiver goes on transmitting. Whoever keyed leaves while it is gone; the
// port is back 3 s after it went. The release reaches the radio within one
// reopen interval of the port's return, with no client connected, and a
// Server-mode port is closed again afterwards.
TEST(SerialSessionRelease, AKeyLeftWhileThePortWasGoneIsReleasedWhenItComesBack) {
  enum class Who {
    RemoteClientDropped,   // the server drops a client that vanished
    ClientStationLeaves,   // a Client-mode station disconnects: its release, then its end
    LocalOperatorSilent,   // Local mode, the operator's own key, nothing more asked
    LocalOperatorReleases  // Local mode, the operator clicks TX off during the loss
  };
  struct Case {
    const char* name;
    Who who;
  };
  const std::vector<Case> cases = {
      {"server, remote client dropped 0.5 s after the loss", Who::RemoteClientDropped},
      {"server, a Client-mode station disconnects 0.5 s after the loss", Who::ClientStationLeaves},
      {"local, the operator's key, nothing asked after the loss", Who::LocalOperatorSilent},
      {"local, the operator releases during the loss", Who::LocalOperatorReleases},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool server = c.who == Who::RemoteClientDropped || c.who == Who::ClientStationLeaves;
    Harness h(server);
    ASSERT_TRUE(h.start());
    if (server) h.set_client(true);
    make_radio_active(h);
    h.send(cmd::SetFrequency{7'074'000});
    h.send(cmd::SetPtt{true});
    ASSERT_TRUE(h.run_for(milliseconds(200)));
    ASSERT_EQ(h.port->count(kPttOn), 1u);
    h.gui();

    h.port->read_error = "Input/output error";
    h.port->openable = false;
    const Instant lost_at = h.clock->now();
    bool running = h.session->run_pass();
    ASSERT_FALSE(h.port->is_open);
    h.at(lost_at - h.t0 + milliseconds(500), [&] {
      switch (c.who) {
        case Who::RemoteClientDropped:
          h.send(cmd::SetPtt{false});  // as the server drops a client
          h.set_client(false);
          break;
        case Who::ClientStationLeaves:
          h.send(cmd::SetPtt{false});  // the station's own release
          h.send(cmd::SetPtt{false});  // the server's, as its turn ends
          h.set_client(false);
          break;
        case Who::LocalOperatorSilent:
          break;
        case Who::LocalOperatorReleases:
          h.send(cmd::SetPtt{false});
          break;
      }
    });
    h.at(lost_at - h.t0 + seconds(3), [&] { h.port->openable = true; });
    const Instant back_at = lost_at + seconds(3);
    if (running) running = h.run_until(back_at - h.t0 + kReopen + milliseconds(500));

    const auto releases = writes_after(h, kPttOff, lost_at);
    if (releases.empty()) {
      if (h.session->ended()) {
        ADD_FAILURE() << "the session ended with the radio keyed, its port gone";
      } else {
        ADD_FAILURE() << "the radio is still keyed " << h.ms(h.clock->now()) - h.ms(back_at)
                      << " ms after its port came back";
      }
      continue;
    }
    EXPECT_GE(releases.front(), back_at);
    EXPECT_LE(releases.front() - back_at, kReopen + milliseconds(50));
    if (server) {
      EXPECT_TRUE(running);
      EXPECT_FALSE(h.port->is_open) << "no client: the port is closed again";
      EXPECT_EQ(h.port->count(kPttOn), 1u);
    } else {
      // The session then ends as a lost link, and says so once.
      EXPECT_FALSE(running);
      EXPECT_EQ(statuses(h.gui()), std::vector<std::string>{kLost});
    }
  }
}

// Local mode: a port that does not come back. The session keeps trying it for a
// bounded time, then ends as a lost link; a key asked meanwhile is not carried
// out and shows unkeyed; a stop meanwhile still tries the port once more.
TEST(SerialSessionRelease, ALocalSessionTriesItsPortForTheReleaseBoundedBeforeItEnds) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped while trying" : "the port never returns");
    Harness h;
    ASSERT_TRUE(h.start());
    make_radio_active(h);
    h.send(cmd::SetPtt{true});
    ASSERT_TRUE(h.run_for(milliseconds(100)));
    ASSERT_EQ(h.port->count(kPttOn), 1u);
    h.gui();
    h.port->read_error = "Input/output error";
    h.port->openable = false;
    const Instant lost_at = h.clock->now();
    const std::size_t attempts = h.port->open_attempts.size();
    ASSERT_TRUE(h.session->run_pass()) << "the session ended with the radio keyed";
    h.at(lost_at - h.t0 + milliseconds(700), [&] { h.send(cmd::SetPtt{true}); });
    if (stopped) {
      h.at(lost_at - h.t0 + milliseconds(2500), [&] {
        h.port->openable = true;
        h.stop->store(true);
        h.wake->raise();
      });
    }
    EXPECT_FALSE(h.run_until(lost_at - h.t0 + seconds(30)));
    EXPECT_TRUE(h.session->ended());
    const auto events = h.gui();
    // Each release written is told too; the key asked meanwhile is shown unkeyed.
    EXPECT_EQ(count_of(events, ev::Transmit{false}) - writes_after(h, kPttOff, lost_at).size(), 1u)
        << "the key asked meanwhile";
    EXPECT_EQ(h.port->count(kPttOn), 1u);
    if (stopped) {
      // One try at 2 s, one more as it stops.
      EXPECT_EQ(h.port->open_attempts.size() - attempts, 2u);
      EXPECT_EQ(writes_after(h, kPttOff, lost_at).size(), 1u);
      EXPECT_LE(h.clock->now() - lost_at, seconds(3));
    } else {
      EXPECT_EQ(statuses(events), std::vector<std::string>{kLost});
      EXPECT_GE(h.port->open_attempts.size() - attempts, 4u) << "tried on the reopen schedule";
      EXPECT_LE(h.clock->now() - lost_at, seconds(12)) << "bounded";
      EXPECT_TRUE(writes_after(h, kPttOff, lost_at).empty());
    }
  }
}

// A run of the program that died keyed leaves the radio keyed: the first link
// of the next run writes a release once, in Local mode and in Server mode with
// no client (the port is opened for it, and closed again), also when the port
// opens only later.
TEST(SerialSessionRelease, TheFirstLinkOfARunReleasesTheRadioOnceGateOrNot) {
  struct Case {
    const char* name;
    bool server;
    bool release_at_start;
    Duration port_back_after;
  };
  const std::vector<Case> cases = {
      {"local", false, true, Duration::zero()},
      {"server, no client", true, true, Duration::zero()},
      {"server, no client, the port opens after 3 s", true, true, seconds(3)},
      {"local, a later link of the run", false, false, Duration::zero()},
      {"server, a later link of the run", true, false, Duration::zero()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.server);
    h.params.release_at_start = c.release_at_start;
    h.port->openable = c.port_back_after == Duration::zero();
    ASSERT_TRUE(h.start());
    h.at(c.port_back_after, [&] { h.port->openable = true; });
    ASSERT_TRUE(h.run_until(seconds(10)));
    const auto releases = h.port->times_of(kPttOff);
    if (!c.release_at_start) {
      EXPECT_TRUE(releases.empty());
      if (c.server) {
        EXPECT_TRUE(h.port->open_attempts.empty());
      }
      continue;
    }
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_LE(releases.front() - (h.t0 + c.port_back_after), kReopen + milliseconds(50));
    if (c.server) {
      EXPECT_FALSE(h.port->is_open) << "no client: closed again once the release is out";
      EXPECT_EQ(h.console->count_containing("Client déconnecté"), 0u);
      EXPECT_TRUE(h.port->writes.size() == 1u) << "nothing but the release while gated";
    }
  }
}

// A PTT on is carried out within a second of reaching this machine. One that
// reached it long before the session takes it (a client that waited its turn
// in the listening queue) or that waited behind held orders is not carried out,
// and whoever keyed is told.
TEST(SerialSessionRelease, APttOnIsCarriedOutWithinASecondOfItsArrivalOrNotAtAll) {
  struct Case {
    const char* name;
    Duration waited_before_the_session;  // since its arrival on this machine
    int held_orders;                     // asked before it while the port was gone
    bool carried_out;
  };
  const std::vector<Case> cases = {
      {"taken at once", Duration::zero(), 0, true},
      {"waited 0.4 s for its turn", milliseconds(400), 0, true},
      {"waited 2.1 s for its turn", milliseconds(2100), 0, false},
      {"behind 40 held orders as the port returns", Duration::zero(), 40, false},
      {"behind 10 held orders as the port returns", Duration::zero(), 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(/*server_mode=*/true);
    ASSERT_TRUE(h.start());
    h.set_client(true);
    make_radio_active(h);
    Instant back_at{};
    if (c.held_orders > 0) {
      h.port->read_error = "Input/output error";
      h.port->openable = false;
      ASSERT_TRUE(h.session->run_pass());
      const Instant lost_at = h.clock->now();
      for (int i = 0; i < c.held_orders; ++i) {
        if (i % 2 == 0) {
          h.send(cmd::SelectVfo{static_cast<std::uint8_t>(i / 2 % 2)});
        } else {
          h.send(cmd::SetFrequency{7'000'000 + 1000u * static_cast<std::uint64_t>(i)});
        }
      }
      // Asked just before the port is back: held, then written behind the others.
      ASSERT_TRUE(h.run_until(lost_at - h.t0 + milliseconds(1500)));
      back_at = lost_at + kReopen;
      h.port->openable = true;
    }
    h.gui();
    h.take_events(h.server_events);
    const Instant arrived = h.clock->now() - c.waited_before_the_session;
    h.send(cmd::SetPtt{true, arrived});
    ASSERT_TRUE(h.run_for(seconds(3)));
    const auto keyed = writes_after(h, kPttOn, arrived);
    const auto to_client = h.take_events(h.server_events);
    if (c.carried_out) {
      ASSERT_EQ(keyed.size(), 1u);
      EXPECT_LE(keyed.front() - arrived, seconds(1));
      EXPECT_EQ(count_of(to_client, ev::Transmit{false}), 0u);
    } else {
      EXPECT_TRUE(keyed.empty()) << "keyed " << h.ms(keyed.front()) - h.ms(arrived)
                                 << " ms after it arrived";
      EXPECT_EQ(count_of(to_client, ev::Transmit{false}), 1u) << "the client is told";
    }
    (void)back_at;
  }
}

// The held orders' bound gives up their oldest, never a held release.
TEST(SerialSessionRelease, HeldOrdersNeverGiveUpARelease) {
  HeldOrders held;
  const Instant t{};
  (void)held.hold(cmd::SetPtt{false}, t);
  for (int i = 0; i < 600; ++i) {
    (void)held.hold(cmd::SelectVfo{static_cast<std::uint8_t>(i % 2)}, t);
    (void)held.hold(cmd::SetFrequency{7'000'000 + static_cast<std::uint64_t>(i)}, t);
  }
  std::deque<RadioCommand> queue;
  (void)held.release_into(queue, t);
  ASSERT_FALSE(queue.empty());
  EXPECT_EQ(queue.front(), RadioCommand{cmd::SetPtt{false}});
  EXPECT_EQ(queue.back(), RadioCommand{cmd::SetFrequency{7'000'599}});
}

// A client that leaves with a backlog (a flood of actions, orders held for a
// lost port) costs the next client no more than a pace or two before its first
// orders, none of the backlog's keys is carried out, and its release is.
TEST(SerialSessionRelease, ADepartedClientsBacklogNeverDelaysTheNextClient) {
  struct Case {
    const char* name;
    bool port_gone;  // the backlog is held for a lost port
  };
  for (const Case& c : {Case{"20 000 A=B then a key, queued", false},
                        Case{"4 096 (frequency, VFO) pairs then a key, held", true}}) {
    SCOPED_TRACE(c.name);
    Harness h(/*server_mode=*/true);
    ASSERT_TRUE(h.start());
    h.set_client(true);
    make_radio_active(h);
    h.send(cmd::SetPtt{true});
    ASSERT_TRUE(h.run_for(milliseconds(100)));
    ASSERT_EQ(h.port->count(kPttOn), 1u);
    if (c.port_gone) {
      h.port->read_error = "Input/output error";
      h.port->openable = false;
      ASSERT_TRUE(h.session->run_pass());
      for (int i = 0; i < 4096; ++i) {
        h.send(cmd::SetFrequency{3'500'000 + 100u * static_cast<std::uint64_t>(i)});
        h.send(cmd::SelectVfo{static_cast<std::uint8_t>(i % 2)});
      }
    } else {
      for (int i = 0; i < 20000; ++i) h.send(cmd::EqualizeVfo{});
    }
    h.send(cmd::SetPtt{true});
    ASSERT_TRUE(h.run_for(milliseconds(100)));
    // The client leaves, as the server drops it: a release, then the flag.
    const Instant left_at = h.clock->now();
    h.send(cmd::SetPtt{false});
    h.set_client(false);
    h.port->openable = true;
    // A port that was gone is opened for the release on its schedule, then
    // closed again until the next client.
    ASSERT_TRUE(h.run_for(c.port_gone ? milliseconds(2500) : milliseconds(150)));
    // The next client: a frequency and a key.
    h.set_client(true);
    ASSERT_TRUE(h.session->run_pass());
    const Instant b_at = h.clock->now();
    h.send(cmd::SetFrequency{14'074'000});
    h.send(cmd::SetPtt{true});
    ASSERT_TRUE(h.run_for(seconds(8)));
    const auto f = writes_after(h, freq(14'074'000), b_at);
    ASSERT_EQ(f.size(), 1u);
    if (f.front() - b_at > milliseconds(60)) {
      ADD_FAILURE() << "the next client's frequency waited " << h.ms(f.front()) - h.ms(b_at)
                    << " ms";
      continue;
    }
    const auto keyed = writes_after(h, kPttOn, left_at);
    ASSERT_EQ(keyed.size(), 1u) << "only the next client's key";
    EXPECT_GT(keyed.front(), f.front());
    EXPECT_LE(keyed.front() - b_at, milliseconds(100));
    const auto released = writes_after(h, kPttOff, left_at);
    ASSERT_FALSE(released.empty()) << "the departed client's release";
    EXPECT_LT(released.front(), keyed.front());
  }
}

}  // namespace
}  // namespace corvane::session_test
