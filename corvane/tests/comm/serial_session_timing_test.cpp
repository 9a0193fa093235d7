// Timing rules of the serial session, against a scripted port and a fake clock:
// command pacing and coalescing, the polling schedule, the watchdog and probe,
// the power-on wake-up and the reopen intervals.
#include <gtest/gtest.h>

#include <algorithm>

#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

// Gaps between consecutive instants, in milliseconds.
std::vector<long> gaps(const std::vector<Instant>& times) {
  std::vector<long> out;
  for (std::size_t i = 1; i < times.size(); ++i) {
    out.push_back(static_cast<long>(
        std::chrono::duration_cast<milliseconds>(times[i] - times[i - 1]).count()));
  }
  return out;
}

void expect_gaps_within(const std::vector<Instant>& times, long min_ms, long max_ms,
                        const char* what) {
  for (long g : gaps(times)) {
    EXPECT_GE(g, min_ms) << what;
    EXPECT_LE(g, max_ms) << what;
  }
}

TEST(SerialSessionPacing, OneCommandEveryTwentyMilliseconds) {
  Harness h;
  const std::vector<RadioCommand> burst = {cmd::SetSplit{true}, cmd::SelectVfo{1},
                                           cmd::ExchangeVfo{}, cmd::SelectVfo{0},
                                           cmd::SetSplit{false}};
  for (const auto& c : burst) h.send(c);
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(milliseconds(500)));

  const std::vector<Bytes> expected = {to_radio({0x0F, 0x01}), to_radio({0x07, 0x01}),
                                       to_radio({0x07, 0xB0}), to_radio({0x07, 0x00}),
                                       to_radio({0x0F, 0x00})};
  ASSERT_EQ(h.port->writes.size(), expected.size());
  std::vector<Instant> times;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(h.port->writes[i].bytes, expected[i]) << i;
    times.push_back(h.port->writes[i].at);
  }
  EXPECT_EQ(h.ms(times.front()), 0);  // the first command goes out at once
  expect_gaps_within(times, 20, 22, "command pace");
}

TEST(SerialSessionQueue, CoalescingKeepsTheLatestOfEachKindInPlace) {
  struct Case {
    const char* name;
    std::vector<RadioCommand> in;
    std::vector<RadioCommand> out;
  };
  const std::vector<Case> cases = {
      {"frequencies and a level",
       {cmd::SetFrequency{1}, cmd::SetFrequency{2}, cmd::SetAfGain{3}, cmd::SetFrequency{4}},
       {cmd::SetAfGain{3}, cmd::SetFrequency{4}}},
      {"kinds compare by variant, not payload",
       {cmd::SetAfGain{1}, cmd::SetRfGain{2}, cmd::SetAfGain{1}},
       {cmd::SetRfGain{2}, cmd::SetAfGain{1}}},
      {"a setting directly followed by a newer one of its kind goes",
       {cmd::SetPtt{true}, cmd::SetPtt{true}, cmd::SetPtt{false}, cmd::SetMode{RadioMode::Cw, 2},
        cmd::SetMode{RadioMode::Usb, 1}},
       {cmd::SetPtt{false}, cmd::SetMode{RadioMode::Usb, 1}}},
      {"a release is never merged into the key that follows it",
       {cmd::SetPtt{true}, cmd::SetPtt{false}, cmd::SetPtt{true}},
       {cmd::SetPtt{false}, cmd::SetPtt{true}}},
      {"two releases in a row are one, still before the key",
       {cmd::SetPtt{false}, cmd::SetPtt{false}, cmd::SetPtt{true}},
       {cmd::SetPtt{false}, cmd::SetPtt{true}}},
      {"settings apart from each other stay",
       {cmd::SetMode{RadioMode::Usb, 1}, cmd::SetDataMode{true}, cmd::SetMode{RadioMode::Cw, 2}},
       {cmd::SetMode{RadioMode::Usb, 1}, cmd::SetDataMode{true}, cmd::SetMode{RadioMode::Cw, 2}}},
      {"actions are never merged",
       {cmd::ExchangeVfo{}, cmd::ExchangeVfo{}, cmd::EqualizeVfo{}, cmd::EqualizeVfo{}},
       {cmd::ExchangeVfo{}, cmd::ExchangeVfo{}, cmd::EqualizeVfo{}, cmd::EqualizeVfo{}}},
      {"nothing merges across a VFO select",
       {cmd::SelectVfo{0}, cmd::SetFrequency{7'100'000}, cmd::SetAfGain{1}, cmd::SelectVfo{1},
        cmd::SetFrequency{3'650'000}, cmd::SetAfGain{2}},
       {cmd::SelectVfo{0}, cmd::SetFrequency{7'100'000}, cmd::SetAfGain{1}, cmd::SelectVfo{1},
        cmd::SetFrequency{3'650'000}, cmd::SetAfGain{2}}},
      {"nor across split, swap or A=B",
       {cmd::SetFrequency{1}, cmd::SetSplit{true}, cmd::SetFrequency{2}, cmd::ExchangeVfo{},
        cmd::SetFrequency{3}, cmd::EqualizeVfo{}, cmd::SetFrequency{4}, cmd::SetFrequency{5}},
       {cmd::SetFrequency{1}, cmd::SetSplit{true}, cmd::SetFrequency{2}, cmd::ExchangeVfo{},
        cmd::SetFrequency{3}, cmd::EqualizeVfo{}, cmd::SetFrequency{5}}},
      {"nor across a PTT command",
       {cmd::SetFrequency{1}, cmd::SetRfPower{1}, cmd::SetPtt{true}, cmd::SetFrequency{2},
        cmd::SetRfPower{2}, cmd::SetPtt{false}, cmd::SetFrequency{3}},
       {cmd::SetFrequency{1}, cmd::SetRfPower{1}, cmd::SetPtt{true}, cmd::SetFrequency{2},
        cmd::SetRfPower{2}, cmd::SetPtt{false}, cmd::SetFrequency{3}}},
      {"every coalescing kind",
       {cmd::SetUsbRxLevel{1}, cmd::SetUsbTxLevel{1}, cmd::SetNoiseBlankerLevel{1},
        cmd::SetNoiseReductionLevel{1}, cmd::SetMonitorLevel{1}, cmd::SetUsbRxLevel{2},
        cmd::SetUsbTxLevel{2}, cmd::SetNoiseBlankerLevel{2}, cmd::SetNoiseReductionLevel{2},
        cmd::SetMonitorLevel{2}},
       {cmd::SetUsbRxLevel{2}, cmd::SetUsbTxLevel{2}, cmd::SetNoiseBlankerLevel{2},
        cmd::SetNoiseReductionLevel{2}, cmd::SetMonitorLevel{2}}},
  };
  for (const auto& c : cases) {
    std::deque<RadioCommand> q(c.in.begin(), c.in.end());
    coalesce_commands(q);
    ASSERT_EQ(q.size(), c.out.size()) << c.name;
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_TRUE(q[i] == c.out[i]) << c.name << " at " << i << ": " << describe(q[i]);
    }
  }
}

// Round-robin table as the radio should see it, in order.
const std::vector<Bytes>& round_robin_frames() {
  static const std::vector<Bytes> frames = {to_radio({0x03}),
                                            to_radio({0x04}),
                                            to_radio({0x07}),
                                            to_radio({0x0F}),
                                            to_radio({0x14, 0x01}),
                                            to_radio({0x14, 0x02}),
                                            to_radio({0x14, 0x03}),
                                            to_radio({0x14, 0x0A}),
                                            to_radio({0x14, 0x0B}),
                                            to_radio({0x14, 0x0E}),
                                            to_radio({0x14, 0x15}),
                                            to_radio({0x16, 0x02}),
                                            to_radio({0x11}),
                                            to_radio({0x16, 0x12}),
                                            to_radio({0x1C, 0x01}),
                                            to_radio({0x1A, 0x05, 0x00, 0x60}),
                                            to_radio({0x1A, 0x05, 0x00, 0x65}),
                                            to_radio({0x16, 0x22}),
                                            to_radio({0x16, 0x40}),
                                            to_radio({0x14, 0x12}),
                                            to_radio({0x14, 0x06}),
                                            to_radio({0x27, 0x15})};
  return frames;
}

int round_robin_index_of(const Bytes& frame) {
  const auto& t = round_robin_frames();
  auto it = std::find(t.begin(), t.end(), frame);
  return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

TEST(SerialSessionPolling, RatesAndRoundRobinWithScopeOffAndOn) {
  struct Case {
    bool scope_on;
    long meter_ms, ptt_ms, round_robin_ms, span_ms;
  };
  for (const Case c : {Case{false, 40, 150, 250, 750}, Case{true, 80, 250, 500, 1500}}) {
    SCOPED_TRACE(c.scope_on ? "scope on" : "scope off");
    Harness h;
    if (c.scope_on) h.send(cmd::SetScopeEnabled{true});
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.session->run_pass());  // the scope switch goes out unanswered
    h.port->responder = ack_everything;
    // Nothing is polled before the first probe finds the radio, 2 s after start.
    ASSERT_TRUE(h.run_until(milliseconds(1990)));
    EXPECT_EQ(h.port->writes.size(), c.scope_on ? 2u : 0u);
    ASSERT_TRUE(h.run_until(seconds(20)));
    const auto probe = h.port->times_of(to_radio({0x03}));
    ASSERT_FALSE(probe.empty());
    EXPECT_GE(h.ms(probe.front()), 2000);
    EXPECT_LE(h.ms(probe.front()), 2002);  // the first pass from then on

    std::vector<Instant> meters, ptt, rr;
    std::vector<int> rr_order;
    for (const auto& w : h.port->writes) {
      if (w.at <= probe.front()) continue;
      if (w.bytes == to_radio({0x15, 0x01}) || w.bytes == to_radio({0x15, 0x02})) {
        meters.push_back(w.at);
      } else if (w.bytes == to_radio({0x1C, 0x00})) {
        ptt.push_back(w.at);
      } else if (int i = round_robin_index_of(w.bytes); i >= 0) {
        rr.push_back(w.at);
        rr_order.push_back(i);
      } else {
        ADD_FAILURE() << "unexpected write of " << w.bytes.size() << " bytes";
      }
    }
    ASSERT_GT(meters.size(), 100u);
    expect_gaps_within(meters, c.meter_ms, c.meter_ms + 2, "meters");
    expect_gaps_within(ptt, c.ptt_ms, c.ptt_ms + 2, "transmit state");
    // The meters alternate 15 01 / 15 02.
    ASSERT_GE(rr_order.size(), 23u);
    for (std::size_t i = 0; i < rr_order.size(); ++i) {
      EXPECT_EQ(rr_order[i], static_cast<int>(i % 22)) << "round robin entry " << i;
    }
    const auto rr_gaps = gaps(rr);
    for (std::size_t i = 0; i < rr_gaps.size(); ++i) {
      const long want = rr_order[i + 1] == 21 ? c.span_ms : c.round_robin_ms;
      EXPECT_GE(rr_gaps[i], want) << "after entry " << rr_order[i];
      EXPECT_LE(rr_gaps[i], want + 2) << "after entry " << rr_order[i];
    }
  }
}

TEST(SerialSessionPolling, TransmitPatternCyclesTheTransmitMetersWithoutRoundRobin) {
  Harness h;
  h.port->responder = ack_everything;
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(milliseconds(2100)));
  h.send(cmd::SetPtt{true});
  ASSERT_TRUE(h.run_for(milliseconds(10)));
  ASSERT_EQ(h.port->count(to_radio({0x1C, 0x00, 0x01})), 1u);
  const std::size_t from = h.port->writes.size();
  ASSERT_TRUE(h.run_until(milliseconds(4100)));

  std::vector<Instant> meters, ptt;
  std::vector<std::uint8_t> meter_ids;
  for (std::size_t i = from; i < h.port->writes.size(); ++i) {
    const auto& w = h.port->writes[i];
    if (w.bytes.size() == 7 && w.bytes[4] == 0x15) {
      meters.push_back(w.at);
      meter_ids.push_back(w.bytes[5]);
    } else if (w.bytes == to_radio({0x1C, 0x00})) {
      ptt.push_back(w.at);
    } else {
      ADD_FAILURE() << "no round robin while transmitting (write of " << w.bytes.size()
                    << " bytes)";
    }
  }
  ASSERT_GE(meter_ids.size(), 40u);
  const std::uint8_t cycle[] = {0x11, 0x12, 0x13, 0x14};
  for (std::size_t i = 1; i < meter_ids.size(); ++i) {
    const auto* at = std::find(std::begin(cycle), std::end(cycle), meter_ids[i - 1]);
    ASSERT_NE(at, std::end(cycle));
    EXPECT_EQ(meter_ids[i], cycle[(at - cycle + 1) % 4]);
  }
  expect_gaps_within(meters, 40, 42, "transmit meters");
  expect_gaps_within(ptt, 150, 152, "transmit state");
}

TEST(SerialSessionWatchdog, SilenceGivesOneStatusThenAProbeEveryTwoSeconds) {
  Harness h;
  h.port->responder = ack_everything;
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(seconds(4)));
  h.gui();
  h.port->responder = nullptr;  // the radio falls silent
  const Instant last_answer = h.port->writes.back().at;
  const std::size_t from = h.port->writes.size();

  std::optional<Instant> status_at;
  int status_count = 0;
  for (std::size_t passes = 0; h.clock->now() < h.t0 + seconds(15); ++passes) {
    ASSERT_LT(passes, Harness::kMaxPassesPerRun) << "passes that do not wait";
    // The watchdog acts at the start of a pass, before the pass's wait.
    const Instant pass_began = h.clock->now();
    ASSERT_TRUE(h.session->run_pass());
    for (const auto& s : statuses(h.gui())) {
      EXPECT_EQ(s, "Radio hors tension (veille série active)");
      if (!status_at) status_at = pass_began;
      ++status_count;
    }
  }
  ASSERT_TRUE(status_at.has_value());
  EXPECT_EQ(status_count, 1);
  const auto after = std::chrono::duration_cast<milliseconds>(*status_at - last_answer).count();
  EXPECT_GE(after, 2500);
  EXPECT_LE(after, 2504);
  EXPECT_EQ(h.console->count_containing("Watchdog : pas de réponse"), 1u);

  std::vector<Instant> probes;
  for (std::size_t i = from; i < h.port->writes.size(); ++i) {
    const auto& w = h.port->writes[i];
    if (w.at < *status_at - milliseconds(2)) continue;  // polls before the watchdog pass
    EXPECT_EQ(w.bytes, to_radio({0x03})) << "only the probe while silent";
    probes.push_back(w.at);
  }
  ASSERT_GE(probes.size(), 4u);
  expect_gaps_within(probes, 2000, 2002, "probe");
}

// A session that itself did not run for a while (a machine loaded far beyond its
// cores) neither polled nor read meanwhile: the watchdog counts only the silence
// it could have heard. A radio that answers again once the session runs is never
// reported as switched off (the report would make the GUI write its saved
// frequencies over the radio's own); a radio that stays silent is reported once
// the silence heard, before and after the stall, reaches 2.5 s.
TEST(SerialSessionWatchdog, TheSessionsOwnStallIsNotTheRadiosSilence) {
  struct Case {
    const char* name;
    Duration silent_before;  // the radio's silence heard before the stall
    Duration stall;
    bool answers_after;
    // Status expected this long after the session resumed (nothing when absent).
    std::optional<long> status_after_resume_ms;
  };
  const Case cases[] = {
      {"3 s stall, radio answering", Duration::zero(), seconds(3), true, std::nullopt},
      {"10 s stall, radio answering", Duration::zero(), seconds(10), true, std::nullopt},
      {"3 s stall, radio silent from it", Duration::zero(), seconds(3), false, 2500},
      {"1 s silence heard, 3 s stall", seconds(1), seconds(3), false, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.port->responder = ack_everything;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.run_until(seconds(4)));
    ASSERT_EQ(h.console->count_containing("Radio détectée ACTIVE"), 1u);
    h.gui();
    const Duration stall_at = seconds(4) + c.silent_before;
    if (c.silent_before > Duration::zero()) {
      h.at(seconds(4), [&] { h.port->responder = nullptr; });
    }
    h.at(stall_at, [&] {
      if (!c.answers_after) h.port->responder = nullptr;
      h.clock->advance(c.stall);
    });
    const Instant resumed = h.t0 + stall_at + c.stall;
    std::optional<Instant> status_at;
    int status_count = 0;
    while (h.clock->now() < resumed + seconds(6)) {
      const Instant pass_began = h.clock->now();
      ASSERT_TRUE(h.session->run_pass());
      for (const auto& st : statuses(h.gui())) {
        EXPECT_EQ(st, "Radio hors tension (veille série active)");
        if (!status_at) status_at = pass_began;
        ++status_count;
      }
    }
    if (!c.status_after_resume_ms) {
      EXPECT_EQ(status_count, 0);
      EXPECT_EQ(h.console->count_containing("Watchdog"), 0u);
      // Polled again at once: the meters' 40 ms pace right after the stall.
      std::size_t polls_after = 0;
      for (const auto& w : h.port->writes) {
        if (w.at >= resumed && w.at < resumed + milliseconds(200)) ++polls_after;
      }
      EXPECT_GE(polls_after, 4u);
    } else {
      ASSERT_TRUE(status_at.has_value());
      EXPECT_EQ(status_count, 1);
      const auto after = std::chrono::duration_cast<milliseconds>(*status_at - resumed).count();
      EXPECT_GE(after, *c.status_after_resume_ms - 100);
      EXPECT_LE(after, *c.status_after_resume_ms + 5);
    }
  }
}

// A write the port refuses is dropped, never retried, and the session keeps its port:
// a single failure costs only that command; a port that refuses everything looks like
// a silent radio, which the watchdog reports.
TEST(SerialSessionWriteFailure, FailedWritesAreDroppedAndTheWatchdogSeesASilentRadio) {
  struct Case {
    const char* name;
    int failing_writes;
    bool next_command_written;
    std::size_t watchdog_statuses;
  };
  const Case cases[] = {
      {"one write fails", 1, true, 0},
      {"every write fails", -1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.port->responder = ack_everything;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.run_until(seconds(4)));  // the radio answers and is polled
    ASSERT_EQ(h.console->count_containing("Radio détectée ACTIVE"), 1u);
    h.gui();
    // A pass writes its command before its polls: the first refused write is the command.
    h.port->failing_writes = c.failing_writes;
    h.send(cmd::SetSplit{true});
    ASSERT_TRUE(h.session->run_pass());
    EXPECT_EQ(h.port->count(to_radio({0x0F, 0x01})), 0u);
    EXPECT_GE(h.port->failed_writes, 1u);
    h.send(cmd::SetSplit{false});
    ASSERT_TRUE(h.run_until(seconds(10))) << "the session ended";
    EXPECT_TRUE(h.port->is_open);
    EXPECT_EQ(h.port->open_attempts.size(), 1u);
    EXPECT_EQ(h.port->count(to_radio({0x0F, 0x01})), 0u) << "a failed write is not retried";
    EXPECT_EQ(h.port->count(to_radio({0x0F, 0x00})), c.next_command_written ? 1u : 0u);
    const auto st = statuses(h.gui());
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count(st.begin(), st.end(), "Radio hors tension (veille série active)")),
              c.watchdog_statuses);
    EXPECT_EQ(h.console->count_containing("Liaison série perdue"), 0u);
  }
}

// An idle pass waits once on the port until the next thing falls due (here the
// first probe, 2 s after start; no wait longer than half a second), with no sleep
// after it; a reply that arrives meanwhile ends the wait at once and is decoded
// in that pass.
TEST(SerialSessionRead, IdlePassWaitsOnceOnThePortAndReadsArrivingBytesAtOnce) {
  struct Case {
    const char* name;
    std::optional<long> arrives_ms;  // after the first measured pass begins
    std::vector<long> pass_ms;       // how long each pass lasts
    bool decoded;                    // the reply is an event by the last pass's end
  };
  const Case cases[] = {
      {"nothing arrives: waits of half a second", std::nullopt, {500, 500}, false},
      {"already waiting when the pass begins", 0, {0}, true},
      {"arrives during the wait", 1, {1}, true},
      {"arrives late in the wait", 377, {377}, true},
      {"arrives during the next pass's wait", 504, {500, 4}, true},
  };
  const Bytes reply = from_radio({0x03, 0x00, 0x40, 0x07, 0x14, 0x00});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.session->run_pass());  // the port opens; the first wait ends at 500 ms
    ASSERT_TRUE(h.port->is_open);
    ASSERT_EQ(h.now_ms(), 500);
    h.gui();
    const Instant from = h.clock->now();
    if (c.arrives_ms) h.port->arrivals.push_back({from + milliseconds(*c.arrives_ms), reply});
    const std::size_t reads_before = h.port->reads.size();

    std::vector<long> lasted;
    Instant begun = from;
    for (std::size_t i = 0; i < c.pass_ms.size(); ++i) {
      ASSERT_TRUE(h.session->run_pass());
      lasted.push_back(static_cast<long>(
          std::chrono::duration_cast<milliseconds>(h.clock->now() - begun).count()));
      begun = h.clock->now();
    }
    EXPECT_EQ(lasted, c.pass_ms);
    // One read per pass, each waiting up to the longest wait.
    ASSERT_EQ(h.port->reads.size() - reads_before, c.pass_ms.size());
    for (std::size_t i = reads_before; i < h.port->reads.size(); ++i) {
      EXPECT_EQ(h.port->reads[i].timeout_ms, 500) << i;
    }
    bool decoded = false;
    for (const auto& e : h.gui()) {
      if (const auto* f = std::get_if<ev::Frequency>(&e)) decoded = decoded || f->hz == 14'074'000;
    }
    EXPECT_EQ(decoded, c.decoded);
    EXPECT_TRUE(h.port->writes.empty());  // nothing else made the passes wait
  }
}

TEST(SerialSessionPowerOn, ClosedPortOpensAtOnceWakesAfter350msThenWaitsFiveSeconds) {
  Harness h;
  h.port->openable = false;
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(milliseconds(100)));
  ASSERT_FALSE(h.port->is_open);
  h.port->openable = true;
  h.send(cmd::SetPowerSwitch{true});
  ASSERT_TRUE(h.session->run_pass());
  const Instant power_on = h.port->open_attempts.back();
  EXPECT_TRUE(h.port->is_open);
  EXPECT_EQ(h.console->count_containing("ouvert asynchroniquement"), 0u);

  ASSERT_TRUE(h.run_until(seconds(8)));
  ASSERT_FALSE(h.port->writes.empty());
  const auto& wake = h.port->writes.front();
  Bytes expected(150, 0xFE);
  for (std::uint8_t b : to_radio({0x18, 0x01})) expected.push_back(b);
  ASSERT_EQ(wake.bytes.size(), 157u);
  EXPECT_EQ(wake.bytes, expected);
  const auto delay = std::chrono::duration_cast<milliseconds>(wake.at - power_on).count();
  EXPECT_GE(delay, 350);
  EXPECT_LE(delay, 354);
  ASSERT_FALSE(h.port->drains.empty());
  EXPECT_EQ(h.port->drains.front(), wake.at);  // drained, not discarded
  EXPECT_EQ(h.console->count_containing("Transmission différée du signal de réveil"), 1u);

  // Nothing polled for 5 s after the request; then the radio, still silent, gets
  // the standby probe.
  ASSERT_GE(h.port->writes.size(), 2u);
  const auto& next = h.port->writes[1];
  EXPECT_EQ(next.bytes, to_radio({0x03}));
  const auto quiet = std::chrono::duration_cast<milliseconds>(next.at - power_on).count();
  EXPECT_GE(quiet, 5000);
  EXPECT_LE(quiet, 5004);
}

TEST(SerialSessionPowerOn, RadioThatAnswersIsPolledAfterTheGrace) {
  Harness h;
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.run_until(milliseconds(10)));
  h.port->responder = ack_everything;  // wakes up and acknowledges the power-on
  h.send(cmd::SetPowerSwitch{true});
  ASSERT_TRUE(h.run_until(milliseconds(600)));
  EXPECT_EQ(h.console->count_containing("Radio détectée ACTIVE"), 1u);
  ASSERT_TRUE(h.run_until(seconds(3)));
  EXPECT_GT(h.port->count(to_radio({0x15, 0x01})), 10u);
  EXPECT_TRUE(statuses(h.gui()).empty());
}

TEST(SerialSessionOpen, UnopenablePortIsRetriedOnSchedule) {
  struct Case {
    const char* name;
    bool power_on;
    std::vector<long> attempts_ms;  // expected attempt times in the first 9 s
  };
  const std::vector<Case> cases = {
      {"idle: every 2 s", false, {0, 2000, 4000, 6000, 8000}},
      // The power-on tries at once, then every 0.5 s for its 5 s, then every 2 s.
      {"power-on pending: every 0.5 s",
       true,
       {0, 0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 7000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.port->openable = false;
    if (c.power_on) h.send(cmd::SetPowerSwitch{true});
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.run_until(milliseconds(9000)));
    ASSERT_EQ(h.port->open_attempts.size(), c.attempts_ms.size());
    for (std::size_t i = 0; i < c.attempts_ms.size(); ++i) {
      const long at = h.ms(h.port->open_attempts[i]);
      EXPECT_GE(at, c.attempts_ms[i]) << i;
      EXPECT_LE(at, c.attempts_ms[i] + 2) << i;
    }
    EXPECT_TRUE(h.console->entries().empty());  // failures are silent
    EXPECT_TRUE(h.port->writes.empty());
  }
}

}  // namespace
}  // namespace corvane::session_test
