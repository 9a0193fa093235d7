// Orders to the radio keep their order: what a burst of commands becomes on the
// radio's port, and what the queue's bounds give up.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "radio_printers.h"
#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

Bytes ptt(bool on) { return to_radio({0x1C, 0x00, static_cast<std::uint8_t>(on ? 1 : 0)}); }
Bytes mode(std::uint8_t code, std::uint8_t filter) { return to_radio({0x06, code, filter}); }
Bytes data(bool on, std::uint8_t filter) {
  return on ? to_radio({0x1A, 0x06, 0x01, filter}) : to_radio({0x1A, 0x06, 0x00, 0x00});
}
Bytes level(std::uint8_t sub, std::uint8_t v) {
  return to_radio({0x14, sub, static_cast<std::uint8_t>(v / 100),
                   static_cast<std::uint8_t>((v % 100 / 10) << 4 | v % 10)});
}
Bytes af(std::uint8_t v) { return level(0x01, v); }
Bytes rf(std::uint8_t v) { return level(0x02, v); }
Bytes power(std::uint8_t v) { return level(0x0A, v); }

// Runs until the first probe has been acknowledged: the radio is active.
void make_radio_active(Harness& h) {
  h.port->responder = ack_everything;
  ASSERT_TRUE(h.run_until(milliseconds(2100)));
  ASSERT_EQ(h.console->count_containing("Radio détectée ACTIVE"), 1u);
}

struct Case {
  std::string name;
  std::vector<RadioCommand> in;
  std::vector<Bytes> out;
};

std::vector<Case> cases() {
  std::vector<Case> out = {
      {"a station program tunes, keys, then moves on",
       {cmd::SetFrequency{7'074'000}, cmd::SetPtt{true}, cmd::SetFrequency{7'076'000}},
       {freq(7'074'000), ptt(true), freq(7'076'000)}},
      {"the power asked before a PTT on is set before it",
       {cmd::SetRfPower{10}, cmd::SetPtt{true}, cmd::SetRfPower{100}},
       {power(10), ptt(true), power(100)}},
      {"VFO, frequency, split and mode all go before the PTT on",
       {cmd::SelectVfo{1}, cmd::SetFrequency{14'074'000}, cmd::SetSplit{true},
        cmd::SetMode{RadioMode::Usb, 2}, cmd::SetDataMode{true}, cmd::SetPtt{true}},
       {to_radio({0x07, 0x01}), freq(14'074'000), to_radio({0x0F, 0x01}), mode(0x01, 2),
        data(true, 2), ptt(true)}},
      {"frequencies merge into the latest at its own place",
       {cmd::SetFrequency{14'000'000}, cmd::SetFrequency{14'100'000}, cmd::SetAfGain{200},
        cmd::SetFrequency{14'200'000}},
       {af(200), freq(14'200'000)}},
      {"a release voids the PTT on before it and goes first",
       {cmd::SetFrequency{7'074'000}, cmd::SetPtt{true}, cmd::SetFrequency{7'076'000},
        cmd::SetPtt{false}},
       {ptt(false), freq(7'076'000)}},
      {"a mode asked twice in a row is set once",
       {cmd::SetMode{RadioMode::Cw, 1}, cmd::SetMode{RadioMode::Usb, 3}, cmd::SetPtt{true},
        cmd::SetMode{RadioMode::Lsb, 1}},
       {mode(0x01, 3), ptt(true), mode(0x00, 1)}},
  };

  // A frequency followed by more commands than the queue's length: coalescing
  // shrinks the burst before any bound looks at it.
  for (const int n : {255, 256, 300, 1000}) {
    Case c{"a frequency, then " + std::to_string(n) + " modes",
           {cmd::SetFrequency{7'074'000}},
           {freq(7'074'000), mode(0x03, 1)}};
    for (int i = 0; i < n; ++i) c.in.push_back(cmd::SetMode{RadioMode::Cw, 1});
    out.push_back(std::move(c));
  }
  {
    Case c{"a frequency, then 300 AF and RF gains", {cmd::SetFrequency{7'074'000}}, {}};
    for (int i = 0; i < 300; ++i) {
      c.in.push_back(cmd::SetAfGain{static_cast<std::uint8_t>(i % 200)});
      c.in.push_back(cmd::SetRfGain{static_cast<std::uint8_t>(i % 200)});
    }
    c.out = {freq(7'074'000), af(299 % 200), rf(299 % 200)};
    out.push_back(std::move(c));
  }
  {
    // Nothing here can merge: every one of them reaches the radio, in order,
    // beyond the queue's usual length. The key asked behind them would reach
    // the radio 12 s after it was asked: it is given up.
    Case c{"a frequency, then 300 mode and data-mode pairs, then a key",
           {cmd::SetFrequency{7'074'000}},
           {freq(7'074'000)}};
    for (int i = 0; i < 300; ++i) {
      const std::uint8_t filter = static_cast<std::uint8_t>(1 + i % 3);
      c.in.push_back(cmd::SetMode{RadioMode::Usb, filter});
      c.in.push_back(cmd::SetDataMode{i % 2 == 0});
      c.out.push_back(mode(0x01, filter));
      c.out.push_back(data(i % 2 == 0, filter));
    }
    c.in.push_back(cmd::SetPtt{true});
    out.push_back(std::move(c));
  }
  return out;
}

TEST(SerialSessionQueue, OneWriteOfCommandsReachesTheRadioInItsOrder) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Harness h;
    for (const auto& command : c.in) h.send(command);
    ASSERT_TRUE(h.start());
    // 20 ms per command, and room for every one of them.
    ASSERT_TRUE(h.run_until(milliseconds(100 + 25 * static_cast<long>(c.in.size()))));
    std::vector<Bytes> written;
    for (const auto& w : h.port->writes) {
      if (w.bytes != to_radio({0x03})) written.push_back(w.bytes);  // the standby probe
    }
    ASSERT_EQ(written.size(), c.out.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      ASSERT_EQ(written[i], c.out[i]) << "frame " << i;
    }
  }
}

TEST(SerialSessionQueue, BoundsGiveUpOnlyWhatNothingDependsOn) {
  struct BoundCase {
    const char* name;
    std::vector<RadioCommand> in;
    std::size_t limit;
    std::size_t hard_limit;
    std::vector<RadioCommand> out;
  };
  const std::vector<BoundCase> bound_cases = {
      {"a level superseded later goes before one that is not",
       {cmd::SetAttenuator{true}, cmd::SetAgc{1}, cmd::SetFrequency{7'000'000}, cmd::SetAgc{2}},
       3,
       100,
       {cmd::SetAttenuator{true}, cmd::SetFrequency{7'000'000}, cmd::SetAgc{2}}},
      {"past the limit, the oldest switch goes, never a frequency, VFO or PTT",
       {cmd::SetFrequency{7'000'000}, cmd::SetPtt{true}, cmd::SetTuner{true}, cmd::SelectVfo{1},
        cmd::SetFrequency{7'100'000}},
       4,
       100,
       {cmd::SetFrequency{7'000'000}, cmd::SetPtt{true}, cmd::SelectVfo{1},
        cmd::SetFrequency{7'100'000}}},
      {"commands that must all be kept go beyond the limit",
       {cmd::SetFrequency{1'000'000}, cmd::SelectVfo{1}, cmd::SetFrequency{2'000'000},
        cmd::SetSplit{true}, cmd::SetPtt{true}},
       2,
       100,
       {cmd::SetFrequency{1'000'000}, cmd::SelectVfo{1}, cmd::SetFrequency{2'000'000},
        cmd::SetSplit{true}, cmd::SetPtt{true}}},
      {"past the hard limit a setting superseded before the next PTT command goes",
       {cmd::SetPtt{true}, cmd::SetMode{RadioMode::Cw, 1}, cmd::SetFrequency{7'000'000},
        cmd::SetMode{RadioMode::Am, 1}},
       2,
       3,
       {cmd::SetPtt{true}, cmd::SetFrequency{7'000'000}, cmd::SetMode{RadioMode::Am, 1}}},
      {"nothing is taken from before a PTT on: the flood's keying is given up instead",
       {cmd::SetMode{RadioMode::Cw, 1}, cmd::SetFrequency{7'000'000}, cmd::SetPtt{true},
        cmd::SetFrequency{21'000'000}, cmd::SetPtt{true}, cmd::SetFrequency{21'001'000},
        cmd::SetPtt{true}},
       2,
       6,
       {cmd::SetPtt{false}, cmd::SetMode{RadioMode::Cw, 1}, cmd::SetFrequency{21'001'000}}},
  };
  for (const auto& c : bound_cases) {
    SCOPED_TRACE(c.name);
    std::deque<RadioCommand> q;
    for (const auto& command : c.in) push_bounded(q, command, c.limit, c.hard_limit);
    ASSERT_EQ(q.size(), c.out.size());
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], c.out[i]) << i;
  }
}

// What the radio does with the frames written to it: the frequency and mode it is
// on each time it is keyed, and where it ends.
struct RadioState {
  std::uint64_t hz = 14'000'000;
  std::uint8_t mode = 0x01;
  bool keyed = false;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> keyed_on;

  void apply(const Bytes& b) {
    if (b.size() < 6 || b[2] != kAddr) return;
    if (b[4] == 0x05 && b.size() == 11) {
      std::uint64_t v = 0;
      for (int k = 4; k >= 0; --k) {
        const std::uint8_t pair = b[5 + static_cast<std::size_t>(k)];
        v = v * 100 + static_cast<std::uint64_t>((pair >> 4) * 10 + (pair & 0x0F));
      }
      hz = v;
    } else if (b[4] == 0x06 && b.size() == 8) {
      mode = b[5];
    } else if (b[4] == 0x1C && b.size() == 8 && b[5] == 0x00) {
      keyed = b[6] == 0x01;
      if (keyed) keyed_on.emplace_back(hz, mode);
    }
  }
};

std::uint8_t code_of(RadioMode m) { return static_cast<std::uint8_t>(m); }

// A station program that writes more than the hard limit's worth of orders in one
// go: each PTT on must find the radio on what was asked just before it, or not
// key at all, and the radio ends on the last orders.
TEST(SerialSessionQueue, FloodPastTheHardLimitNeverKeysOnASettingLeftBehind) {
  struct Flood {
    const char* name;
    std::vector<RadioCommand> in;
  };
  std::vector<Flood> floods;
  {
    Flood f{"frequency, then (F 21.xxx, PTT on) x 2100", {}};
    f.in = {cmd::SetMode{RadioMode::Cw, 1}, cmd::SetFrequency{7'000'000}, cmd::SetPtt{true}};
    for (int i = 0; i < 2100; ++i) {
      f.in.push_back(cmd::SetFrequency{21'000'000 + 10u * static_cast<std::uint64_t>(i)});
      f.in.push_back(cmd::SetPtt{true});
    }
    floods.push_back(std::move(f));
  }
  {
    Flood f{"mode, then (CW, F, AM, PTT on) x 1100", {}};
    f.in = {cmd::SetMode{RadioMode::Am, 1}, cmd::SetFrequency{7'000'000}, cmd::SetPtt{true}};
    for (int i = 0; i < 1100; ++i) {
      f.in.push_back(cmd::SetMode{RadioMode::Cw, 1});
      f.in.push_back(cmd::SetFrequency{7'100'000 + 10u * static_cast<std::uint64_t>(i)});
      f.in.push_back(cmd::SetMode{RadioMode::Am, 1});
      f.in.push_back(cmd::SetPtt{true});
    }
    floods.push_back(std::move(f));
  }
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.name);
    ASSERT_GT(f.in.size(), kCommandQueueHardLimit);
    // Each PTT on of the input, with the frequency and mode asked before it.
    std::set<std::pair<std::uint64_t, std::uint8_t>> asked_keyed;
    RadioState asked;
    for (const auto& c : f.in) {
      if (const auto* hz = std::get_if<cmd::SetFrequency>(&c)) asked.hz = hz->hz;
      if (const auto* m = std::get_if<cmd::SetMode>(&c)) asked.mode = code_of(m->mode);
      if (std::holds_alternative<cmd::SetPtt>(c)) asked_keyed.emplace(asked.hz, asked.mode);
    }
    Harness h;
    for (const auto& command : f.in) h.send(command);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.run_until(seconds(120)));
    RadioState radio;
    for (const auto& w : h.port->writes) radio.apply(w.bytes);
    for (const auto& on : radio.keyed_on) {
      EXPECT_TRUE(asked_keyed.count(on))
          << "keyed on " << on.first << " Hz, mode " << static_cast<int>(on.second);
    }
    EXPECT_EQ(radio.hz, asked.hz);
    EXPECT_EQ(radio.mode, asked.mode);
    // PTT ons given up are shown: the keying side sees the radio unkeyed. The
    // flood's last keys reach the head of the queue long after their second
    // has passed: none of them keys the radio that late.
    const auto events = h.gui();
    const auto asked_ons = std::count_if(f.in.begin(), f.in.end(), [](const RadioCommand& c) {
      return c == RadioCommand{cmd::SetPtt{true}};
    });
    if (static_cast<std::size_t>(asked_ons) > radio.keyed_on.size()) {
      // Each release written is told as well; a key given up is shown besides.
      const auto releases_written =
          static_cast<std::ptrdiff_t>(h.port->count(to_radio({0x1C, 0x00, 0x00})));
      EXPECT_GE(std::count(events.begin(), events.end(), RadioEvent{ev::Transmit{false}}) -
                    releases_written,
                1);
    }
    for (const Instant t : h.port->times_of(ptt(true))) {
      EXPECT_LE(t - h.t0, seconds(1)) << "keyed " << h.ms(t) << " ms after it was asked";
    }
  }
}

// The orders of a client that connects while the radio's port is closed, or the
// moment the previous client has left, reach the radio, in order, after the
// leaving client's release.
TEST(SerialSessionQueue, NextClientsFirstOrdersReachTheRadio) {
  const Bytes kF1 = freq(7'074'000);
  const Bytes kF2 = freq(21'074'000);
  const Bytes kOn = ptt(true);
  const Bytes kOff = ptt(false);
  struct Case {
    const char* name;
    Duration a_stays;      // from A's connect to its leaving
    bool b_before_reopen;  // B's orders reach the session before it sees B
  };
  const std::vector<Case> cases = {
      {"B connects 1 ms after A left, 0.3 s after A keyed", milliseconds(330), false},
      {"B's orders arrive with its connect, before the session looks", milliseconds(330), true},
      {"A stayed 1.5 s", milliseconds(1500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(/*server_mode=*/true);
    ASSERT_TRUE(h.start());
    h.port->responder = ack_everything;
    ASSERT_TRUE(h.run_until(milliseconds(10)));
    h.set_client(true);
    h.send(cmd::SetFrequency{7'074'000});
    h.send(cmd::SetPtt{true});
    ASSERT_TRUE(h.run_for(c.a_stays));
    ASSERT_EQ(h.port->count(kOn), 1u);
    // A leaves as the server drops a client: a release, then the flag.
    h.send(cmd::SetPtt{false});
    h.set_client(false);
    ASSERT_TRUE(h.session->run_pass());
    h.at(h.clock->now() - h.t0 + milliseconds(1), [&] {
      if (c.b_before_reopen) {
        h.send(cmd::SetFrequency{21'074'000});
        h.send(cmd::SetPtt{true});
        h.set_client(true);
      } else {
        h.set_client(true);
      }
    });
    ASSERT_TRUE(h.session->run_pass());
    if (!c.b_before_reopen) {
      h.send(cmd::SetFrequency{21'074'000});
      h.send(cmd::SetPtt{true});
    }
    const Instant b_at = h.clock->now();
    ASSERT_TRUE(h.run_for(seconds(5)));
    std::vector<Bytes> orders;
    for (const auto& w : h.port->writes) {
      if (w.bytes == kF1 || w.bytes == kF2 || w.bytes == kOn || w.bytes == kOff) {
        orders.push_back(w.bytes);
      }
    }
    // A's release may go out twice (on leaving and once more as the port opens).
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    EXPECT_EQ(orders, (std::vector<Bytes>{kF1, kOn, kOff, kF2, kOn}));
    const auto on_times = h.port->times_of(kOn);
    ASSERT_EQ(on_times.size(), 2u);
    EXPECT_LE(on_times[1] - b_at, milliseconds(100));
  }
}

// A radio port that vanishes (a pulled cable) in Server mode: the frequency asked
// meanwhile is written the moment the port is back, before the next key; a PTT on
// asked meanwhile is given up after a second, and the client is told.
TEST(SerialSessionQueue, OrdersAskedWhileThePortIsGoneWaitForIt) {
  Harness h(/*server_mode=*/true);
  ASSERT_TRUE(h.start());
  h.set_client(true);
  make_radio_active(h);
  h.gui();
  h.port->read_error = "Input/output error";
  h.port->openable = false;
  ASSERT_TRUE(h.session->run_pass());
  ASSERT_FALSE(h.port->is_open);
  const Instant gone_at = h.clock->now();
  h.gui();

  h.send(cmd::SetFrequency{7'100'000});
  h.send(cmd::SetMode{RadioMode::Am, 1});
  ASSERT_TRUE(h.run_for(milliseconds(500)));
  h.send(cmd::SetPtt{true});
  const Instant keyed_at = h.clock->now();
  ASSERT_TRUE(h.run_for(milliseconds(1500)));
  // Not written, and shown unkeyed about a second after it was asked.
  EXPECT_EQ(h.port->count(ptt(true)), 0u);
  const auto events = h.gui();
  ASSERT_EQ(std::count(events.begin(), events.end(), RadioEvent{ev::Transmit{false}}), 1);
  const auto to_client = h.take_events(h.server_events);
  EXPECT_EQ(std::count(to_client.begin(), to_client.end(), RadioEvent{ev::Transmit{false}}), 1);
  EXPECT_LE(h.clock->now() - keyed_at, milliseconds(1500));

  h.port->openable = true;
  ASSERT_TRUE(h.run_until((gone_at - h.t0) + seconds(6)));
  ASSERT_TRUE(h.port->is_open);
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.run_for(milliseconds(200)));
  std::vector<Bytes> orders;
  for (const auto& w : h.port->writes) {
    if (w.at > keyed_at && (w.bytes[4] == 0x05 || w.bytes[4] == 0x06 || w.bytes == ptt(true))) {
      if (w.bytes.size() == 11 || w.bytes.size() == 8) orders.push_back(w.bytes);
    }
  }
  EXPECT_EQ(orders, (std::vector<Bytes>{freq(7'100'000), mode(0x02, 1), ptt(true)}));
}

// The station's state push, as the GUI sends it when the radio first answers.
std::vector<RadioCommand> state_push() {
  return {cmd::SelectVfo{0},
          cmd::SetFrequency{14'074'000},
          cmd::SetMode{RadioMode::Usb, 1},
          cmd::SetDataMode{false},
          cmd::SelectVfo{1},
          cmd::SetFrequency{14'000'000},
          cmd::SetMode{RadioMode::Usb, 1},
          cmd::SetDataMode{false},
          cmd::SelectVfo{0},
          cmd::SetSplit{false},
          cmd::SetAfGain{100},
          cmd::SetPtt{false}};
}

TEST(SerialSessionQueue, StatePushNeverUndoesAnOrderAskedBeforeIt) {
  struct Case {
    const char* name;
    std::vector<RadioCommand> asked;  // the client's, since its turn began
    std::vector<RadioCommand> queued;
    std::vector<RadioCommand> out;
  };
  const std::vector<RadioCommand> push = state_push();
  const std::vector<RadioCommand> vfo_block(push.begin(), push.begin() + 10);
  std::vector<RadioCommand> whole = {cmd::SetPtt{false}};
  whole.insert(whole.end(), vfo_block.begin(), vfo_block.end());
  whole.push_back(cmd::SetAfGain{100});
  const std::vector<Case> cases = {
      {"nothing asked: the whole push, release first", {}, {}, whole},
      {"a client that keyed keeps the radio as it keyed it",
       {cmd::SetFrequency{21'074'000}, cmd::SetPtt{true}},
       {cmd::SetPtt{true}},
       {cmd::SetPtt{true}}},
      {"a frequency asked keeps every VFO setting of the push out",
       {cmd::SetFrequency{21'074'000}},
       {},
       {cmd::SetPtt{false}, cmd::SetAfGain{100}}},
      {"a level asked keeps that level out only",
       {cmd::SetAfGain{3}},
       {cmd::SetAfGain{3}},
       [&] {
         std::vector<RadioCommand> v = {cmd::SetPtt{false}, cmd::SetAfGain{3}};
         v.insert(v.end(), vfo_block.begin(), vfo_block.end());
         return v;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AskedOrders asked;
    for (const auto& a : c.asked) asked.note(a);
    std::deque<RadioCommand> q(c.queued.begin(), c.queued.end());
    place_state_push(q, std::deque<RadioCommand>(push.begin(), push.end()), asked);
    ASSERT_EQ(std::vector<RadioCommand>(q.begin(), q.end()), c.out);
  }
  // A push that the session takes in two pieces (it woke on the first command):
  // the second never goes ahead of the first.
  std::deque<RadioCommand> q;
  place_state_push(q, std::deque<RadioCommand>(push.begin(), push.begin() + 3), {});
  q.pop_front();  // the first command is written meanwhile
  place_state_push(q, std::deque<RadioCommand>(push.begin() + 3, push.end()), {});
  std::vector<RadioCommand> rest = {cmd::SetPtt{false}};
  rest.insert(rest.end(), push.begin() + 1, push.end() - 1);
  EXPECT_EQ(std::vector<RadioCommand>(q.begin(), q.end()), rest);
}

// The first client after the station started: its orders come before the radio
// has answered, the station's state push after. The radio ends keyed where the
// client asked.
TEST(SerialSessionQueue, FirstClientsOrdersOutliveTheStationsStatePush) {
  Harness h(/*server_mode=*/true);
  h.port->responder = [](const Bytes& written) -> Bytes {
    if (written == to_radio({0x03})) return from_radio({0x03, 0x00, 0x40, 0x07, 0x14, 0x00});
    return from_radio({0xFB});
  };
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(milliseconds(500)));
  h.set_client(true);
  h.send(cmd::SetFrequency{21'074'000});
  h.send(cmd::SetPtt{true});
  // The GUI pushes its state on the radio's first report.
  bool pushed = false;
  for (int i = 0; i < 4000 && !pushed; ++i) {
    ASSERT_TRUE(h.session->run_pass());
    for (const auto& e : h.gui()) {
      if (!pushed && !std::holds_alternative<ev::Status>(e)) {
        for (const auto& c : state_push()) ASSERT_TRUE(h.state.send(c));
        pushed = true;
      }
    }
  }
  ASSERT_TRUE(pushed);
  ASSERT_TRUE(h.run_for(seconds(2)));
  RadioState radio;
  for (const auto& w : h.port->writes) radio.apply(w.bytes);
  EXPECT_TRUE(radio.keyed);
  EXPECT_EQ(radio.hz, 21'074'000u);
  EXPECT_EQ(radio.keyed_on.size(), 1u);
}

TEST(SerialSessionQueue, HeldOrdersKeepTheNewestOfEachKindInOrder) {
  struct Step {
    RadioCommand command;
    long at_ms;
  };
  struct Case {
    const char* name;
    std::vector<Step> held;
    std::vector<RadioCommand> queued;  // when the port opens
    long open_ms;
    std::vector<RadioCommand> out;
    bool late;
  };
  const std::vector<Case> cases = {
      {"the newest frequency and mode",
       {{cmd::SetFrequency{1}, 0},
        {cmd::SetMode{RadioMode::Cw, 1}, 1},
        {cmd::SetFrequency{2}, 2},
        {cmd::SetAfGain{5}, 3}},
       {},
       2000,
       {cmd::SetMode{RadioMode::Cw, 1}, cmd::SetFrequency{2}},
       false},
      {"each VFO keeps its own frequency",
       {{cmd::SelectVfo{1}, 0},
        {cmd::SetFrequency{1}, 0},
        {cmd::SelectVfo{0}, 0},
        {cmd::SetFrequency{2}, 0}},
       {cmd::SetFrequency{3}},
       2000,
       {cmd::SelectVfo{1}, cmd::SetFrequency{1}, cmd::SelectVfo{0}, cmd::SetFrequency{2},
        cmd::SetFrequency{3}},
       false},
      {"a PTT on still in time is kept behind what it depends on",
       {{cmd::SetFrequency{1}, 0}, {cmd::SetPtt{true}, 100}, {cmd::SetFrequency{2}, 200}},
       {},
       1050,
       {cmd::SetFrequency{1}, cmd::SetPtt{true}, cmd::SetFrequency{2}},
       false},
      {"a PTT on held a second is given up",
       {{cmd::SetFrequency{1}, 0}, {cmd::SetPtt{true}, 100}, {cmd::SetFrequency{2}, 200}},
       {},
       1100,
       {cmd::SetFrequency{1}, cmd::SetFrequency{2}},
       true},
      {"a release voids the PTT on held before it and goes first",
       {{cmd::SetFrequency{1}, 0}, {cmd::SetPtt{true}, 0}, {cmd::SetPtt{false}, 0}},
       {},
       100,
       {cmd::SetPtt{false}, cmd::SetFrequency{1}},
       false},
      {"a release queued as the port opens voids the PTT on held",
       {{cmd::SetFrequency{1}, 0}, {cmd::SetPtt{true}, 0}},
       {cmd::SetPtt{false}},
       100,
       {cmd::SetFrequency{1}, cmd::SetPtt{false}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Instant t0{};
    HeldOrders held;
    for (const Step& step : c.held) {
      const auto kept = held.hold(step.command, t0 + milliseconds(step.at_ms));
      EXPECT_EQ(kept == HeldOrders::Outcome::NotKept,
                std::holds_alternative<cmd::SetAfGain>(step.command));
    }
    std::deque<RadioCommand> q(c.queued.begin(), c.queued.end());
    EXPECT_EQ(held.release_into(q, t0 + milliseconds(c.open_ms)), c.late);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(std::vector<RadioCommand>(q.begin(), q.end()), c.out);
  }
}

}  // namespace
}  // namespace corvane::session_test
