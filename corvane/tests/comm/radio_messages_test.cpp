/*
 * Pins the command and event types that the encoder and parser work with: the codes and names of
 * the modes, the position of each alternative in the two variants, equality, copying, the printed
 * descriptions and the frequency limit of each model. Most tests walk a table whose rows name one
 * value and what must come out for it. The two ordering tests are the strictest, since a row's
 * place in the table is itself the expected number.
 */
#include "comm/radio_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comm/radio_printers.h"

namespace corvane {
namespace {

TEST(RadioModeTest, CodesIndicesAndNames) {
  // code and index are separate numberings: they agree up to Cw, but Fm has code 5 and index 4.
  struct Case {
    RadioMode mode;
    std::uint8_t code;
    std::uint32_t index;
    const char* name;
    const char* stored;
  };
  const Case cases[] = {
      {RadioMode::Lsb, 0x00, 0, "Lsb", "LSB"}, {RadioMode::Usb, 0x01, 1, "Usb", "USB"},
      {RadioMode::Am, 0x02, 2, "Am", "AM"},    {RadioMode::Cw, 0x03, 3, "Cw", "CW"},
      {RadioMode::Fm, 0x05, 4, "Fm", "FM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mode_to_civ(c.mode), c.code);
    // Each mapping is checked in both directions, so a changed code has to be changed in both
    // functions.
    EXPECT_EQ(mode_from_civ(c.code), c.mode);
    EXPECT_EQ(mode_index(c.mode), c.index);
    EXPECT_EQ(mode_from_index(c.index), c.mode);
    EXPECT_EQ(mode_name(c.mode), c.name);
    EXPECT_EQ(mode_upper_name(c.mode), c.stored);
  }
  // Needs an explicit one-byte underlying type; a scoped enum without one is as large as an int.
  EXPECT_EQ(sizeof(RadioMode), 1u);
}

TEST(RadioModeTest, UnknownCodesAndIndicesGiveNoMode) {
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int code = 0; code < 256; ++code) {
    // Code 4 is a gap between Cw and Fm and must give no mode, not a neighbouring one.
    const bool known = code <= 3 || code == 5;
    EXPECT_EQ(mode_from_civ(static_cast<std::uint8_t>(code)).has_value(), known) << code;
  }
  // The first index after Fm, then the largest a 32-bit value can hold.
  EXPECT_EQ(mode_from_index(5), std::nullopt);
  EXPECT_EQ(mode_from_index(0xFFFFFFFF), std::nullopt);
}

// The variant numbers are the TCP wire numbers: a reordering must fail here.
TEST(RadioMessagesTest, CommandVariantNumbers) {
  // A row's position is the index required of its alternative, from SetFrequency at 0 to
  // EndSession at 28. An alternative inserted in the middle shifts all those after it, so a new
  // one can only go at the end without renumbering.
  const std::vector<std::pair<RadioCommand, const char*>> order = {
      {cmd::SetFrequency{1}, "SetFrequency"},
      {cmd::SetMode{RadioMode::Usb, 2}, "SetMode"},
      {cmd::SetDataMode{true}, "SetDataMode"},
      {cmd::SetPtt{true}, "SetPtt"},
      {cmd::SelectVfo{1}, "SelectVfo"},
      {cmd::ExchangeVfo{}, "ExchangeVfo"},
      {cmd::EqualizeVfo{}, "EqualizeVfo"},
      {cmd::SetSplit{true}, "SetSplit"},
      {cmd::SetAfGain{1}, "SetAfGain"},
      {cmd::SetRfGain{1}, "SetRfGain"},
      {cmd::SetSquelch{1}, "SetSquelch"},
      {cmd::SetMicGain{1}, "SetMicGain"},
      {cmd::SetRfPower{1}, "SetRfPower"},
      {cmd::SetCompLevel{1}, "SetCompLevel"},
      {cmd::SetMonitorLevel{1}, "SetMonitorLevel"},
      {cmd::SetPreamp{1}, "SetPreamp"},
      {cmd::SetAttenuator{true}, "SetAttenuator"},
      {cmd::SetAgc{1}, "SetAgc"},
      {cmd::SetTuner{true}, "SetTuner"},
      {cmd::SetNoiseBlanker{true}, "SetNoiseBlanker"},
      {cmd::SetNoiseReduction{true}, "SetNoiseReduction"},
      {cmd::SetNoiseBlankerLevel{1}, "SetNoiseBlankerLevel"},
      {cmd::SetNoiseReductionLevel{1}, "SetNoiseReductionLevel"},
      {cmd::SetScopeEnabled{true}, "SetScopeEnabled"},
      {cmd::SetScopeSpan{5000}, "SetScopeSpan"},
      {cmd::SetPowerSwitch{true}, "SetPowerSwitch"},
      {cmd::SetUsbRxLevel{1}, "SetUsbRxLevel"},
      {cmd::SetUsbTxLevel{1}, "SetUsbTxLevel"},
      {cmd::EndSession{}, "EndSession"},
  };
  ASSERT_EQ(order.size(), 29u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].first.index(), i) << order[i].second;
    // rfind with position 0 can match only at the beginning, so this tests a prefix: "SetMode(Usb,
    // 2)" passes for "SetMode". The field values behind the name are left to
    // DescriptionsShowFields.
    EXPECT_EQ(describe(order[i].first).rfind(order[i].second, 0), 0u) << describe(order[i].first);
  }
}

TEST(RadioMessagesTest, EventVariantNumbers) {
  // Events have their own order, so a number cannot be carried over from the commands: RfPower
  // comes before MicGain here, at 9 and 10, while SetMicGain and SetRfPower are at 11 and 12.
  const std::vector<std::pair<RadioEvent, const char*>> order = {
      {ev::Frequency{1}, "Frequency"},
      {ev::Mode{RadioMode::Am, 1, false}, "Mode"},
      {ev::ActiveVfo{0}, "ActiveVfo"},
      {ev::Split{true}, "Split"},
      {ev::Meter{2, 3}, "Meter"},
      {ev::Transmit{true}, "Transmit"},
      {ev::AfGain{1}, "AfGain"},
      {ev::RfGain{1}, "RfGain"},
      {ev::Squelch{1}, "Squelch"},
      {ev::RfPower{1}, "RfPower"},
      {ev::MicGain{1}, "MicGain"},
      {ev::CompLevel{1}, "CompLevel"},
      {ev::MonitorLevel{1}, "MonitorLevel"},
      {ev::Preamp{1}, "Preamp"},
      {ev::Attenuator{true}, "Attenuator"},
      {ev::Agc{1}, "Agc"},
      {ev::Tuner{true}, "Tuner"},
      {ev::NoiseBlanker{true}, "NoiseBlanker"},
      {ev::NoiseReduction{true}, "NoiseReduction"},
      {ev::NoiseBlankerLevel{1}, "NoiseBlankerLevel"},
      {ev::NoiseReductionLevel{1}, "NoiseReductionLevel"},
      {ev::ScopeWaveform{{1, 2}}, "ScopeWaveform"},
      {ev::ScopeSpan{5000}, "ScopeSpan"},
      {ev::UsbRxLevel{1}, "UsbRxLevel"},
      {ev::UsbTxLevel{1}, "UsbTxLevel"},
      {ev::Status{"x"}, "Status"},
  };
  ASSERT_EQ(order.size(), 26u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].first.index(), i) << order[i].second;
    EXPECT_EQ(describe(order[i].first).rfind(order[i].second, 0), 0u) << describe(order[i].first);
  }
}

TEST(RadioMessagesTest, EqualityLooksAtVariantAndEveryField) {
  struct Case {
    RadioCommand a, b;
    bool equal;
  };
  // SetAfGain and SetRfGain hold the same 5 and still differ, because the alternative counts as
  // well as the value. ExchangeVfo and EqualizeVfo have no fields, so the alternative is all that
  // separates them.
  const Case commands[] = {
      {cmd::SetMode{RadioMode::Usb, 2}, cmd::SetMode{RadioMode::Usb, 2}, true},
      {cmd::SetMode{RadioMode::Usb, 2}, cmd::SetMode{RadioMode::Usb, 3}, false},
      {cmd::SetMode{RadioMode::Usb, 2}, cmd::SetMode{RadioMode::Lsb, 2}, false},
      {cmd::SetAfGain{5}, cmd::SetRfGain{5}, false},
      {cmd::SetFrequency{7074000}, cmd::SetFrequency{7074001}, false},
      {cmd::ExchangeVfo{}, cmd::ExchangeVfo{}, true},
      {cmd::ExchangeVfo{}, cmd::EqualizeVfo{}, false},
  };
  for (const auto& c : commands) {
    EXPECT_EQ(c.a == c.b, c.equal) << describe(c.a) << " vs " << describe(c.b);
  }
  struct EventCase {
    RadioEvent a, b;
    bool equal;
  };
  // The unequal rows differ in one place each: the data flag, the meter number, the last point,
  // the text or the alternative. Waveforms are compared by content, not by where their bytes are
  // stored.
  const EventCase events[] = {
      {ev::Mode{RadioMode::Cw, 1, true}, ev::Mode{RadioMode::Cw, 1, false}, false},
      {ev::Meter{2, 9}, ev::Meter{0x11, 9}, false},
      {ev::ScopeWaveform{{1, 2, 3}}, ev::ScopeWaveform{{1, 2, 3}}, true},
      {ev::ScopeWaveform{{1, 2, 3}}, ev::ScopeWaveform{{1, 2, 4}}, false},
      {ev::Status{""}, ev::Status{""}, true},
      {ev::Status{"a"}, ev::Status{"b"}, false},
      {ev::RfPower{4}, ev::MicGain{4}, false},
  };
  for (const auto& c : events) {
    EXPECT_EQ(c.a == c.b, c.equal) << describe(c.a) << " vs " << describe(c.b);
  }
  // Reachable from standard algorithms too.
  const std::vector<RadioEvent> list = {ev::Frequency{1}, ev::Status{"ok"}};
  // The vector comparison runs inside the standard library and has to find the equality of
  // RadioEvent from there, which a direct == in this namespace would not prove.
  EXPECT_EQ(list, (std::vector<RadioEvent>{ev::Frequency{1}, ev::Status{"ok"}}));
  EXPECT_NE(list, (std::vector<RadioEvent>{ev::Frequency{2}, ev::Status{"ok"}}));
}

TEST(RadioMessagesTest, CopiesOwnTheirBytes) {
  RadioEvent wave = ev::ScopeWaveform{{10, 20, 30}};
  RadioEvent copy = wave;
  // Writes through the copy; a buffer shared between the two events would show 99 in the original.
  std::get<ev::ScopeWaveform>(copy).points[0] = 99;
  EXPECT_EQ(std::get<ev::ScopeWaveform>(wave).points[0], 10);

  RadioEvent empty_text = ev::Status{""};
  // The outer braces build the waveform and the inner ones its empty list of points.
  RadioEvent empty_wave = ev::ScopeWaveform{{}};
  RadioEvent t2 = empty_text, w2 = empty_wave;
  EXPECT_EQ(t2, empty_text);
  EXPECT_EQ(w2, empty_wave);
  // Giving the copy a longer text must leave the empty original alone.
  std::get<ev::Status>(t2).text = "changed";
  EXPECT_EQ(std::get<ev::Status>(empty_text).text, "");
}

TEST(RadioMessagesTest, DescriptionsShowFields) {
  EXPECT_EQ(describe(RadioCommand{cmd::SetMode{RadioMode::Am, 3}}), "SetMode(Am, 3)");
  EXPECT_EQ(describe(RadioCommand{cmd::SetFrequency{14074000}}), "SetFrequency(14074000)");
  // A command without fields is printed without parentheses.
  EXPECT_EQ(describe(RadioCommand{cmd::EndSession{}}), "EndSession");
  EXPECT_EQ(describe(RadioEvent{ev::Mode{RadioMode::Usb, 2, true}}), "Mode(Usb, 2, true)");
  // A waveform shows its length instead of its points, which keeps a 475-point sweep to one short
  // entry.
  EXPECT_EQ(describe(RadioEvent{ev::ScopeWaveform{std::vector<std::uint8_t>(475)}}),
            "ScopeWaveform(475 bytes)");
  // Fixes both the text and the kind that the helper fills in, the accented letters included.
  EXPECT_EQ(describe(RadioEvent{status_radio_off()}),
            "Status(\"Radio hors tension (veille série active)\", Info)");
  // The argument is appended to the fixed text, and the kind is SerialLost instead of Info.
  EXPECT_EQ(describe(RadioEvent{status_serial_lost("EIO")}),
            "Status(\"Liaison série perdue : EIO\", SerialLost)");
}

TEST(RadioMessagesTest, FrequencyLimitsByModel) {
  // Models 0 and 4 share the lower limit. FrequencyRangeFollowsTheModel in the parser tests
  // repeats these numbers, so a new limit has to be entered in both places.
  const std::uint64_t expected[kModelCount] = {74'800'000, 1'300'000'000, 1'300'000'000,
                                               1'300'000'000, 74'800'000};
  for (std::uint8_t m = 0; m < kModelCount; ++m) {
    EXPECT_EQ(max_frequency_for_model(m), expected[m]) << kModelNames[m];
  }
  // An index outside the list gets the lower limit, the same as model 0.
  EXPECT_EQ(max_frequency_for_model(200), 74'800'000u);
}

}  // namespace
}  // namespace corvane
