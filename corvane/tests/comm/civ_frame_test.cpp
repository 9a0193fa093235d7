/*
 * Checks the outgoing half of the CI-V link byte for byte: the frame builder, the digit encoders
 * for frequencies and levels, the translation of commands into writes, the wake-up burst and the
 * poll requests. Expected frames are often given as bare bodies that a local helper wraps in
 * preamble, addresses and end byte, so a table row shows just the bytes that differ. The encoders
 * are free functions; the state carried from one call to the next is a filter number that the
 * caller owns and passes by reference, which lets a mode change affect a later data-mode command.
 */
#include "comm/civ_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/radio_printers.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// FE FE <addr> E0 <body> FD.
Bytes to_radio(std::uint8_t addr, const Bytes& body) {
  // Five bytes surround the body: two preamble bytes, two addresses and the end byte. A one-byte
  // body thus gives a six-byte frame. Written by hand rather than with build_civ_frame, so the
  // encoder is not compared with itself.
  Bytes f(body.size() + 5);
  f[0] = 0xFE;
  f[1] = 0xFE;
  f[2] = addr;
  f[3] = 0xE0;
  std::copy(body.begin(), body.end(), f.begin() + 4);
  f.back() = 0xFD;
  return f;
}

TEST(CivFrameTest, BuildFrame) {
  EXPECT_EQ(build_civ_frame(0x94, 0x18, 0x01, {}),
            Bytes({0xFE, 0xFE, 0x94, 0xE0, 0x18, 0x01, 0xFD}));
  // The sub-command is optional: with nullopt no byte stands in for it, so this frame has six
  // bytes where the one above has seven.
  EXPECT_EQ(build_civ_frame(0xA4, 0x03, std::nullopt, {}),
            Bytes({0xFE, 0xFE, 0xA4, 0xE0, 0x03, 0xFD}));
  EXPECT_EQ(build_civ_frame(0x88, 0x14, 0x01, {0x02, 0x55}),
            Bytes({0xFE, 0xFE, 0x88, 0xE0, 0x14, 0x01, 0x02, 0x55, 0xFD}));
}

TEST(CivFrameTest, AddressByModel) {
  // Indexed by model number. The loop below is bounded by kModelCount, so this list has to grow
  // together with it.
  const std::uint8_t expected[] = {0x94, 0xA4, 0xA2, 0x88, 0x98};
  for (std::uint8_t m = 0; m < kModelCount; ++m) {
    EXPECT_EQ(civ_address_for_model(m), expected[m]) << kModelNames[m];
  }
  // 5 is the first index past the list and 255 the largest the type holds; both fall back to the
  // address of model 0.
  EXPECT_EQ(civ_address_for_model(5), 0x94);
  EXPECT_EQ(civ_address_for_model(255), 0x94);
}

TEST(CivFrameTest, FrequencyForm) {
  struct Case {
    std::uint64_t hz;
    std::array<std::uint8_t, 5> bcd;
    // Kept apart from hz because encoding loses digits above the tenth, so the way back does not
    // always return the input.
    std::uint64_t reads_back;
  };
  // Two decimal digits per byte, lowest pair first: 14'074'000 splits from the right into 00, 40,
  // 07, 14, 00.
  const Case cases[] = {
      {14'074'000, {0x00, 0x40, 0x07, 0x14, 0x00}, 14'074'000},
      {7'074'000, {0x00, 0x40, 0x07, 0x07, 0x00}, 7'074'000},
      {0, {0x00, 0x00, 0x00, 0x00, 0x00}, 0},
      {30'000, {0x00, 0x00, 0x03, 0x00, 0x00}, 30'000},
      {1'296'123'456, {0x56, 0x34, 0x12, 0x96, 0x12}, 1'296'123'456},
      {9'999'999'999, {0x99, 0x99, 0x99, 0x99, 0x99}, 9'999'999'999},
      // Digits above the tenth do not fit and are dropped.
      {12'345'678'901, {0x01, 0x89, 0x67, 0x45, 0x23}, 2'345'678'901},
      {10'000'000'000, {0x00, 0x00, 0x00, 0x00, 0x00}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(frequency_to_bcd(c.hz), c.bcd);
    // Decodes the expected bytes, not the encoder's output, so matching mistakes in the two
    // directions cannot cancel out.
    EXPECT_EQ(bcd_to_frequency(c.bcd.data()), c.reads_back);
  }
}

TEST(CivFrameTest, LevelForm) {
  struct Case {
    std::uint8_t level;
    std::array<std::uint8_t, 2> bcd;
  };
  // Levels run the other way round from frequencies, highest pair first: 128 becomes 01 28 and 255
  // becomes 02 55.
  const Case cases[] = {{0, {0x00, 0x00}},   {9, {0x00, 0x09}},   {10, {0x00, 0x10}},
                        {99, {0x00, 0x99}},  {100, {0x01, 0x00}}, {128, {0x01, 0x28}},
                        {200, {0x02, 0x00}}, {255, {0x02, 0x55}}};
  for (const auto& c : cases) EXPECT_EQ(level_to_bcd(c.level), c.bcd) << int(c.level);
}

TEST(CivFrameTest, HalfSpans) {
  struct Case {
    std::uint32_t total;
    std::uint32_t half;
  };
  // The first seven totals are halved; other values fall back to 5'000, as 12'345 and 0 show. For
  // 10'000 the half and the fallback are the same number.
  const Case cases[] = {{5'000, 2'500},       {20'000, 10'000},   {50'000, 25'000},
                        {100'000, 50'000},    {200'000, 100'000}, {500'000, 250'000},
                        {1'000'000, 500'000}, {10'000, 5'000},    {12'345, 5'000},
                        {0, 5'000},           {2'000'000, 5'000}};
  for (const auto& c : cases) EXPECT_EQ(half_span_for_total(c.total), c.half) << c.total;
}

// One row: a command, the writes it has to become in sending order, and whether is_coalescing
// accepts it.
struct EncodeCase {
  RadioCommand command;
  std::vector<CivWrite> writes;  // bodies between E0 and FD
  bool coalescing;
};

// Covers the common case of a single write to address 0x94. Pause and drain stay at their
// defaults, so these rows also check that the encoder asks for no more than that.
std::vector<CivWrite> one(const Bytes& body) { return {CivWrite{to_radio(0x94, body)}}; }

TEST(CivFrameTest, EveryCommandEncodes) {
  // Frequency and the 0 to 255 levels coalesce; switches, modes and scope commands do not. VFO 2
  // encodes like VFO 1. Switching the scope or setting its span takes two writes with a pause
  // between them, and a span of 50'000 travels as its half, 25'000, in digits 00 50 02 00 00.
  // Power on and EndSession give no writes here, while power off asks for a drain.
  const std::vector<EncodeCase> cases = {
      {cmd::SetFrequency{7'074'000}, one({0x05, 0x00, 0x40, 0x07, 0x07, 0x00}), true},
      {cmd::SetMode{RadioMode::Fm, 3}, one({0x06, 0x05, 0x03}), false},
      {cmd::SetDataMode{false}, one({0x1A, 0x06, 0x00, 0x00}), false},
      {cmd::SetPtt{true}, one({0x1C, 0x00, 0x01}), false},
      {cmd::SetPtt{false}, one({0x1C, 0x00, 0x00}), false},
      {cmd::SelectVfo{0}, one({0x07, 0x00}), false},
      {cmd::SelectVfo{1}, one({0x07, 0x01}), false},
      {cmd::SelectVfo{2}, one({0x07, 0x01}), false},
      {cmd::ExchangeVfo{}, one({0x07, 0xB0}), false},
      {cmd::EqualizeVfo{}, one({0x07, 0xA0}), false},
      {cmd::SetSplit{true}, one({0x0F, 0x01}), false},
      {cmd::SetSplit{false}, one({0x0F, 0x00}), false},
      {cmd::SetAfGain{0}, one({0x14, 0x01, 0x00, 0x00}), true},
      {cmd::SetAfGain{255}, one({0x14, 0x01, 0x02, 0x55}), true},
      {cmd::SetRfGain{128}, one({0x14, 0x02, 0x01, 0x28}), true},
      {cmd::SetSquelch{7}, one({0x14, 0x03, 0x00, 0x07}), true},
      {cmd::SetMicGain{50}, one({0x14, 0x0B, 0x00, 0x50}), true},
      {cmd::SetRfPower{100}, one({0x14, 0x0A, 0x01, 0x00}), true},
      {cmd::SetCompLevel{11}, one({0x14, 0x0E, 0x00, 0x11}), true},
      {cmd::SetMonitorLevel{201}, one({0x14, 0x15, 0x02, 0x01}), true},
      {cmd::SetPreamp{2}, one({0x16, 0x02, 0x02}), false},
      {cmd::SetAttenuator{true}, one({0x11, 0x20}), false},
      {cmd::SetAttenuator{false}, one({0x11, 0x00}), false},
      {cmd::SetAgc{3}, one({0x16, 0x12, 0x03}), false},
      {cmd::SetTuner{true}, one({0x1C, 0x01, 0x01}), false},
      {cmd::SetTuner{false}, one({0x1C, 0x01, 0x00}), false},
      {cmd::SetNoiseBlanker{true}, one({0x16, 0x22, 0x01}), false},
      {cmd::SetNoiseReduction{false}, one({0x16, 0x40, 0x00}), false},
      {cmd::SetNoiseBlankerLevel{90}, one({0x14, 0x12, 0x00, 0x90}), true},
      {cmd::SetNoiseReductionLevel{5}, one({0x14, 0x06, 0x00, 0x05}), true},
      {cmd::SetScopeEnabled{true},
       {CivWrite{to_radio(0x94, {0x27, 0x10, 0x01}), 20},
        CivWrite{to_radio(0x94, {0x27, 0x11, 0x01})}},
       false},
      {cmd::SetScopeEnabled{false},
       {CivWrite{to_radio(0x94, {0x27, 0x10, 0x00}), 20},
        CivWrite{to_radio(0x94, {0x27, 0x11, 0x00})}},
       false},
      {cmd::SetScopeSpan{50'000},
       {CivWrite{to_radio(0x94, {0x27, 0x14, 0x00, 0x00}), 25},
        CivWrite{to_radio(0x94, {0x27, 0x15, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00})}},
       false},
      {cmd::SetPowerSwitch{true}, {}, false},
      {cmd::SetPowerSwitch{false}, {CivWrite{to_radio(0x94, {0x18, 0x00}), 0, true}}, false},
      {cmd::SetUsbRxLevel{255}, one({0x1A, 0x05, 0x00, 0x60, 0x02, 0x55}), true},
      {cmd::SetUsbTxLevel{100}, one({0x1A, 0x05, 0x00, 0x65, 0x01, 0x00}), true},
      {cmd::EndSession{}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.command));
    // Fresh for each row, so a SetMode row cannot change the filter seen by the rows after it.
    std::uint8_t filter = 1;
    const auto writes = encode_command(c.command, 0x94, filter);
    // Has to stop the test on a mismatch, because the loop indexes the expected writes with the
    // positions of the actual ones.
    ASSERT_EQ(writes.size(), c.writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].bytes, c.writes[i].bytes) << "write " << i;
      EXPECT_EQ(writes[i].pause_after_ms, c.writes[i].pause_after_ms) << "write " << i;
      EXPECT_EQ(writes[i].drain_after, c.writes[i].drain_after) << "write " << i;
    }
    EXPECT_EQ(is_coalescing(c.command), c.coalescing);
  }
}

TEST(CivFrameTest, FrequencyToTheRadioOfEachModel) {
  std::uint8_t filter = 1;
  // The address argument lands in the third byte; the body is the same as for any other address.
  const auto w = encode_command(cmd::SetFrequency{14'074'000}, 0xA2, filter);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].bytes, Bytes({0xFE, 0xFE, 0xA2, 0xE0, 0x05, 0x00, 0x40, 0x07, 0x14, 0x00, 0xFD}));
}

TEST(CivFrameTest, DataModeUsesTheRememberedFilter) {
  // Each step: command, then the expected bytes of a data-mode-on sent right after.
  struct Step {
    RadioCommand command;
    // Filter expected once the command is encoded, which is also the last byte of the data-mode-on
    // frame that follows.
    std::uint8_t filter_after;
  };
  std::uint8_t filter = 1;
  // Captures filter by reference, so each call sees the value left by the latest command.
  // Switching data mode on yields a frame at index 0.
  auto data_on = [&] { return encode_command(cmd::SetDataMode{true}, 0x94, filter)[0].bytes; };
  EXPECT_EQ(data_on(), to_radio(0x94, {0x1A, 0x06, 0x01, 0x01}));  // 1 before any mode

  // The steps share one filter, so order matters. Only the SetMode rows move it: after Usb with 2,
  // the frequency and data-off steps must both leave 2 in place.
  const Step steps[] = {{cmd::SetMode{RadioMode::Usb, 2}, 2},
                        {cmd::SetFrequency{7'000'000}, 2},
                        {cmd::SetDataMode{false}, 2},
                        {cmd::SetMode{RadioMode::Lsb, 3}, 3},
                        {cmd::SetMode{RadioMode::Am, 1}, 1}};
  for (const auto& s : steps) {
    // The returned writes are dropped; the update of filter is what this call is for.
    encode_command(s.command, 0x94, filter);
    EXPECT_EQ(filter, s.filter_after) << describe(s.command);
    EXPECT_EQ(data_on(), to_radio(0x94, {0x1A, 0x06, 0x01, s.filter_after}));
  }
}

TEST(CivFrameTest, ScopeSpansSendHalfTheTotal) {
  struct Case {
    std::uint32_t total;
    std::array<std::uint8_t, 5> half;
  };
  // The digits are those of the half: 5'000 gives 2'500, hence 00 25 00 00 00. The unlisted 12'345
  // uses the 5'000 fallback, hence 00 50 00 00 00.
  const Case cases[] = {
      {5'000, {0x00, 0x25, 0x00, 0x00, 0x00}},     {20'000, {0x00, 0x00, 0x01, 0x00, 0x00}},
      {50'000, {0x00, 0x50, 0x02, 0x00, 0x00}},    {100'000, {0x00, 0x00, 0x05, 0x00, 0x00}},
      {200'000, {0x00, 0x00, 0x10, 0x00, 0x00}},   {500'000, {0x00, 0x00, 0x25, 0x00, 0x00}},
      {1'000'000, {0x00, 0x00, 0x50, 0x00, 0x00}}, {10'000, {0x00, 0x50, 0x00, 0x00, 0x00}},
      {12'345, {0x00, 0x50, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    std::uint8_t filter = 1;
    const auto w = encode_command(cmd::SetScopeSpan{c.total}, 0x94, filter);
    ASSERT_EQ(w.size(), 2u);
    const Bytes body = {0x27, 0x15, 0x00, c.half[0], c.half[1], c.half[2], c.half[3], c.half[4]};
    // The span is in the second write; the first is the 27 14 frame checked in
    // EveryCommandEncodes.
    EXPECT_EQ(w[1].bytes, to_radio(0x94, body)) << c.total;
  }
}

TEST(CivFrameTest, WakeUpSequence) {
  const auto bytes = wake_up_sequence(0x98);
  // 150 bytes of FE and the seven-byte power-on frame. As that frame opens with its own FE FE, 152
  // of them arrive in a row.
  ASSERT_EQ(bytes.size(), 157u);
  for (std::size_t i = 0; i < 150; ++i) ASSERT_EQ(bytes[i], 0xFE) << i;
  EXPECT_EQ(Bytes(bytes.begin() + 150, bytes.end()),
            Bytes({0xFE, 0xFE, 0x98, 0xE0, 0x18, 0x01, 0xFD}));
}

TEST(CivFrameTest, PollFrames) {
  // Sub-command and data may both be left out: the three calls give bodies of one, two and four
  // bytes.
  EXPECT_EQ(poll_frame(0x94, 0x03), to_radio(0x94, {0x03}));
  EXPECT_EQ(poll_frame(0x94, 0x15, 0x02), to_radio(0x94, {0x15, 0x02}));
  EXPECT_EQ(poll_frame(0x94, 0x1A, 0x05, {0x00, 0x60}), to_radio(0x94, {0x1A, 0x05, 0x00, 0x60}));
}

}  // namespace
}  // namespace corvane
