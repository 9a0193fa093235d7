/*
 * Checks the byte format of messages on a station-to-station stream, and the reading and writing
 * of them on a connected socket. A message is a four-byte little-endian length followed by a
 * payload, which opens with a four-byte tag and goes on with the fields. The layout tests compare
 * hand-written bytes with the encoders and decoders, the round-trip tests run samples of each
 * variant through both, and the decode tests feed payloads that are too long, too short or out of
 * range. The framing tests use a local socket pair and pass one MessageReader to successive reads,
 * because it holds a partly received length between calls.
 */
#include "comm_network/tcp_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm_network/net_socket.h"
#include "loopback.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::framed;

// The two ends of one connected stream: what is written to one is read from the other. The framing
// tests write on a and read on b.
struct SocketPair {
  tcp::Socket a;
  tcp::Socket b;
};

SocketPair socket_pair() {
  // A failed socketpair leaves both entries at -1, so the sockets are then built on an invalid
  // descriptor rather than on an uninitialised number.
  int fds[2] = {-1, -1};
  // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
  // returning a SocketPair does not allow.
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {tcp::Socket(fds[0]), tcp::Socket(fds[1])};
}

// Drops the four length bytes. The message must hold at least those four, or the range would start
// past its end.
Bytes payload_of(const Bytes& message) { return Bytes(message.begin() + 4, message.end()); }

// Whole messages as they stand on the stream.
TEST(TcpMessageBytes, CommandsHaveTheirFixedLayout) {
  struct Case {
    RadioCommand command;
    Bytes message;
  };
  // The first bytes are the payload's length, which leaves out the prefix itself. SetFrequency
  // counts 4 for the tag and 8 for the frequency, so 0x0C; 14'074'000 is 0xD6C090 and stands low
  // byte first as 90 C0 D6. SetMode counts 4 + 4 + 1 = 9: the mode takes four bytes, the filter
  // one.
  const std::vector<Case> cases = {
      {cmd::SetFrequency{14'074'000}, {0x0C, 0, 0, 0, 0, 0, 0, 0, 0x90, 0xC0, 0xD6, 0, 0, 0, 0, 0}},
      {cmd::SetMode{RadioMode::Usb, 1}, {0x09, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01}},
      {cmd::SetScopeSpan{50'000}, {0x08, 0, 0, 0, 0x18, 0, 0, 0, 0x50, 0xC3, 0, 0}},
      {cmd::EndSession{}, {0x04, 0, 0, 0, 0x1C, 0, 0, 0}},
      {cmd::SetPtt{true}, {0x05, 0, 0, 0, 0x03, 0, 0, 0, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.command));
    EXPECT_EQ(framed(tcp::encode_command(c.command)), c.message);
    // Decodes the written-out bytes, not the encoder's result, so that the same mistake made in
    // both directions cannot cancel itself out.
    auto back = tcp::decode_command(payload_of(c.message));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == c.command);
  }
}

TEST(TcpMessageBytes, EventsHaveTheirFixedLayout) {
  struct Case {
    RadioEvent event;
    Bytes message;
  };
  std::vector<Case> cases;
  auto add = [&](RadioEvent e, Bytes m) { cases.push_back(Case{std::move(e), std::move(m)}); };
  // The mode travels as its declaration index 4, not its CI-V code 05.
  add(ev::Mode{RadioMode::Fm, 2, true}, {0x0A, 0, 0, 0, 0x01, 0, 0, 0, 0x04, 0, 0, 0, 0x02, 0x01});
  // Text is preceded by an eight-byte count of its bytes: 4 for the tag, 8 for the count and 3 for
  // "abc" give the length 0x0F.
  add(ev::Status{"abc"},
      {0x0F, 0, 0, 0, 0x19, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x62, 0x63});
  // An empty sweep still carries its eight-byte count, all zero, hence a length of 12 and not 4.
  add(ev::ScopeWaveform{}, {0x0C, 0, 0, 0, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  add(ev::Meter{0x02, 0xF0}, {0x06, 0, 0, 0, 0x04, 0, 0, 0, 0x02, 0xF0});
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.event));
    EXPECT_EQ(framed(tcp::encode_event(c.event)), c.message);
    auto back = tcp::decode_event(payload_of(c.message));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == c.event);
  }
}

// The wire carries a status's text alone: the receiving station reads its kind
// back from the link's own texts.
TEST(TcpMessageDecode, StatusKindsAreReadBackFromTheText) {
  struct Case {
    ev::Status sent;
    ev::StatusKind kind;
  };
  // The last two rows are sent with a kind that contradicts their text, and the text wins: a lost
  // server is recognised even behind the "Poste distant : " prefix, and a text that announces no
  // loss comes back as Info although it left as SerialLost.
  const std::vector<Case> cases = {
      {status_radio_off(), ev::StatusKind::Info},
      {status_serial_lost("Input/output error"), ev::StatusKind::SerialLost},
      {status_server_lost(), ev::StatusKind::ServerLost},
      {status_server_address_unknown("radio.invalid"), ev::StatusKind::ServerAddressUnknown},
      {ev::Status{"Poste distant : Liaison serveur perdue", ev::StatusKind::Info},
       ev::StatusKind::ServerLost},
      {ev::Status{"Liaison établie", ev::StatusKind::SerialLost}, ev::StatusKind::Info},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent.text);
    const auto back = tcp::decode_event(tcp::encode_event(c.sent));
    ASSERT_TRUE(back.has_value());
    // The pointer looks into back, so it is valid only while back lives, here to the end of the
    // pass.
    const auto* status = std::get_if<ev::Status>(&*back);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text, c.sent.text);
    EXPECT_EQ(status->kind, c.kind);
  }
}

// Four bytes of tag 0 and eight of frequency use up 12 of the 20 bytes; the other eight must
// neither change the value nor make the decoding fail.
TEST(TcpMessageDecode, IgnoresBytesAfterTheLastField) {
  Bytes payload = {0x00, 0, 0,    0,    0x90, 0xC0, 0xD6, 0,    0,    0,
                   0,    0, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22};
  ASSERT_EQ(payload.size(), 20u);
  auto event = tcp::decode_event(payload);
  ASSERT_TRUE(event.has_value());
  EXPECT_TRUE(*event == RadioEvent{ev::Frequency{14'074'000}});
}

TEST(TcpMessageDecode, RejectsPayloadsThatDoNotFit) {
  struct Case {
    const char* what;
    Bytes payload;
    // Chooses the decoder, since commands and events number their tags separately. The nine bytes
    // of "mode event one byte short" would be a complete SetMode command: tag 1, mode 1, filter 1.
    // Only as an event do they lack the final boolean.
    bool as_command;
  };
  // Tags 29 and 26 are one past the last command and the last event. Tag 256 has a low byte of 0,
  // so a decoder looking at that byte alone would take the row for a valid frequency. In the UTF-8
  // row, C3 announces a second byte that 28 cannot be. With the count 2^64-1, adding the 12 bytes
  // before the data would wrap round to 11, which is less than the 14 present, so a count has to
  // be compared with the bytes left.
  const std::vector<Case> cases = {
      {"empty payload", {}, true},
      {"empty payload (event)", {}, false},
      {"three bytes", {0x00, 0, 0}, true},
      {"command variant 29", {0x1D, 0, 0, 0}, true},
      {"event variant 26", {0x1A, 0, 0, 0, 0x01}, false},
      {"variant 256", {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"variant 256 (event)", {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"boolean 2", {0x03, 0, 0, 0, 0x02}, true},
      {"boolean 2 in a mode event", {0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0x02}, false},
      {"mode index 5", {0x01, 0, 0, 0, 0x05, 0, 0, 0, 0x01}, true},
      {"mode command one byte short", {0x01, 0, 0, 0, 0x01, 0, 0, 0}, true},
      {"mode event one byte short", {0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01}, false},
      {"frequency one byte short", {0x00, 0, 0, 0, 0x90, 0xC0, 0xD6, 0, 0, 0, 0}, true},
      {"meter one byte short", {0x04, 0, 0, 0, 0x02}, false},
      {"level without its byte", {0x08, 0, 0, 0}, true},
      {"status count 10 with 3 left",
       {0x19, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x62, 0x63},
       false},
      {"status not UTF-8", {0x19, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x28}, false},
      {"status count cut short", {0x19, 0, 0, 0, 0x02, 0, 0, 0}, false},
      {"sweep count past the end", {0x15, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 2}, false},
      {"sweep count 2^64-1",
       {0x15, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_command) {
      EXPECT_FALSE(tcp::decode_command(c.payload).has_value());
    } else {
      EXPECT_FALSE(tcp::decode_event(c.payload).has_value());
    }
  }
}

// Every message with non-default fields, its payload size and its wire tag. The
// tags are the protocol: a station of an older release reads these numbers, so
// they are written out here rather than taken from the variants' order.
template <class V>
struct Sample {
  V value;
  // Payload bytes without the length prefix. The status sample holds 0 here, and its test works
  // the size out from the text.
  std::size_t size;
  std::uint32_t tag;
};

// Low byte first, each cast keeping the lowest eight bits: 21 gives 15 00 00 00.
Bytes tag_bytes(std::uint32_t tag) {
  return {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
          static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag >> 24)};
}

std::vector<Sample<RadioCommand>> command_samples() {
  std::vector<Sample<RadioCommand>> samples;
  auto add = [&](RadioCommand v, std::size_t size, std::uint32_t tag) {
    samples.push_back({std::move(v), size, tag});
  };
  // Eight different bytes, so that a swapped, repeated or lost byte changes the value.
  add(cmd::SetFrequency{0x0102030405060708ull}, 12, 0);
  add(cmd::SetMode{RadioMode::Cw, 3}, 9, 1);
  add(cmd::SetDataMode{true}, 5, 2);
  add(cmd::SetPtt{true}, 5, 3);
  add(cmd::SelectVfo{1}, 5, 4);
  add(cmd::ExchangeVfo{}, 4, 5);
  add(cmd::EqualizeVfo{}, 4, 6);
  add(cmd::SetSplit{true}, 5, 7);
  add(cmd::SetAfGain{201}, 5, 8);
  add(cmd::SetRfGain{202}, 5, 9);
  add(cmd::SetSquelch{203}, 5, 10);
  add(cmd::SetMicGain{204}, 5, 11);
  add(cmd::SetRfPower{205}, 5, 12);
  add(cmd::SetCompLevel{206}, 5, 13);
  add(cmd::SetMonitorLevel{207}, 5, 14);
  add(cmd::SetPreamp{2}, 5, 15);
  add(cmd::SetAttenuator{true}, 5, 16);
  add(cmd::SetAgc{3}, 5, 17);
  add(cmd::SetTuner{true}, 5, 18);
  add(cmd::SetNoiseBlanker{true}, 5, 19);
  add(cmd::SetNoiseReduction{true}, 5, 20);
  add(cmd::SetNoiseBlankerLevel{208}, 5, 21);
  add(cmd::SetNoiseReductionLevel{209}, 5, 22);
  add(cmd::SetScopeEnabled{true}, 5, 23);
  add(cmd::SetScopeSpan{1'000'000}, 8, 24);
  add(cmd::SetPowerSwitch{true}, 5, 25);
  add(cmd::SetUsbRxLevel{210}, 5, 26);
  add(cmd::SetUsbTxLevel{255}, 5, 27);
  add(cmd::EndSession{}, 4, 28);
  return samples;
}

std::vector<Sample<RadioEvent>> event_samples() {
  std::vector<Sample<RadioEvent>> samples;
  auto add = [&](RadioEvent v, std::size_t size, std::uint32_t tag) {
    samples.push_back({std::move(v), size, tag});
  };
  add(ev::Frequency{1'296'000'123}, 12, 0);
  add(ev::Mode{RadioMode::Lsb, 3, true}, 10, 1);
  add(ev::ActiveVfo{1}, 5, 2);
  add(ev::Split{true}, 5, 3);
  add(ev::Meter{0x14, 0x99}, 6, 4);
  add(ev::Transmit{true}, 5, 5);
  add(ev::AfGain{101}, 5, 6);
  add(ev::RfGain{102}, 5, 7);
  add(ev::Squelch{103}, 5, 8);
  add(ev::RfPower{104}, 5, 9);
  add(ev::MicGain{105}, 5, 10);
  add(ev::CompLevel{106}, 5, 11);
  add(ev::MonitorLevel{107}, 5, 12);
  add(ev::Preamp{1}, 5, 13);
  add(ev::Attenuator{true}, 5, 14);
  add(ev::Agc{2}, 5, 15);
  add(ev::Tuner{true}, 5, 16);
  add(ev::NoiseBlanker{true}, 5, 17);
  add(ev::NoiseReduction{true}, 5, 18);
  add(ev::NoiseBlankerLevel{108}, 5, 19);
  add(ev::NoiseReductionLevel{109}, 5, 20);
  // Four bytes of tag and eight of count come before the 475 points: 487 in all.
  add(ev::ScopeWaveform{std::vector<std::uint8_t>(475, 0x5A)}, 12 + 475, 21);
  add(ev::ScopeSpan{250'000}, 8, 22);
  add(ev::UsbRxLevel{110}, 5, 23);
  add(ev::UsbTxLevel{111}, 5, 24);
  // The accents and the emoji take several bytes each in UTF-8, so a count of characters instead
  // of bytes would cut the text short.
  add(ev::Status{"Radio hors tension (veille série active) 📻"}, 0, 25);
  return samples;
}

TEST(TcpMessageRoundTrip, EveryCommandVariant) {
  std::set<std::size_t> seen;
  for (const auto& s : command_samples()) {
    SCOPED_TRACE(describe(s.value));
    seen.insert(s.value.index());
    const auto payload = tcp::encode_command(s.value);
    EXPECT_EQ(payload.size(), s.size);
    // Has to stop the test before the next line, which would otherwise read past the end of a
    // shorter payload.
    ASSERT_GE(payload.size(), 4u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), tag_bytes(s.tag));
    auto back = tcp::decode_command(payload);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->index(), s.value.index());
    EXPECT_TRUE(*back == s.value);
  }
  // The set keeps each index once, so a repeated row does not make up for a missing one. A command
  // added to the variant fails here until it has a sample.
  EXPECT_EQ(seen.size(), std::variant_size_v<RadioCommand>);
}

TEST(TcpMessageRoundTrip, EveryEventVariant) {
  std::set<std::size_t> seen;
  for (const auto& s : event_samples()) {
    SCOPED_TRACE(describe(s.value));
    seen.insert(s.value.index());
    const auto payload = tcp::encode_event(s.value);
    if (const auto* status = std::get_if<ev::Status>(&s.value)) {
      // The size in bytes of the text, after 4 bytes of tag and 8 of count.
      EXPECT_EQ(payload.size(), 12 + status->text.size());
    } else {
      EXPECT_EQ(payload.size(), s.size);
    }
    ASSERT_GE(payload.size(), 4u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), tag_bytes(s.tag));
    auto back = tcp::decode_event(payload);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->index(), s.value.index());
    EXPECT_TRUE(*back == s.value);
  }
  EXPECT_EQ(seen.size(), std::variant_size_v<RadioEvent>);
}

// Goes through each mode with three filters, because a sample whose mode index and filter are
// equal, such as Usb with filter 1, would look the same with the two exchanged.
TEST(TcpMessageRoundTrip, SetModeKeepsModeAndFilterApartForEveryMode) {
  for (RadioMode mode : kAllModes) {
    for (std::uint8_t filter : {1, 2, 3}) {
      RadioCommand c = cmd::SetMode{mode, filter};
      auto back = tcp::decode_command(tcp::encode_command(c));
      ASSERT_TRUE(back.has_value());
      const auto& m = std::get<cmd::SetMode>(*back);
      EXPECT_EQ(m.mode, mode);
      EXPECT_EQ(m.filter, filter);
    }
  }
}

// ---- framing on a connected stream ----

TEST(TcpMessageFraming, WriteThenReadGivesThePayloadBack) {
  auto pair = socket_pair();
  const auto payload = tcp::encode_event(ev::ScopeWaveform{std::vector<std::uint8_t>(475, 7)});
  // Writer and reader share this thread: the 491 bytes, prefix included, fit in the socket's
  // buffer, so the write returns before anyone reads.
  ASSERT_TRUE(tcp::write_message(pair.a.fd(), payload).ok());
  tcp::MessageReader reader;
  auto r = tcp::read_message(pair.b.fd(), reader);
  ASSERT_EQ(r.status, tcp::ReadStatus::Payload);
  EXPECT_EQ(r.payload, payload);
}

// The two results must stay distinct: after Nothing the same reader can be used for another try,
// while a closed peer will send no more.
TEST(TcpMessageFraming, SilenceIsNothingAndAClosedPeerIsAFailure) {
  auto pair = socket_pair();
  tcp::MessageReader reader;
  EXPECT_EQ(tcp::read_message(pair.b.fd(), reader).status, tcp::ReadStatus::Nothing);
  pair.a.close();
  EXPECT_EQ(tcp::read_message(pair.b.fd(), reader).status, tcp::ReadStatus::Failed);
}

TEST(TcpMessageFraming, LengthBytesArrivingInPiecesAreKept) {
  auto pair = socket_pair();
  const Bytes message = framed(tcp::encode_command(cmd::SetFrequency{7'074'000}));
  tcp::MessageReader reader;
  // One byte of the length per header wait: each wait ends with nothing, and
  // the bytes stay in the reader.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(testing::send_bytes(pair.a.fd(), Bytes{message[i]}));
    EXPECT_EQ(tcp::read_message(pair.b.fd(), reader).status, tcp::ReadStatus::Nothing);
  }
  // The fourth length byte and the whole payload. The length is right only if the three earlier
  // bytes were kept, in order.
  ASSERT_TRUE(testing::send_bytes(pair.a.fd(), Bytes(message.begin() + 3, message.end())));
  auto r = tcp::read_message(pair.b.fd(), reader);
  ASSERT_EQ(r.status, tcp::ReadStatus::Payload);
  auto command = tcp::decode_command(r.payload);
  ASSERT_TRUE(command.has_value());
  EXPECT_TRUE(*command == RadioCommand{cmd::SetFrequency{7'074'000}});
  // The finished message must leave nothing behind in the reader that would be counted into the
  // next one.
  EXPECT_EQ(tcp::read_message(pair.b.fd(), reader).status, tcp::ReadStatus::Nothing);
}

TEST(TcpMessageFraming, PayloadSplitAcrossSegmentsIsReadWhole) {
  auto pair = socket_pair();
  const Bytes message = framed(tcp::encode_event(ev::Status{"Liaison établie"}));
  // The four length bytes and three of the tag: the header is complete, so the read is already
  // waiting for the body when the rest arrives.
  ASSERT_TRUE(testing::send_bytes(pair.a.fd(), Bytes(message.begin(), message.begin() + 7)));
  std::thread late([&] {
    std::this_thread::sleep_for(60ms);  // past the header wait
    testing::send_bytes(pair.a.fd(), Bytes(message.begin() + 7, message.end()));
  });
  tcp::MessageReader reader;
  auto r = tcp::read_message(pair.b.fd(), reader);
  // Joined before the first ASSERT, since leaving the test with the thread still joinable would
  // end the program.
  late.join();
  ASSERT_EQ(r.status, tcp::ReadStatus::Payload);
  EXPECT_EQ(r.payload, payload_of(message));
}

TEST(TcpMessageFraming, OversizedLengthFailsWithoutWaitingForTheBody) {
  // One byte past the limit, and the largest length four bytes can state.
  for (std::uint32_t length : {static_cast<std::uint32_t>(tcp::kMaxPayload + 1), 0xFFFFFFFFu}) {
    auto pair = socket_pair();
    const Bytes header = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                          static_cast<std::uint8_t>(length >> 16),
                          static_cast<std::uint8_t>(length >> 24)};
    ASSERT_TRUE(testing::send_bytes(pair.a.fd(), header));
    tcp::MessageReader reader;
    // A body wait of an hour: the failure must come from the length alone. A
    // reader that waits for the body anyway is released by the stop after the
    // test's bound, and fails the test rather than holding it for the hour.
    const StopFlag stop = make_stop_flag();
    // The task refers to the socket, the reader and the flag of this pass, so it has to finish
    // before they go; the get below sees to that.
    auto read = std::async(std::launch::async, [&] {
      return tcp::read_message(pair.b.fd(), reader, stop, {20, 3'600'000});
    });
    // Taken before the stop is raised: afterwards a reader that had waited for the body would
    // return as well.
    const bool prompt = read.wait_for(10s) == std::future_status::ready;
    // Nothing may leave the test before this point, because the destructor of a future from
    // std::async waits for its task, here up to the hour.
    stop->store(true);
    const tcp::ReadResult r = read.get();
    EXPECT_TRUE(prompt) << "the reader waited for a body of " << length << " bytes";
    EXPECT_EQ(r.status, tcp::ReadStatus::Failed);
    EXPECT_EQ(r.error, "message trop long");
    EXPECT_TRUE(r.payload.empty());
  }
}

// Framing and decoding divide the work: a length of zero is a well-formed message, and it is the
// decoder that refuses it for want of a tag.
TEST(TcpMessageFraming, ALengthOfZeroGivesAnEmptyPayloadThatDecodingRejects) {
  auto pair = socket_pair();
  ASSERT_TRUE(testing::send_bytes(pair.a.fd(), Bytes{0, 0, 0, 0}));
  tcp::MessageReader reader;
  auto r = tcp::read_message(pair.b.fd(), reader);
  ASSERT_EQ(r.status, tcp::ReadStatus::Payload);
  EXPECT_TRUE(r.payload.empty());
  EXPECT_FALSE(tcp::decode_command(r.payload).has_value());
}

TEST(TcpMessageFraming, AStalledBodyFailsWithinItsBound) {
  auto pair = socket_pair();
  ASSERT_TRUE(testing::send_bytes(pair.a.fd(), Bytes{10, 0, 0, 0, 1, 2, 3}));
  tcp::MessageReader reader;
  // Seven of the ten announced bytes never come, the peer stays open and there is no stop flag, so
  // only the 100 ms body wait can end this read.
  auto r = tcp::read_message(pair.b.fd(), reader, nullptr, {20, 100});
  EXPECT_EQ(r.status, tcp::ReadStatus::Failed);
}

TEST(TcpMessageFraming, AStalledBodyGivesWayToAStop) {
  auto pair = socket_pair();
  ASSERT_TRUE(testing::send_bytes(pair.a.fd(), Bytes{10, 0, 0, 0, 1, 2, 3}));
  auto stop = make_stop_flag();
  // Raised before the read begins. With an hour allowed for the body and the peer still open, the
  // stop alone can bring the failure.
  stop->store(true);
  tcp::MessageReader reader;
  auto r = tcp::read_message(pair.b.fd(), reader, stop, {20, 3'600'000});
  EXPECT_EQ(r.status, tcp::ReadStatus::Failed);
}

TEST(TcpMessageFraming, WritingToAVanishedPeerFailsWithoutASignal) {
  auto pair = socket_pair();
  // A local pair knows at once that its other end is closed, so the very first write fails. Over
  // TCP, a first write after the peer's close can still succeed.
  pair.b.close();
  const auto payload = tcp::encode_command(cmd::SetPtt{false});
  // SIGPIPE would end the test program here.
  EXPECT_FALSE(tcp::write_message(pair.a.fd(), payload).ok());
}

TEST(TcpMessageFraming, RefusesToWriteAPayloadNoReaderWouldAccept) {
  auto pair = socket_pair();
  // The size that the reader turns away in the oversized-length test, refused here on the sending
  // side.
  const std::vector<std::uint8_t> huge(tcp::kMaxPayload + 1, 0);
  EXPECT_FALSE(tcp::write_message(pair.a.fd(), huge).ok());
}

}  // namespace
}  // namespace corvane
