// The virtual CAT port bridge without a real port: the port list, the answers to
// requests, the cache and the bridge thread against a scripted port.
#include "comm/cat_proxy.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/civ_bytes.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each row pairs a port list with the names expected from it, in order. The rows of blanks and
// separators alone must give an empty list, not a list with empty names.
TEST(SplitPortList, CutsAtSemicolonsAndCommasAndTrims) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  // In the first row the cuts give "COM5", " COM7", "" and "COM9 ". Trimming then removes the
  // outer blanks, and the empty piece between the two commas is dropped, which leaves three names.
  // A tab counts as a blank just as a space does.
  const std::vector<Case> cases = {
      {"COM5; COM7,,COM9 ", {"COM5", "COM7", "COM9"}},
      {"COM3", {"COM3"}},
      {"", {}},
      {";;,,;", {}},
      {"   \t ", {}},
      {" ; , ", {}},
      {"\t/dev/pts/3 ,/dev/pts/4;", {"/dev/pts/3", "/dev/pts/4"}},
      {"COM 1;COM2", {"COM 1", "COM2"}},  // inner blanks belong to the name
      {",COM4", {"COM4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_port_list(c.text), c.names);
  }
}

// FE FE 94 E0 <body> FD: a request of a CAT program to an IC-7300.
Bytes request(Bytes body, std::uint8_t to = 0x94, std::uint8_t from = 0xE0) {
  // The defaults make a frame the bridge under test must act on. A different `to` or `from` gives
  // one it must ignore, or one for a bridge built with another address.
  return testing::civ_frame_bytes(to, from, body);
}

// FE FE E0 94 <body> FD: the radio's answer.
Bytes answer(Bytes body, std::uint8_t radio = 0x94) {
  // The destination is fixed at 0xE0 because the bridge serves that controller address alone: the
  // table below expects no reply to a request from 0xE1. `radio` must be the address the bridge
  // was built with.
  return testing::civ_frame_bytes(0xE0, radio, body);
}

// FB accepts and FA refuses. Both constants carry address 0x94, so the rows that use another
// address build their own answers.
const Bytes kOk = answer({0xFB});
const Bytes kNg = answer({0xFA});

// One row of the table: what the bridge is told, what it reads, and exactly what it must write
// back and hand on. Empty `replies` means silence, which is not the same as a refusal with FA.
struct BridgeCase {
  const char* name;
  // Order matters here: a frequency or mode belongs to whichever VFO was made active before it.
  std::vector<RadioEvent> events;  // applied before the request
  Bytes input;
  std::vector<Bytes> replies;
  std::vector<RadioCommand> commands;
  // Model and address go together: the rows use 0 with 0x94, 1 with 0xA4 and 2 with 0xA2. The
  // model decides which frequencies are accepted, the address which frames are listened to.
  std::uint8_t model = 0;
  std::uint8_t address = 0x94;
};

// Checks that a request addressed to the bridge is answered from the cache, forwarded with FB or
// refused with FA, while frames meant for others get no reply at all. A refused request must leave
// the command list empty.
TEST(CatBridge, AnswersRequestsAsTheRadioWould) {
  // Frequencies travel as five bytes, two decimal digits each, lowest pair first: 14'074'000 is 00
  // 14 07 40 00 by pairs, so it is sent as 00 40 07 14 00. That value, with mode 01 and filter 01,
  // is what a new bridge answers. The limits are tested from both sides: 30'000 passes and 29'999
  // does not, 74'800'000 passes and 74'800'001 does not. After a Status event a key is refused but
  // a release still goes through; a Frequency event ends that state, a Transmit event does not.
  const std::vector<BridgeCase> cases = {
      {"frequency before any event",
       {},
       request({0x03}),
       {answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00})},
       {}},
      {"mode before any event", {}, request({0x04}), {answer({0x04, 0x01, 0x01})}, {}},
      {"frequency from the radio's report",
       {ev::Frequency{7'074'000}},
       request({0x03}),
       {answer({0x03, 0x00, 0x40, 0x07, 0x07, 0x00})},
       {}},
      {"mode with data on: mode and filter only",
       {ev::Mode{RadioMode::Usb, 1, true}},
       request({0x04}),
       {answer({0x04, 0x01, 0x01})},
       {}},
      {"mode CW filter 2",
       {ev::Mode{RadioMode::Cw, 2, false}},
       request({0x04}),
       {answer({0x04, 0x03, 0x02})},
       {}},
      {"FM carries its own code",
       {ev::Mode{RadioMode::Fm, 3, false}},
       request({0x04}),
       {answer({0x04, 0x05, 0x03})},
       {}},
      {"set frequency forwarded",
       {},
       request({0x05, 0x00, 0x00, 0x10, 0x14, 0x00}),
       {kOk},
       {cmd::SetFrequency{14'100'000}}},
      {"lowest frequency",
       {},
       request({0x05, 0x00, 0x00, 0x03, 0x00, 0x00}),
       {kOk},
       {cmd::SetFrequency{30'000}}},
      {"just below the range", {}, request({0x05, 0x99, 0x99, 0x02, 0x00, 0x00}), {kNg}, {}},
      {"highest HF frequency",
       {},
       request({0x05, 0x00, 0x00, 0x80, 0x74, 0x00}),
       {kOk},
       {cmd::SetFrequency{74'800'000}}},
      {"above the IC-7300's range", {}, request({0x05, 0x01, 0x00, 0x80, 0x74, 0x00}), {kNg}, {}},
      {"2 m band refused by an IC-7300",
       {},
       request({0x05, 0x00, 0x00, 0x00, 0x44, 0x01}),
       {kNg},
       {}},
      {"2 m band taken by an IC-9700",
       {},
       request({0x05, 0x00, 0x00, 0x00, 0x44, 0x01}, 0xA2),
       {answer({0xFB}, 0xA2)},
       {cmd::SetFrequency{144'000'000}},
       2,
       0xA2},
      {"above 1.3 GHz refused by an IC-705",
       {},
       request({0x05, 0x01, 0x00, 0x00, 0x00, 0x13}, 0xA4),
       {answer({0xFA}, 0xA4)},
       {},
       1,
       0xA4},
      {"set frequency too short", {}, request({0x05, 0x00, 0x40, 0x07}), {kNg}, {}},
      {"set frequency with a digit above 9",
       {},
       request({0x05, 0x00, 0x4A, 0x07, 0x14, 0x00}),
       {kNg},
       {}},
      {"transmit", {}, request({0x1C, 0x00, 0x01}), {kOk}, {cmd::SetPtt{true}}},
      {"receive", {}, request({0x1C, 0x00, 0x00}), {kOk}, {cmd::SetPtt{false}}},
      {"transmit state read: receiving",
       {},
       request({0x1C, 0x00}),
       {answer({0x1C, 0x00, 0x00})},
       {}},
      {"transmit state read: what the radio was last told",
       {ev::Transmit{true}},
       request({0x1C, 0x00}),
       {answer({0x1C, 0x00, 0x01})},
       {}},
      {"a key is refused while the radio cannot be reached",
       {ev::Status{"x"}},
       request({0x1C, 0x00, 0x01}),
       {kNg},
       {}},
      {"a release is forwarded while the radio cannot be reached",
       {ev::Status{"x"}},
       request({0x1C, 0x00, 0x00}),
       {kOk},
       {cmd::SetPtt{false}}},
      {"a key given up does not bring the radio back",
       {ev::Status{"x"}, ev::Transmit{false}},
       request({0x1C, 0x00, 0x01}),
       {kNg},
       {}},
      {"the radio heard from again: keys are forwarded",
       {ev::Status{"x"}, ev::Frequency{7'074'000}},
       request({0x1C, 0x00, 0x01}),
       {kOk},
       {cmd::SetPtt{true}}},
      {"each VFO keeps its own frequency",
       {ev::ActiveVfo{0}, ev::Frequency{7'074'000}, ev::ActiveVfo{1}, ev::Frequency{14'200'000},
        ev::ActiveVfo{0}},
       request({0x03}),
       {answer({0x03, 0x00, 0x40, 0x07, 0x07, 0x00})},
       {}},
      {"each VFO keeps its own mode",
       {ev::ActiveVfo{1}, ev::Mode{RadioMode::Cw, 2, false}},
       request({0x04}),
       {answer({0x04, 0x03, 0x02})},
       {}},
      {"back on VFO A, its mode",
       {ev::ActiveVfo{1}, ev::Mode{RadioMode::Cw, 2, false}, ev::ActiveVfo{0}},
       request({0x04}),
       {answer({0x04, 0x01, 0x01})},
       {}},
      {"unknown transmit value", {}, request({0x1C, 0x00, 0x02}), {kNg}, {}},
      {"tuner is not forwarded", {}, request({0x1C, 0x01, 0x01}), {kNg}, {}},
      {"set mode is not forwarded", {}, request({0x06, 0x01, 0x01}), {kNg}, {}},
      {"transceiver id", {}, request({0x19, 0x00}), {kNg}, {}},
      {"another radio's address", {}, request({0x03}, 0x98), {}, {}},
      {"from another controller", {}, request({0x03}, 0x94, 0xE1), {}, {}},
      {"a reply seen on the line", {}, answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}), {}, {}},
      {"frame without a command", {}, Bytes{0xFE, 0xFE, 0x94, 0xE0, 0xFD}, {}, {}},
      {"junk before the frame",
       {},
       [] {
         // The lone FE followed by 42 must not pass for a preamble, which takes two FE in a row.
         // The real frame starts right after it.
         Bytes b{0x00, 0x11, 0xFE, 0x42};
         const Bytes r = request({0x03});
         b.insert(b.end(), r.begin(), r.end());
         return b;
       }(),
       {answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00})},
       {}},
      {"repeated preamble",
       {},
       Bytes{0xFE, 0xFE, 0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD},
       {answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00})},
       {}},
      {"two requests in one read",
       {},
       [] {
         // Both frames must be handled in the same call, with the replies in the order of the
         // requests. Only the first yields a command.
         Bytes b = request({0x1C, 0x00, 0x01});
         const Bytes r = request({0x04});
         b.insert(b.end(), r.begin(), r.end());
         return b;
       }(),
       {kOk, answer({0x04, 0x01, 0x01})},
       {cmd::SetPtt{true}}},
      {"other events leave the cache alone",
       {ev::Transmit{true}, ev::Status{"x"}, ev::AfGain{3}},
       request({0x03}),
       {answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00})},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bridge for each row, so no cached value or leftover byte passes from one row to the
    // next.
    CatBridge bridge(c.address, c.model);
    // The time given is of no importance in this table: no row calls forwarded_frequency, so there
    // is no hold for a report to fall into.
    for (const auto& e : c.events) bridge.apply_event(e, Instant{});
    std::vector<Bytes> replies;
    std::vector<RadioCommand> commands;
    bridge.take_bytes(c.input, replies, commands);
    EXPECT_EQ(replies, c.replies);
    // An ASSERT, since the loop below indexes both lists and must not run when their lengths
    // differ.
    ASSERT_EQ(commands.size(), c.commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
      EXPECT_TRUE(commands[i] == c.commands[i])
          << describe(commands[i]) << " vs " << describe(c.commands[i]);
    }
    // Every row ends on a whole frame, so nothing may stay in the buffer, not even junk or a frame
    // meant for another address.
    EXPECT_EQ(bridge.buffered(), 0u);
  }
}

// take_bytes hands the set out as a command but leaves the cache as it was. The cache follows a
// report from the radio, or a separate call to forwarded_frequency, which this test does not make.
TEST(CatBridge, ForwardedFrequencyShowsOnlyOnceTheRadioReportsIt) {
  CatBridge bridge(0x94, 0);
  std::vector<Bytes> replies;
  std::vector<RadioCommand> commands;
  bridge.take_bytes(request({0x05, 0x00, 0x00, 0x10, 0x14, 0x00}), replies, commands);
  bridge.take_bytes(request({0x03}), replies, commands);
  // take_bytes appends to the lists it is given. The FB for the set is therefore replies[0] and
  // the answer to the read is replies[1].
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}));

  bridge.apply_event(ev::Frequency{14'100'000}, Instant{});
  bridge.take_bytes(request({0x03}), replies, commands);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[2], answer({0x03, 0x00, 0x00, 0x10, 0x14, 0x00}));
  EXPECT_EQ(bridge.cache().frequency, 14'100'000u);
}

// After forwarded_frequency(), a report that carries a value the set has replaced is ignored for a
// while, since it may have been on its way before the set. Other frequencies are taken at once.
// Without this, a CAT program would see its new frequency jump back to the old one.
TEST(CatBridge, AReportOlderThanAForwardedSetDoesNotUndoIt) {
  const Instant t0 = Instant{} + seconds(100);
  // Either a forwarded set or a report, at an offset from t0. When `forward` is empty, `report` is
  // applied; otherwise `report` is not looked at.
  struct Step {
    Duration at;
    std::optional<std::uint64_t> forward;  // a set forwarded, else a report arriving
    RadioEvent report = ev::Frequency{0};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::uint64_t frequency;  // what a 03 request reads back at the end
    // 0x01 is the mode a new bridge starts with, so the rows that send no mode also check that the
    // mode stays untouched.
    std::uint8_t mode_code = 0x01;
  };
  // The cache starts at 14'074'000, which makes that the replaced value after the first set. With
  // two sets, at 0 and 5 ms, both 14'074'000 and 7'076'000 are replaced values, and reports of
  // either must leave 7'078'000 in place. In the restart row the report at 1500 ms is 1.5 s after
  // the first set but only 600 ms after the second, so it still falls within the hold. One
  // millisecond past a full second, the old value is taken again.
  const std::vector<Case> cases = {
      {"the answer to a poll that crossed the set",
       {{milliseconds(0), 7'076'000}, {milliseconds(15), {}, ev::Frequency{14'074'000}}},
       7'076'000},
      {"the session's echo, then the poll's answer",
       {{milliseconds(0), 7'076'000},
        {milliseconds(1), {}, ev::Frequency{7'076'000}},
        {milliseconds(20), {}, ev::Frequency{14'074'000}}},
       7'076'000},
      {"after the hold, even the old frequency is the radio's own change",
       {{milliseconds(0), 7'076'000},
        {seconds(1) + milliseconds(1), {}, ev::Frequency{14'074'000}}},
       14'074'000},
      {"another frequency meanwhile is taken (the station's own window, the knob)",
       {{milliseconds(0), 7'076'000}, {milliseconds(15), {}, ev::Frequency{3'573'000}}},
       3'573'000},
      {"two sets in a row: answers older than either are not taken",
       {{milliseconds(0), 7'076'000},
        {milliseconds(5), 7'078'000},
        {milliseconds(15), {}, ev::Frequency{14'074'000}},
        {milliseconds(25), {}, ev::Frequency{7'076'000}}},
       7'078'000},
      {"a second set restarts the hold",
       {{milliseconds(0), 7'076'000},
        {milliseconds(900), 7'078'000},
        {milliseconds(1500), {}, ev::Frequency{14'074'000}}},
       7'078'000},
      {"modes are taken meanwhile",
       {{milliseconds(0), 7'076'000}, {milliseconds(15), {}, ev::Mode{RadioMode::Cw, 1, false}}},
       7'076'000,
       0x03},
      {"without a set every report is taken",
       {{milliseconds(0), {}, ev::Frequency{7'074'000}},
        {milliseconds(1), {}, ev::Frequency{14'074'000}}},
       14'074'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatBridge bridge(0x94, 0);
    for (const auto& step : c.steps) {
      if (step.forward) {
        // Called directly, without a CAT frame, so that each step can set its own time.
        bridge.forwarded_frequency(*step.forward, t0 + step.at);
      } else {
        bridge.apply_event(step.report, t0 + step.at);
      }
    }
    EXPECT_EQ(bridge.cache().frequency, c.frequency);
    EXPECT_EQ(bridge.cache().mode_code, c.mode_code);
  }
}

// A serial read can end anywhere in a frame, so the bridge has to keep the partial frame between
// calls and act on it once only.
TEST(CatBridge, RequestSplitAcrossReadsIsAnsweredOnceComplete) {
  CatBridge bridge(0x94, 0);
  const Bytes req = request({0x05, 0x00, 0x40, 0x07, 0x07, 0x00});
  std::vector<Bytes> replies;
  std::vector<RadioCommand> commands;
  // The request is 11 bytes long. This loop feeds the first ten one at a time and stops before the
  // closing FD, until which no reply may appear.
  for (std::size_t i = 0; i + 1 < req.size(); ++i) {
    bridge.take_bytes(Bytes{req[i]}, replies, commands);
    EXPECT_TRUE(replies.empty()) << "after byte " << i;
  }
  bridge.take_bytes(Bytes{req.back()}, replies, commands);
  EXPECT_EQ(replies, std::vector<Bytes>{kOk});
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(commands[0] == RadioCommand{cmd::SetFrequency{7'074'000}});
}

// A line that delivers noise without end must not make the buffer grow, and must not keep the
// bridge from answering the next good request.
TEST(CatBridge, ReceiveBufferStaysBoundedAndRecovers) {
  struct Case {
    const char* name;
    Bytes noise;
  };
  const std::vector<Case> cases = {
      {"junk without a frame start", Bytes(3000, 0x42)},
      {"a frame start that never ends",
       [] {
         // The start of a set-frequency frame, filled up to 3000 bytes with 0x11 and never closed
         // by FD. The bridge has to give it up at some point without treating it as a command.
         Bytes b{0xFE, 0xFE, 0x94, 0xE0, 0x05};
         b.resize(3000, 0x11);
         return b;
       }()},
      {"only preamble bytes", Bytes(3000, 0xFE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatBridge bridge(0x94, 0);
    std::vector<Bytes> replies;
    std::vector<RadioCommand> commands;
    // The 3000 bytes arrive as reads of 1024, 1024 and 952. The limit is checked after each one,
    // not just at the end.
    for (std::size_t at = 0; at < c.noise.size(); at += 1024) {
      const std::size_t n = std::min<std::size_t>(1024, c.noise.size() - at);
      bridge.take_bytes(std::span<const std::uint8_t>(c.noise.data() + at, n), replies, commands);
      EXPECT_LE(bridge.buffered(), kCatReceiveBufferLimit);
    }
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(replies.empty());
    // The same bridge gets the request straight after the noise, with no gap or FD between them,
    // so it must find the new preamble behind whatever it still holds.
    bridge.take_bytes(request({0x04}), replies, commands);
    EXPECT_EQ(replies, std::vector<Bytes>{answer({0x04, 0x01, 0x01})});
  }
}

// A port whose reads follow a script; each step may act first (send an event,
// set the stop flag) and then returns bytes, a time-out or an error.
class ScriptedPort final : public SerialPort {
 public:
  // One call of read(). Empty `bytes` without `fail` stands for a time-out, since it returns a
  // count of zero.
  struct Step {
    std::function<void()> before;
    Bytes bytes;
    bool fail = false;
  };
  // The writes and the read count are shared with the test because the port itself is moved into
  // the bridge and cannot be asked about them afterwards.
  ScriptedPort(std::deque<Step> steps, std::shared_ptr<std::vector<Bytes>> writes,
               std::shared_ptr<int> reads)
      : steps_(std::move(steps)), writes_(std::move(writes)), reads_(std::move(reads)) {}

  // Returns at once, whatever the time-out. Time passes on the fake clock alone, so a script of
  // many seconds runs without waiting.
  Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    ++*reads_;
    EXPECT_EQ(timeout_ms, 10);
    // Running out of steps is an error, and a port error ends the bridge. A script that never sets
    // the stop flag therefore cannot leave the test looping.
    if (steps_.empty()) return make_error("script over");
    Step s = std::move(steps_.front());
    steps_.pop_front();
    // Runs once the bridge is already inside its read, so an event sent here is applied before the
    // next read, not before the bytes of this step are handled.
    if (s.before) s.before();
    if (s.fail) return make_error("Input/output error");
    // A step's bytes are delivered by a single read and have to fit the buffer the bridge passes
    // in.
    EXPECT_LE(s.bytes.size(), buffer.size());
    std::copy(s.bytes.begin(), s.bytes.end(), buffer.begin());
    return s.bytes.size();
  }
  Status write_all(std::span<const std::uint8_t> bytes) override {
    // Each call becomes one entry, so comparing the list also checks that an answer goes out whole
    // and in a single write.
    writes_->emplace_back(bytes.begin(), bytes.end());
    return ok_status();
  }
  Status drain() override { return ok_status(); }
  const std::string& name() const override { return name_; }

 private:
  std::deque<Step> steps_;
  std::shared_ptr<std::vector<Bytes>> writes_;
  std::shared_ptr<int> reads_;
  std::string name_ = "scripted";
};

// Holds what a test needs to look at after the bridge has ended: the recorded writes, the read
// count, the clock and the far ends of the channels.
struct ThreadRun {
  std::shared_ptr<std::vector<Bytes>> writes = std::make_shared<std::vector<Bytes>>();
  std::shared_ptr<int> reads = std::make_shared<int>(0);
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<MemoryConsole> console = std::make_shared<MemoryConsole>();
  StopFlag stop = make_stop_flag();
  // The test's ends of the two channels. Only the run() that takes nothing but steps fills them; a
  // test that makes its own channels keeps the ends itself.
  Receiver<RadioCommand> commands;
  Sender<RadioEvent> events;

  // Runs the bridge on this thread until the script ends it.
  void run(std::deque<ScriptedPort::Step> steps, Receiver<RadioEvent> event_rx,
           Sender<RadioCommand> command_tx) {
    CatProxyParams p;
    p.port = std::make_unique<ScriptedPort>(std::move(steps), writes, reads);
    p.commands = std::move(command_tx);
    p.events = std::move(event_rx);
    p.stop = stop;
    p.clock = clock;
    p.console = console;
    // The bridge runs on the test's own thread here, and that thread's priority should stay as it
    // is.
    p.raise_priority = false;
    // Returns only when the bridge has ended, so the checks after run() need no waiting and no
    // locks.
    cat_proxy_thread(std::move(p));
  }
  // Makes both channels and keeps the test's ends alive in this object, so the bridge has a live
  // session at the other end.
  void run(std::deque<ScriptedPort::Step> steps) {
    auto [ctx, crx] = make_channel<RadioCommand>();
    auto [etx, erx] = make_channel<RadioEvent>();
    commands = std::move(crx);
    events = std::move(etx);
    run(std::move(steps), std::move(erx), std::move(ctx));
  }
};

TEST(CatProxyThread, AppliesWaitingEventsBeforeEachReadAndEndsOnAPortError) {
  ThreadRun t;
  // A pointer to the member, because run() assigns t.events only after the steps below have been
  // built. The steps use it later, when the sender is in place.
  Sender<RadioEvent>* events = &t.events;
  const Instant start = t.clock->now();
  // The event sent during the second read shows in the answer to the third: 7'100'000 instead of
  // the starting 14'074'000. The mode sent during the fourth read, along with the key, shows in
  // the fifth as code 00 with filter 02.
  t.run({
      {nullptr, request({0x03})},
      {[&] { events->send(ev::Frequency{7'100'000}); }, {}},  // a time-out
      {nullptr, request({0x03})},
      {[&] {
         events->send(ev::Mode{RadioMode::Lsb, 2, false});
       },
       request({0x1C, 0x00, 0x01})},
      {nullptr, request({0x04})},
      {nullptr, {}, /*fail=*/true},
  });
  EXPECT_EQ(*t.reads, 6);
  EXPECT_EQ(*t.writes, (std::vector<Bytes>{
                           answer({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}),
                           answer({0x03, 0x00, 0x00, 0x10, 0x07, 0x00}),
                           kOk,
                           answer({0x04, 0x00, 0x02}),
                       }));
  // The thread has ended: its command sender is gone once the queue is drained.
  // The port failed while the program's key was on: its release went first.
  auto c = t.commands.try_recv();
  ASSERT_TRUE(c.has_value());
  EXPECT_TRUE(*c.value == RadioCommand{cmd::SetPtt{true}});
  auto released = t.commands.try_recv();
  ASSERT_TRUE(released.has_value());
  EXPECT_TRUE(*released.value == RadioCommand{cmd::SetPtt{false}});
  EXPECT_TRUE(t.commands.try_recv().disconnected());
  // The bridge's event receiver went with it, so a session still sending can tell that nobody
  // listens any more.
  EXPECT_TRUE(t.events.is_closed());
  // One 10 ms pause per pass that did not end it.
  EXPECT_EQ(t.clock->now() - start, milliseconds(50));
}

TEST(CatProxyThread, StopFlagEndsItAfterThePassInProgress) {
  ThreadRun t;
  // A copy of the shared flag, so that the step sets the very flag the bridge watches.
  StopFlag stop = t.stop;
  t.run({
      {nullptr, {}},
      {[&] { stop->store(true); }, request({0x04})},
      {nullptr, request({0x03})},
  });
  // The third step is never read: the flag set during the second read is seen before another one
  // starts.
  EXPECT_EQ(*t.reads, 2);
  // The request read in the last pass is still answered.
  EXPECT_EQ(*t.writes, std::vector<Bytes>{answer({0x04, 0x01, 0x01})});
}

// The flag is checked ahead of the first read, so a bridge stopped before it starts leaves the
// port alone.
TEST(CatProxyThread, AlreadyStoppedReadsNothing) {
  ThreadRun t;
  t.stop->store(true);
  t.run({{nullptr, request({0x03})}});
  EXPECT_EQ(*t.reads, 0);
  EXPECT_TRUE(t.writes->empty());
}

// Unlike CatBridge on its own, where the cache waits for a report, the thread lets a set it has
// forwarded show in the next read. Many CAT programs read the frequency back straight after
// setting it.
TEST(CatProxyThread, AForwardedFrequencyIsReadBackAtOnce) {
  ThreadRun t;
  auto [ctx, crx] = make_channel<RadioCommand>();
  auto [etx, erx] = make_channel<RadioEvent>();
  // No radio report comes in between: the answer is the frequency just set.
  t.run(
      {
          {nullptr, request({0x05, 0x00, 0x00, 0x10, 0x14, 0x00})},
          {nullptr, request({0x03})},
          {nullptr, {}, true},
      },
      std::move(erx), std::move(ctx));
  EXPECT_EQ(*t.writes, (std::vector<Bytes>{kOk, answer({0x03, 0x00, 0x00, 0x10, 0x14, 0x00})}));
  auto forwarded = crx.try_recv();
  ASSERT_TRUE(forwarded.has_value());
  EXPECT_TRUE(*forwarded.value == RadioCommand{cmd::SetFrequency{14'100'000}});
}

// Neither a closed event channel nor a closed command channel may end the bridge, since the CAT
// program still expects answers on its line.
TEST(CatProxyThread, GoesOnAnsweringWhenTheSessionHasGone) {
  ThreadRun t;
  auto [ctx, crx] = make_channel<RadioCommand>();
  auto [etx, erx] = make_channel<RadioEvent>();
  // Sent before the sender goes away: an event already in the queue must still reach the cache.
  etx.send(ev::Frequency{3'573'000});
  etx.reset();  // the session ended: no sender left
  crx.close();  // and its command receiver is gone too
  t.run(
      {
          {nullptr, request({0x05, 0x00, 0x00, 0x10, 0x14, 0x00})},
          {nullptr, request({0x03})},
          {nullptr, {}, true},
      },
      std::move(erx), std::move(ctx));
  // The set is still answered with FB, but the read gives 3'573'000 (00 30 57 03 00). A set that
  // found no receiver does not change the cached frequency.
  EXPECT_EQ(*t.writes, (std::vector<Bytes>{kOk, answer({0x03, 0x00, 0x30, 0x57, 0x03, 0x00})}));
}

// A CAT program on the scripted port, one read per 10 ms pass of the bridge: it
// polls every `poll_every` until `polls_until`, keys at `key_at`, and the line
// then does what the case says. Times are from the bridge's start.
struct ProgramScript {
  Duration poll_every = seconds(1);
  // Exclusive: with a poll every second until 3 s, the polls fall at 0, 1 and 2 s.
  Duration polls_until = seconds(3);
  // Compared for equality with the pass times, so this and the other single times must be
  // multiples of 10 ms before end_at. Any other value would be left out without notice.
  std::optional<Duration> key_at = milliseconds(2500);
  std::optional<Duration> own_release_at;
  // The session's reports of the radio's transmit state, sent on the way.
  std::vector<std::pair<Duration, bool>> transmit_reports;
  Duration end_at = seconds(20);
  // A first stretch of polls at another rhythm, then a pause until quiet_until.
  Duration early_poll_every = seconds(1);
  Duration early_polls_until = Duration::zero();
  // Also the origin of the later rhythm: its polls are counted from here, not from the start of
  // the run.
  Duration quiet_until = Duration::zero();
  bool line_fails_at_end = false;  // else the bridge is stopped there
};

struct GoneRun {
  std::vector<RadioCommand> forwarded;
  std::vector<std::string> lines;
  Duration ended_after{};
};

// Turns the times of a ProgramScript into one port step per pass, runs the bridge over them, and
// returns what it forwarded and printed.
GoneRun run_program_script(const ProgramScript& ps) {
  ThreadRun t;
  auto [ctx, crx] = make_channel<RadioCommand>();
  auto [etx, erx] = make_channel<RadioEvent>();
  auto console = std::make_shared<MemoryConsole>();
  std::deque<ScriptedPort::Step> steps;
  StopFlag stop = t.stop;
  Sender<RadioEvent>* events = &etx;
  // The bridge makes one read and then pauses 10 ms on the fake clock, so step i is read at i
  // times 10 ms. A key at 2500 ms is step 250, and a 20 s script has 2000 steps before the last
  // one.
  const Duration pass = milliseconds(10);
  for (Duration at{}; at < ps.end_at; at += pass) {
    ScriptedPort::Step step;
    const bool early = at < ps.early_polls_until && (at % ps.early_poll_every) == Duration::zero();
    const bool later = at >= ps.quiet_until && at < ps.polls_until &&
                       ((at - ps.quiet_until) % ps.poll_every) == Duration::zero();
    const bool poll = early || later;
    if (poll) step.bytes = request({0x03});
    // A step carries one request at most. A key replaces a poll due at the same time, and a
    // release replaces either.
    if (ps.key_at && at == *ps.key_at) step.bytes = request({0x1C, 0x00, 0x01});
    if (ps.own_release_at && at == *ps.own_release_at) step.bytes = request({0x1C, 0x00, 0x00});
    std::vector<bool> reports;
    for (const auto& [when, on] : ps.transmit_reports) {
      if (when == at) reports.push_back(on);
    }
    if (!reports.empty()) {
      // Captured by value, since the step runs long after this turn of the loop is over. The
      // report is sent during the read at its time and applied on the pass after it.
      step.before = [events, reports] {
        for (bool on : reports) events->send(ev::Transmit{on});
      };
    }
    steps.push_back(std::move(step));
  }
  // One more step, read at end_at, ends the run: a port error or the stop flag. The two differ for
  // a program that still holds its key.
  if (ps.line_fails_at_end) {
    steps.push_back({nullptr, {}, true});
  } else {
    steps.push_back({[stop] { stop->store(true); }, {}});
  }
  CatProxyParams p;
  p.port = std::make_unique<ScriptedPort>(std::move(steps), t.writes, t.reads);
  p.commands = std::move(ctx);
  p.events = std::move(erx);
  p.stop = t.stop;
  p.clock = t.clock;
  p.console = console;
  p.raise_priority = false;
  const Instant start = t.clock->now();
  cat_proxy_thread(std::move(p));
  GoneRun run;
  run.ended_after = t.clock->now() - start;
  // The bridge and its command sender are gone by now, so try_recv gives the queued commands and
  // then none, which ends the loop.
  for (;;) {
    auto c = crx.try_recv();
    if (!c.has_value()) break;
    run.forwarded.push_back(*c.value);
  }
  run.lines = console->lines(Stream::Out);
  return run;
}

// A CAT program that crashes while keyed would leave the radio transmitting. The bridge learns the
// rhythm of the program's polls and sends the release itself after four silent intervals, but
// never before two seconds. The rows also cover the cases where it must not do so.
TEST(CatProxyThread, AProgramThatKeyedIsReleasedOnceItIsPlainlyGone) {
  const RadioCommand on = cmd::SetPtt{true};
  const RadioCommand off = cmd::SetPtt{false};
  struct Case {
    Case(const char* n, std::vector<RadioCommand> f, const char* l = nullptr)
        : name(n), forwarded(std::move(f)), line(l) {}
    const char* name;
    ProgramScript script;
    std::vector<RadioCommand> forwarded;
    // Null means that nothing at all may be printed, not merely that the text goes unchecked.
    const char* line;  // a part of the console line, when one is due
  };
  std::vector<Case> cases;
  {
    // The polls at 0, 1 and 2 s are one second apart, and four such intervals make the 4.0 s named
    // in the console line.
    Case c{"polled every second, keyed, then silent: released after four of its intervals",
           {on, off},
           "se tait depuis 4.0 s"};
    c.script.polls_until = seconds(3);
    c.script.key_at = milliseconds(2500);
    c.script.transmit_reports = {{milliseconds(2520), true}};
    cases.push_back(c);
  }
  {
    // Four intervals of 300 ms would be 1.2 s, which is under the floor, so 2.0 s applies.
    Case c{"a quick poller is given the two-second floor", {on, off}, "se tait depuis 2.0 s"};
    c.script.poll_every = milliseconds(300);
    c.script.polls_until = seconds(3);
    c.script.key_at = milliseconds(2950);
    cases.push_back(c);
  }
  {
    Case c{"a program started again after a long pause is timed by its new rhythm",
           {on, off},
           "se tait depuis 2.0 s"};
    // Polls every 2 s until 8 s, pauses (its own silence well past the limit),
    // then polls every 300 ms from 30 s and keys: released on the floor, not
    // after four times the pause.
    c.script.poll_every = milliseconds(300);
    // The later polls fall at 30, 30.3, 30.6 and 30.9 s, and the key at 31.2 s keeps to the same
    // rhythm.
    c.script.polls_until = seconds(31);
    c.script.key_at = milliseconds(31'200);
    // These polls fall at 0, 2, 4 and 6 s. Judged by them the limit would be 8 s, and the console
    // line would not say 2.0 s. Judged by the 24 s pause it would be 96 s, far past the end of the
    // script, and no release would be seen.
    c.script.early_poll_every = seconds(2);
    c.script.early_polls_until = seconds(8);
    c.script.quiet_until = seconds(30);
    c.script.end_at = seconds(40);
    cases.push_back(c);
  }
  {
    // The run ends by the stop flag at 20 s with the key still on, and no release is expected
    // then, unlike when the line fails.
    Case c{"keeps polling while keyed: kept keyed", {on}};
    c.script.polls_until = seconds(20);
    c.script.key_at = milliseconds(2500);
    c.script.transmit_reports = {{milliseconds(2520), true}};
    cases.push_back(c);
  }
  {
    // Without polls there is no interval to multiply. The single key at 100 ms is followed by
    // almost 20 s of silence, and still no release may be sent.
    Case c{"keyed without ever polling: nothing to judge it by", {on}};
    c.script.polls_until = Duration::zero();
    c.script.key_at = milliseconds(100);
    cases.push_back(c);
  }
  {
    // Once the program's own release has gone through, the 17 s of silence that follow must not
    // add a second one or print a line.
    Case c{"released by the program itself, then silent", {on, off}};
    c.script.own_release_at = seconds(3);
    cases.push_back(c);
  }
  {
    Case c{"the radio released by another master after the key, then silent", {on}};
    // The receive report comes 1.5 s after the key, before the four-second limit. The key is over
    // by then, so the bridge has nothing left to release.
    c.script.transmit_reports = {{milliseconds(2520), true}, {seconds(4), false}};
    cases.push_back(c);
  }
  {
    Case c{"a receive state that crossed the key is not a release", {on, off}, "se tait depuis"};
    // The false at 2510 ms comes 10 ms after the key and ahead of the radio's first true, so it
    // tells of the time before the key. Taken for a release, it would make the bridge forget the
    // key and never send the final off.
    c.script.transmit_reports = {{milliseconds(2510), false}, {milliseconds(2530), true}};
    cases.push_back(c);
  }
  {
    Case c{"its line fails while keyed: released before the bridge ends",
           {on, off},
           "fermé pendant l'émission"};
    // Polling is set to go on past the end of the script, so silence cannot be the cause of the
    // release: only the line failing at 3 s, half a second after the key, can be.
    c.script.polls_until = seconds(20);
    c.script.end_at = seconds(3);
    c.script.line_fails_at_end = true;
    cases.push_back(c);
  }
  {
    Case c{"its line fails while it holds no key: nothing sent", {}};
    c.script.key_at.reset();
    c.script.end_at = seconds(3);
    c.script.line_fails_at_end = true;
    cases.push_back(c);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GoneRun run = run_program_script(c.script);
    ASSERT_EQ(run.forwarded.size(), c.forwarded.size());
    for (std::size_t i = 0; i < c.forwarded.size(); ++i) {
      EXPECT_TRUE(run.forwarded[i] == c.forwarded[i]) << describe(run.forwarded[i]);
    }
    if (c.line) {
      ASSERT_EQ(run.lines.size(), 1u);
      EXPECT_NE(run.lines[0].find(c.line), std::string::npos) << run.lines[0];
      // With several bridges running, the line must say which port it is about; "scripted" is the
      // name the test port gives.
      EXPECT_NE(run.lines[0].find("scripted"), std::string::npos) << run.lines[0];
    } else {
      // The message is built only when the check fails, so lines[0] is read only when there is a
      // line.
      EXPECT_TRUE(run.lines.empty()) << run.lines[0];
    }
  }
}

}  // namespace
}  // namespace corvane
