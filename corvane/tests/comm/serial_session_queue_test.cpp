// Orders to the radio keep their order: what a burst of commands becomes on the
// radio's port, and what the queue's bounds give up.
#include <gtest/gtest.h>

#include <string>

#include "radio_printers.h"
#include "serial_session_harness.h"

namespace corvane::session_test {
namespace {

// 05 + the frequency in five BCD bytes, least significant pair first.
Bytes freq(std::uint64_t hz) {
  Bytes body{0x05};
  for (int k = 0; k < 5; ++k) {
    const auto pair = static_cast<std::uint8_t>(hz % 100);
    body.push_back(static_cast<std::uint8_t>((pair / 10) << 4 | pair % 10));
    hz /= 100;
  }
  return to_radio(body);
}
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
    // beyond the queue's usual length.
    Case c{"a frequency, then 300 mode and data-mode pairs",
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
    c.out.push_back(ptt(true));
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
      {"past the hard limit an older setting of the same kind goes first",
       {cmd::SetPtt{true}, cmd::SetFrequency{1'000'000}, cmd::SelectVfo{1},
        cmd::SetFrequency{2'000'000}, cmd::SelectVfo{0}},
       2,
       4,
       {cmd::SetPtt{true}, cmd::SelectVfo{1}, cmd::SetFrequency{2'000'000}, cmd::SelectVfo{0}}},
  };
  for (const auto& c : bound_cases) {
    SCOPED_TRACE(c.name);
    std::deque<RadioCommand> q;
    for (const auto& command : c.in) push_bounded(q, command, c.limit, c.hard_limit);
    ASSERT_EQ(q.size(), c.out.size());
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], c.out[i]) << i;
  }
}

}  // namespace
}  // namespace corvane::session_test
