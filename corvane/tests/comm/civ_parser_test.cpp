/*
 * Drives the receive path the way a serial reader would: bytes are appended to a buffer,
 * extract_and_decode cuts complete frames out of it, and each accepted frame updates the parser
 * state and may add an event. The fixture keeps buffer, state, clock and console between feeds, so
 * a test can split a frame over two reads or build a scope sweep from many. The first tests cover
 * single replies and the state they touch, the middle ones the assembly of sweeps, and the last
 * ones framing under noise, lost bytes and a bounded buffer.
 */
#include "comm/civ_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comm/radio_printers.h"
#include "fixtures/civ_bytes.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<RadioEvent>;

// Compared as a whole line in one test and searched for in another, so any change of the console
// text has to be made here too.
constexpr std::string_view kActiveLine =
    "🟢 Radio détectée ACTIVE. Sortie de veille asynchrone.";

// Destination comes first, then source. Swapping the two turns a reply into the echo of our own
// request.
Bytes frame(std::uint8_t to, std::uint8_t from, const Bytes& body) {
  return testing::civ_frame_bytes(to, from, body);
}
// A reply of the IC-7300 to us.
Bytes reply(const Bytes& body) { return frame(0xE0, 0x94, body); }

// Joins pieces into one read, for tests where several frames or stray bytes arrive together.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One simulated session. Members survive from feed to feed within a test, and googletest builds a
// new fixture for each test.
class ParserTest : public ::testing::Test {
 protected:
  // Feeds bytes as one read and returns the events of that pass.
  Events feed(const Bytes& bytes, std::uint8_t address = 0x94, std::uint8_t model = 0) {
    // Appended, not assigned: what the previous pass left over is the beginning of this one.
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    Events events;
    extract_and_decode(buffer, address, model, state, now, events, console);
    return events;
  }

  // Unconsumed bytes. The parser shortens it in place, so its content after a feed is part of what
  // the tests check.
  Bytes buffer;
  ParserState state;
  // Set well away from Instant{}, the value of an untouched last_frame_at, so a recorded time can
  // be told from none.
  Instant now = Instant{} + std::chrono::hours(3);
  MemoryConsole console;
};

// One reply and the events it must give. An empty list means the frame is accepted but reports
// nothing.
struct DecodeCase {
  const char* name;
  Bytes bytes;
  Events events;
  // Data flag put into the state beforehand; a short mode reply has no flag of its own and takes
  // this one.
  bool kept_data_mode = false;
};

TEST_F(ParserTest, DecodesEachReply) {
  // Some digits worth decoding by hand: "freq below" is 29'999, one under the limit, and the 2 m
  // row is 144'000'000. In mode replies the byte after the mode is the filter when it comes last
  // (04 01 02 gives filter 2), but the data flag when another follows (04 01 01 03 gives data on,
  // filter 3). Span replies carry half the total, so 25'000 is reported as 50'000; the row without
  // an event holds 75'000, which is half of no known total.
  const std::vector<DecodeCase> cases = {
      // Frequency: reply 03 and transceive broadcast 00 (to address 00).
      {"freq reply", reply({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}), {ev::Frequency{14'074'000}}},
      {"freq broadcast",
       frame(0x00, 0x94, {0x00, 0x00, 0x40, 0x07, 0x14, 0x00}),
       {ev::Frequency{14'074'000}}},
      {"freq sixth byte ignored",
       reply({0x03, 0x00, 0x40, 0x07, 0x14, 0x00, 0x99}),
       {ev::Frequency{14'074'000}}},
      {"freq lower edge", reply({0x03, 0x00, 0x00, 0x03, 0x00, 0x00}), {ev::Frequency{30'000}}},
      {"freq below", reply({0x03, 0x99, 0x99, 0x02, 0x00, 0x00}), {}},
      {"freq 2 m on an HF model", reply({0x03, 0x00, 0x00, 0x00, 0x44, 0x01}), {}},
      {"freq short", reply({0x03, 0x00, 0x40, 0x07, 0x14}), {}},
      // Mode: 8 bytes take the kept data flag, 9 bytes carry it.
      {"mode 8 bytes", reply({0x04, 0x01, 0x02}), {ev::Mode{RadioMode::Usb, 2, false}}},
      {"mode 8 bytes kept data",
       reply({0x04, 0x01, 0x02}),
       {ev::Mode{RadioMode::Usb, 2, true}},
       true},
      {"mode 9 bytes data on",
       reply({0x04, 0x01, 0x01, 0x03}),
       {ev::Mode{RadioMode::Usb, 3, true}}},
      {"mode 9 bytes data off",
       reply({0x01, 0x05, 0x00, 0x01}),
       {ev::Mode{RadioMode::Fm, 1, false}},
       true},
      {"mode code 04", reply({0x04, 0x04, 0x01}), {}},
      {"mode code 07", reply({0x04, 0x07, 0x01}), {}},
      {"mode short", reply({0x04, 0x01}), {}},
      // VFO, split.
      {"vfo A", reply({0x07, 0x00}), {ev::ActiveVfo{0}}},
      {"vfo B", reply({0x07, 0x01}), {ev::ActiveVfo{1}}},
      {"vfo other", reply({0x07, 0xB0}), {}},
      {"split on", reply({0x0F, 0x01}), {ev::Split{true}}},
      {"split off", reply({0x0F, 0x00}), {ev::Split{false}}},
      // Meters and levels.
      {"S meter", reply({0x15, 0x02, 0x01, 0x20}), {ev::Meter{0x02, 120}}},
      {"SWR one byte", reply({0x15, 0x12, 0x42}), {ev::Meter{0x12, 42}}},
      {"meter short", reply({0x15, 0x02}), {}},
      {"att on", reply({0x11, 0x20}), {ev::Attenuator{true}}},
      {"att off", reply({0x11, 0x00}), {ev::Attenuator{false}}},
      {"af", reply({0x14, 0x01, 0x02, 0x55}), {ev::AfGain{255}}},
      {"rf", reply({0x14, 0x02, 0x01, 0x28}), {ev::RfGain{128}}},
      {"squelch", reply({0x14, 0x03, 0x00, 0x00}), {ev::Squelch{0}}},
      {"nr level", reply({0x14, 0x06, 0x00, 0x05}), {ev::NoiseReductionLevel{5}}},
      {"power", reply({0x14, 0x0A, 0x01, 0x00}), {ev::RfPower{100}}},
      {"mic", reply({0x14, 0x0B, 0x00, 0x50}), {ev::MicGain{50}}},
      {"comp", reply({0x14, 0x0E, 0x00, 0x11}), {ev::CompLevel{11}}},
      {"nb level", reply({0x14, 0x12, 0x00, 0x90}), {ev::NoiseBlankerLevel{90}}},
      {"monitor", reply({0x14, 0x15, 0x02, 0x01}), {ev::MonitorLevel{201}}},
      {"unknown level", reply({0x14, 0x09, 0x00, 0x50}), {}},
      // Functions.
      {"preamp", reply({0x16, 0x02, 0x02}), {ev::Preamp{2}}},
      {"agc", reply({0x16, 0x12, 0x03}), {ev::Agc{3}}},
      {"nb", reply({0x16, 0x22, 0x01}), {ev::NoiseBlanker{true}}},
      {"nr", reply({0x16, 0x40, 0x00}), {ev::NoiseReduction{false}}},
      {"unknown function", reply({0x16, 0x44, 0x01}), {}},
      // USB audio levels.
      {"usb rx", reply({0x1A, 0x05, 0x00, 0x60, 0x02, 0x55}), {ev::UsbRxLevel{255}}},
      {"usb tx", reply({0x1A, 0x05, 0x00, 0x65, 0x01, 0x00}), {ev::UsbTxLevel{100}}},
      {"usb other item", reply({0x1A, 0x05, 0x00, 0x66, 0x01, 0x00}), {}},
      {"1A short", reply({0x1A, 0x05, 0x00, 0x60}), {}},
      // Transmit and tuner.
      {"tx on", reply({0x1C, 0x00, 0x01}), {ev::Transmit{true}}},
      {"tx off", reply({0x1C, 0x00, 0x00}), {ev::Transmit{false}}},
      {"tuner", reply({0x1C, 0x01, 0x01}), {ev::Tuner{true}}},
      {"1C other", reply({0x1C, 0x02, 0x01}), {}},
      // Span replies: 27 15 00 + half span (2nd..4th bytes read).
      {"span 50k",
       reply({0x27, 0x15, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00}),
       {ev::ScopeSpan{50'000}}},
      {"span 1M",
       reply({0x27, 0x15, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00}),
       {ev::ScopeSpan{1'000'000}}},
      {"span 10k",
       reply({0x27, 0x15, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00}),
       {ev::ScopeSpan{10'000}}},
      {"span 7.5k unknown", reply({0x27, 0x15, 0x00, 0x00, 0x50, 0x07, 0x00, 0x00}), {}},
      {"span short", reply({0x27, 0x15, 0x00, 0x00, 0x50, 0x02}), {}},
      {"27 short", reply({0x27, 0x00, 0x00}), {}},
      {"27 other", reply({0x27, 0x10, 0x01, 0x00}), {}},
      // Acknowledgements and unknown commands: no event.
      {"ok", reply({0xFB}), {}},
      {"ng", reply({0xFA}), {}},
      {"unknown", reply({0x19, 0x00, 0x94}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buffer.clear();
    // State is replaced as well as the buffer, so every row has to mark the radio active by
    // itself.
    state = ParserState{};
    state.kept_data_mode = c.kept_data_mode;
    EXPECT_EQ(feed(c.bytes), c.events);
    // Frames that give no event must still be consumed, or they would be parsed again on the next
    // read.
    EXPECT_TRUE(buffer.empty());
    // Every accepted frame marks the radio active, event or not.
    EXPECT_TRUE(state.radio_active);
    EXPECT_EQ(state.last_frame_at, now);
  }
}

TEST_F(ParserTest, LevelsSaturateAt255) {
  struct Case {
    Bytes digits;
    std::uint8_t level;
  };
  // Any number of digit bytes is accepted. 02 56 is the first value above the range, and the row
  // of twelve 99s has 24 digits, more than a 64-bit integer can hold, so clamping after a plain
  // sum would come too late. Digits that are not decimal, as in FF FF, end at 255 too.
  const Case cases[] = {
      {{0x42}, 42},
      {{0x02, 0x55}, 255},
      {{0x02, 0x56}, 255},
      {{0x09, 0x99}, 255},
      {{0x00, 0x00, 0x01}, 1},
      {{0x00, 0x02, 0x55}, 255},
      {{0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, 255},
      {{0xFF, 0xFF}, 255},
  };
  for (const auto& c : cases) {
    Bytes body = {0x14, 0x01};
    body.insert(body.end(), c.digits.begin(), c.digits.end());
    EXPECT_EQ(feed(reply(body)), Events({ev::AfGain{c.level}})) << int(c.level);
    // The same digits go through a meter reply, which must follow the same rule as the level
    // reply.
    Bytes meter = {0x15, 0x02};
    meter.insert(meter.end(), c.digits.begin(), c.digits.end());
    EXPECT_EQ(feed(reply(meter)), Events({ev::Meter{0x02, c.level}}));
  }
}

TEST_F(ParserTest, FrequencyRangeFollowsTheModel) {
  struct Model {
    std::uint8_t index;
    std::uint8_t address;
    std::uint64_t max;
  };
  // Index and address are passed together: the index picks the upper limit, and the address
  // decides whether the frame is accepted at all.
  const Model models[] = {{0, 0x94, 74'800'000},
                          {1, 0xA4, 1'300'000'000},
                          {2, 0xA2, 1'300'000'000},
                          {3, 0x88, 1'300'000'000},
                          {4, 0x98, 74'800'000}};
  // Values on and just beyond each limit, then the largest number that five digit bytes can hold.
  const std::uint64_t probes[] = {29'999,      30'000,        74'800'000,    74'800'001,
                                  144'000'000, 1'300'000'000, 1'300'000'001, 9'999'999'999};
  for (const auto& m : models) {
    for (std::uint64_t hz : probes) {
      Bytes body = {0x03};
      std::uint64_t v = hz;
      for (int k = 0; k < 5; ++k, v /= 100) {
        // Takes the two lowest decimal digits per round, tens in the high half of the byte. 29'999
        // becomes 99 99 02 00 00. Done here by hand so that the check does not lean on
        // frequency_to_bcd.
        body.push_back(static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)));
      }
      // Both limits are inclusive.
      const bool in_range = hz >= 30'000 && hz <= m.max;
      const Events expected = in_range ? Events{ev::Frequency{hz}} : Events{};
      EXPECT_EQ(feed(frame(0xE0, m.address, body), m.address, m.index), expected)
          << "model " << int(m.index) << " " << hz;
    }
  }
}

TEST_F(ParserTest, ForeignFramesAreDroppedWithoutEffect) {
  // The first four are well formed but not from our radio to us: two echoes, a wrong source and a
  // wrong destination. The last two end before any command byte.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"own request echoed", frame(0x94, 0xE0, {0x03})},
      {"echoed frequency set", frame(0x94, 0xE0, {0x05, 0x00, 0x40, 0x07, 0x14, 0x00})},
      {"other radio", frame(0xE0, 0xA4, {0x03, 0x00, 0x40, 0x07, 0x14, 0x00})},
      {"to another controller", frame(0xE1, 0x94, {0x03, 0x00, 0x40, 0x07, 0x14, 0x00})},
      {"too short", Bytes{0xFE, 0xFE, 0xE0, 0x94, 0xFD}},
      {"bare preamble and end", Bytes{0xFE, 0xFE, 0xFD}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    buffer.clear();
    state = ParserState{};
    EXPECT_EQ(feed(bytes), Events{});
    EXPECT_TRUE(buffer.empty());
    // An echo of our own request must not count as a sign of life, or a silent radio would look
    // active whenever something is sent to it.
    EXPECT_FALSE(state.radio_active);
    EXPECT_EQ(state.last_frame_at, Instant{});
  }
  // The console is not cleared between the rows, so this one count covers them all.
  EXPECT_EQ(console.count_containing("Radio détectée"), 0u);
}

TEST_F(ParserTest, FirstAcceptedFrameWakesTheSessionOnce) {
  // Stands for a power-on that is waiting for the radio to answer.
  state.power_on_pending = true;
  // A bare acknowledgement is enough to wake the session, although it produces no event.
  EXPECT_EQ(feed(reply({0xFB})), Events{});
  EXPECT_TRUE(state.radio_active);
  EXPECT_FALSE(state.power_on_pending);
  EXPECT_EQ(console.lines(Stream::Out), std::vector<std::string>{std::string(kActiveLine)});
  EXPECT_TRUE(console.lines(Stream::Err).empty());

  // Already active: no second line.
  now += std::chrono::milliseconds(40);
  feed(reply({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}));
  // The time moves on with each accepted frame, even when nothing is printed.
  EXPECT_EQ(state.last_frame_at, now);
  EXPECT_EQ(console.entries().size(), 1u);

  // Fallen silent (the watchdog cleared it), then heard again: a new line.
  state.radio_active = false;
  feed(reply({0x03, 0x99, 0x99, 0x02, 0x00, 0x00}));  // out of range, still counts
  EXPECT_TRUE(state.radio_active);
  // Counts both lines, since the console still holds the one from the first wake-up.
  EXPECT_EQ(console.count_containing(kActiveLine), 2u);
}

TEST_F(ParserTest, TransmitStateFollowsReports) {
  feed(reply({0x1C, 0x00, 0x01}));
  EXPECT_TRUE(state.transmitting);
  // The value 00 here would end the transmit state if the parser ignored the sub-command.
  feed(reply({0x1C, 0x01, 0x00}));  // tuner: leaves it
  EXPECT_TRUE(state.transmitting);
  feed(reply({0x1C, 0x00, 0x00}));
  EXPECT_FALSE(state.transmitting);
}

// One sweep of the IC-7300: a header division, then ten data divisions of 50
// points (the last 25), 475 in all.
std::vector<Bytes> sweep(std::uint8_t mode, const Bytes& half_span, std::uint8_t fill_base) {
  std::vector<Bytes> divisions;
  // After 27 00 00 come the division number, the number of divisions, the mode and five digit
  // bytes of frequency, here 14'070'000. The caller's half span and the flag follow.
  Bytes header = {0x27, 0x00, 0x00, 0x01, 0x11, mode, 0x00, 0x00, 0x07, 0x14, 0x00};
  header.insert(header.end(), half_span.begin(), half_span.end());
  header.push_back(0x00);  // out-of-range flag
  divisions.push_back(reply(header));
  // Division numbers are decimal digits in hex form, so 0x09 is followed by 0x10 and 0x11, the
  // tenth and eleventh.
  const std::uint8_t numbers[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11};
  for (std::uint8_t n : numbers) {
    Bytes body = {0x27, 0x00, 0x00, n, 0x11};
    const int points = n == 0x11 ? 25 : 50;
    // Each division gets its own value: base 0x10 fills division 0x02 with 0x12 and division 0x11
    // with 0x21. A missing or swapped division therefore shows up in the points. Bases have to
    // stay low enough that no point becomes FD, which would end the frame early.
    for (int i = 0; i < points; ++i) body.push_back(static_cast<std::uint8_t>(fill_base + n));
    divisions.push_back(reply(body));
  }
  return divisions;
}

// The points of a complete sweep, without any header bytes: nine runs of 50 and one of 25, using
// the same fill rule as sweep.
Bytes expected_points(std::uint8_t fill_base) {
  Bytes points;
  const std::uint8_t numbers[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11};
  for (std::uint8_t n : numbers) points.insert(points.end(), n == 0x11 ? 25 : 50, fill_base + n);
  return points;
}

TEST_F(ParserTest, ScopeSweepIsAssembledFromElevenDivisions) {
  const Bytes span_25k = {0x00, 0x50, 0x02, 0x00, 0x00};
  const auto divisions = sweep(0x00, span_25k, 0x10);
  ASSERT_EQ(divisions.size(), 11u);
  // The span is reported as soon as the header arrives, doubled from 25'000, without waiting for
  // the points.
  EXPECT_EQ(feed(divisions[0]), Events({ev::ScopeSpan{50'000}}));
  // Stops one short of the end, because the last division is the one that completes the waveform.
  for (std::size_t i = 1; i + 1 < divisions.size(); ++i) {
    EXPECT_EQ(feed(divisions[i]), Events{}) << "division " << i;
  }
  const Events last = feed(divisions.back());
  ASSERT_EQ(last.size(), 1u);
  const auto& wave = std::get<ev::ScopeWaveform>(last[0]).points;
  EXPECT_EQ(wave.size(), 475u);
  EXPECT_EQ(wave, expected_points(0x10));
  // The points left with the event, so the next sweep starts from nothing.
  EXPECT_TRUE(state.scope_buffer.empty());
}

TEST_F(ParserTest, ScopeHeaderVariants) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    Bytes half_span;
    Events events;
  };
  // Modes 00 and 02 report a span; 01 and 03 report none even with the same bytes as the centre
  // row. The last row holds 30'000, and a total of 60'000 is not a known span.
  const Case cases[] = {
      {"centre", 0x00, {0x00, 0x00, 0x05, 0x00, 0x00}, {ev::ScopeSpan{100'000}}},
      {"scroll centre", 0x02, {0x00, 0x25, 0x00, 0x00, 0x00}, {ev::ScopeSpan{5'000}}},
      {"fixed edges", 0x01, {0x00, 0x00, 0x05, 0x00, 0x00}, {}},
      {"scroll fixed", 0x03, {0x00, 0x00, 0x05, 0x00, 0x00}, {}},
      {"unknown span", 0x00, {0x00, 0x00, 0x03, 0x00, 0x00}, {}},
  };
  for (const auto& c : cases) {
    state.scope_buffer = Bytes(100, 1);  // leftovers of a broken sweep
    // Just the header is fed, so an emptied buffer can only come from the header and not from a
    // finished sweep.
    EXPECT_EQ(feed(sweep(c.mode, c.half_span, 0)[0]), c.events) << c.name;
    EXPECT_TRUE(state.scope_buffer.empty()) << c.name;
  }
  // A header cut short still starts a new sweep but reports no span.
  state.scope_buffer = Bytes(100, 1);
  EXPECT_EQ(feed(reply({0x27, 0x00, 0x00, 0x01, 0x11, 0x00})), Events{});
  EXPECT_TRUE(state.scope_buffer.empty());
}

TEST_F(ParserTest, BrokenSweepIsRestartedByTheNextHeader) {
  const Bytes span = {0x00, 0x50, 0x02, 0x00, 0x00};
  const auto first = sweep(0x00, span, 0x20);
  for (int i = 0; i < 6; ++i) feed(first[i]);  // header and five divisions, then lost
  // Five data divisions of 50 points; the header adds none.
  EXPECT_EQ(state.scope_buffer.size(), 250u);
  Events all;
  for (const auto& d : sweep(0x00, span, 0x40)) {
    for (auto& e : feed(d)) all.push_back(std::move(e));
  }
  // One span and one waveform from the second sweep. The span event of the first sweep was
  // discarded with the result of its feed.
  ASSERT_EQ(all.size(), 2u);
  // Had the 250 old points been kept, values based on 0x20 would appear at the front.
  EXPECT_EQ(std::get<ev::ScopeWaveform>(all[1]).points, expected_points(0x40));
}

TEST_F(ParserTest, DivisionNumbersOutsideTheSweepAddNothing) {
  // Zero, the number just past 0x11, and two far beyond it. 0x01 is left out because it marks a
  // header.
  for (std::uint8_t n : {0x00, 0x12, 0x20, 0xFF}) {
    // Sized first and then filled: growing a 5-byte vector here trips a false array-bounds
    // warning of g++ 12 at -O3.
    Bytes body(55, 7);
    const std::uint8_t head[] = {0x27, 0x00, 0x00, n, 0x11};
    std::copy(std::begin(head), std::end(head), body.begin());
    feed(reply(body));
    EXPECT_TRUE(state.scope_buffer.empty()) << int(n);
  }
}

TEST_F(ParserTest, FramingKeepsAPartialFrameForTheNextRead) {
  const Bytes a = reply({0x03, 0x00, 0x40, 0x07, 0x14, 0x00});
  const Bytes b = reply({0x14, 0x01, 0x01, 0x28});
  const Bytes c = reply({0x1C, 0x00, 0x01});
  // The cut falls right after the addresses, so the first read ends with FE FE E0 94 and no
  // command byte.
  const Bytes head(c.begin(), c.begin() + 4), tail(c.begin() + 4, c.end());
  EXPECT_EQ(feed(concat({a, b, head})), Events({ev::Frequency{14'074'000}, ev::AfGain{128}}));
  // The two complete frames are gone and just the unfinished one waits for its rest.
  EXPECT_EQ(buffer, head);
  EXPECT_EQ(feed(tail), Events({ev::Transmit{true}}));
  EXPECT_TRUE(buffer.empty());
}

TEST_F(ParserTest, ByteByByteGivesTheSameEventsAsOneRead) {
  // Also holds an FD without a start, an echo that must be dropped, and a stray FE that makes
  // three in a row with the next preamble.
  const Bytes stream =
      concat({Bytes{0x00, 0x13, 0xFD},  // line noise before the first frame
              frame(0x94, 0xE0, {0x03}), reply({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}), Bytes{0xFE},
              reply({0x04, 0x03, 0x00, 0x02}), reply({0xFB}), reply({0x15, 0x02, 0x00, 0x99})});
  const Events whole = feed(stream);
  // Neither the echo nor the acknowledgement appears. The mode reply carries its own data flag,
  // 00, followed by filter 2.
  EXPECT_EQ(whole, Events({ev::Frequency{14'074'000}, ev::Mode{RadioMode::Cw, 2, false},
                           ev::Meter{0x02, 99}}));
  EXPECT_TRUE(buffer.empty());
  buffer.clear();
  // The second run has to start from the same state as the first for the comparison to mean
  // anything.
  state = ParserState{};
  Events pieces;
  for (std::uint8_t byte : stream) {
    // The braces make a list of one byte, not a vector of that size. Most of these feeds return
    // nothing, since a frame is complete only at its FD.
    for (auto& e : feed({byte})) pieces.push_back(std::move(e));
  }
  EXPECT_EQ(pieces, whole);
  EXPECT_TRUE(buffer.empty());
}

TEST_F(ParserTest, AFrameCutShortIsNotMergedWithTheNext) {
  // The end of a frequency reply was lost on the line; the bytes up to the next
  // start must not be read as part of the following mode reply, nor the mode
  // reply's bytes as the missing frequency digits.
  const Bytes cut = {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x40};
  // Seven bytes without an end are followed by an eight-byte mode reply. Reading from the first FE
  // FE would give one 15-byte frame with command 03, so the frame has to begin at the start
  // nearest to the FD.
  EXPECT_EQ(feed(concat({cut, reply({0x04, 0x01, 0x02})})),
            Events({ev::Mode{RadioMode::Usb, 2, false}}));
  EXPECT_TRUE(buffer.empty());
  // A run of preamble bytes before a frame (a wake-up burst) is skipped too.
  EXPECT_EQ(feed(concat({Bytes(5, 0xFE), reply({0x0F, 0x01})})), Events({ev::Split{true}}));
}

TEST_F(ParserTest, JunkBeforeAFrameGoesWithIt) {
  // The single FE among the junk is no start; two in a row are needed.
  EXPECT_EQ(feed(concat({Bytes{0x11, 0x22, 0xFE, 0x33}, reply({0x0F, 0x01})})),
            Events({ev::Split{true}}));
  EXPECT_TRUE(buffer.empty());
}

TEST_F(ParserTest, ReceiveBufferStaysBounded) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes left;  // what must remain
  };
  // The two junk sizes lie on either side of the limit.
  Bytes small_junk(1000, 0x55);
  Bytes big_junk(1100, 0x55);
  Bytes big_junk_fe = big_junk;
  // A final FE may be the first half of a preamble whose second half comes with the next read, so
  // it must survive.
  big_junk_fe.back() = 0xFE;
  // 1 100 bytes: junk, one FE FE at 100, no FD after it.
  Bytes open_frame(1100, 0x33);
  open_frame[100] = 0xFE;
  open_frame[101] = 0xFE;
  // The cut goes through the first FE of the pair. That gives up the start but keeps the 999 bytes
  // from index 101 on.
  const Bytes open_frame_left(open_frame.begin() + 101, open_frame.end());
  // 1 100 bytes starting with FE FE and no FD: cutting through the first FE would
  // still leave 1 099 bytes, so the start is given up.
  Bytes open_at_zero(1100, 0x33);
  open_at_zero[0] = 0xFE;
  open_at_zero[1] = 0xFE;
  // Several starts: the oldest are given up until what is left fits.
  Bytes many_starts(1100, 0x33);
  for (std::size_t p : {10u, 50u, 200u, 600u}) many_starts[p] = many_starts[p + 1] = 0xFE;
  // Cutting at 10 and at 50 leaves 1'089 and 1'049 bytes, still too many; cutting at 200 leaves
  // 899. The start at 600 stays usable.
  const Bytes many_starts_left(many_starts.begin() + 201, many_starts.end());
  // A run of FE only.
  const Bytes fe_run(1500, 0xFE);

  const Case cases[] = {
      {"small junk is kept", small_junk, small_junk},
      {"big junk is dropped", big_junk, {}},
      {"big junk keeps a trailing FE", big_junk_fe, {0xFE}},
      {"open frame past the limit", open_frame, open_frame_left},
      {"open frame at zero", open_at_zero, {}},
      {"many open frames", many_starts, many_starts_left},
      {"FE run", fe_run, Bytes(1024, 0xFE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buffer.clear();
    EXPECT_EQ(feed(c.input), Events{});
    EXPECT_LE(buffer.size(), kReceiveBufferLimit);
    EXPECT_EQ(buffer, c.left);
  }
}

TEST_F(ParserTest, AFrameAfterJunkStillDecodes) {
  // Junk keeps arriving, read after read, and never grows the buffer past the
  // limit; a real frame after it is still found.
  for (int i = 0; i < 50; ++i) {
    // Even rounds send FE and odd rounds 0x55, 15'000 bytes in all. Half of the reads therefore
    // look like open frames, the others like plain noise.
    EXPECT_EQ(feed(Bytes(300, static_cast<std::uint8_t>(i % 2 ? 0x55 : 0xFE))), Events{});
    EXPECT_LE(buffer.size(), kReceiveBufferLimit);
  }
  EXPECT_EQ(feed(reply({0x03, 0x00, 0x40, 0x07, 0x14, 0x00})), Events({ev::Frequency{14'074'000}}));
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace corvane
