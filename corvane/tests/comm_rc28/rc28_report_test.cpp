/*
 * Table-driven checks of the pure conversions between knob reports and 32-bit words, plus one
 * check that touches the real HID layer. Input reports are decoded against a remembered button
 * state, which the decoder updates in place, so the outcome depends on both the bytes and what was
 * held before. LED words go the other way, into fixed-size output reports.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "comm_rc28/rc28.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct InputCase {
  const char* name;
  Bytes report;
  // Held state per button going in; an event word for buttons is expected only when the report
  // changes it.
  std::array<bool, 3> before;
  std::vector<Rc28Event> words;
  std::array<bool, 3> after;
};

TEST(Rc28Input, ReportsBecomeEventWords) {
  constexpr std::array<bool, 3> kNone{false, false, false};
  // Button bits are active low: 0xF9 has bits 1 and 2 clear, so buttons 1 and 2 are held and the
  // word is 0x01010002. Steps sit signed in the upper 16 bits, so three down gives 0xFFFD0001. A
  // rejected report must leave the state untouched.
  const std::vector<InputCase> cases = {
      {"three steps up", {0x01, 0x03, 0x00, 0x01, 0x00, 0xFF}, kNone, {0x00030001}, kNone},
      {"three steps down", {0x01, 0x03, 0x00, 0x02, 0x00, 0xFF}, kNone, {0xFFFD0001}, kNone},
      {"full count down", {0x01, 0xFF, 0x00, 0x02, 0x00, 0xFF}, kNone, {0xFF010001}, kNone},
      {"unknown direction", {0x01, 0x05, 0x00, 0x07, 0x00, 0xFF}, kNone, {}, kNone},
      {"no count, direction set", {0x01, 0x00, 0x00, 0x01, 0x00, 0xFF}, kNone, {}, kNone},
      {"button 0 pressed",
       {0x01, 0x00, 0x00, 0x01, 0x00, 0xFE},
       kNone,
       {0x00000102},
       {true, false, false}},
      {"button 0 still pressed",
       {0x01, 0x00, 0x00, 0x01, 0x00, 0xFE},
       {true, false, false},
       {},
       {true, false, false}},
      {"button 0 released",
       {0x01, 0x00, 0x00, 0x00, 0x00, 0xFF},
       {true, false, false},
       {0x00000002},
       kNone},
      {"buttons 1 and 2 pressed",
       {0x01, 0x00, 0x00, 0x00, 0x00, 0xF9},
       kNone,
       {0x01010002},
       {false, true, true}},
      {"upper bits of the button byte ignored",
       {0x01, 0x00, 0x00, 0x00, 0x00, 0x07},
       kNone,
       {},
       kNone},
      {"steps and a button in one report",
       {0x01, 0x02, 0x00, 0x01, 0x00, 0xFB},
       kNone,
       {0x00020001, 0x01000002},
       {false, false, true}},
      {"unused bytes ignored",
       {0x01, 0x01, 0xAA, 0x01, 0xBB, 0xFF, 0xCC, 0xDD},
       kNone,
       {0x00010001},
       kNone},
      {"five bytes", {0x01, 0x03, 0x00, 0x01, 0x00}, kNone, {}, kNone},
      {"other report id", {0x02, 0x03, 0x00, 0x01, 0x00, 0xFE}, kNone, {}, kNone},
      {"empty", {}, {true, true, true}, {}, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The decoder writes to its second argument, so it gets a copy of the const case.
    auto state = c.before;
    EXPECT_EQ(rc28_decode_input(c.report, state), c.words);
    EXPECT_EQ(state, c.after);
  }
}

TEST(Rc28Output, LedWordsBecomeReports) {
  struct Case {
    Rc28LedWord word;
    std::uint8_t bits;
  };
  // Bit 0 of word byte n clears report bit n: 0x03FF0201 has it set in bytes 0, 2 and 3, so 0x0F
  // becomes 0x02.
  const Case cases[] = {
      {kRc28InitialLeds, 0x07}, {0x01000001, 0x06}, {0x00000000, 0x0F}, {0x01010101, 0x00},
      {0x00000100, 0x0D},       {0x00010000, 0x0B}, {0xFEFEFEFE, 0x0F},  // only bit 0 counts
      {0x03FF0201, 0x02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto report = rc28_output_report(c.word);
    ASSERT_EQ(report.size(), 33u);
    EXPECT_EQ(report[0], 0x01);
    EXPECT_EQ(report[1], c.bits);
    for (std::size_t i = 2; i < report.size(); ++i) EXPECT_EQ(report[i], 0) << i;
  }
}

TEST(Rc28Words, HelpersReadBackWhatTheThreadWrites) {
  EXPECT_EQ(rc28_event_kind(kRc28KnobOpened), kRc28KindLink);
  EXPECT_EQ(rc28_event_steps(rc28_steps_word(-3)), -3);
  // 255 does not fit a signed byte, so this catches a helper that narrows the count to eight bits.
  EXPECT_EQ(rc28_event_steps(rc28_steps_word(255)), 255);
  const Rc28Event b = rc28_buttons_word({false, true, false});
  EXPECT_EQ(b, 0x00010002u);
  EXPECT_EQ(rc28_event_kind(b), kRc28KindButtons);
  EXPECT_FALSE(rc28_event_button(b, 0));
  EXPECT_TRUE(rc28_event_button(b, 1));
  EXPECT_FALSE(rc28_event_button(b, 2));
}

TEST(Rc28Hid, OpeningWithoutAKnobFailsCleanly) {
  auto backend = hid_rc28_backend();
  if (!backend->init().ok()) GTEST_SKIP() << "no HID layer here";
  backend->enumerate();
  auto device = backend->open();
  // With a knob attached the failure path cannot be exercised, so the device is closed and the
  // test skipped.
  if (device.ok()) {
    device.value()->close();
    GTEST_SKIP() << "a knob is plugged in";
  }
  EXPECT_FALSE(device.error().empty());
}

}  // namespace
}  // namespace corvane
