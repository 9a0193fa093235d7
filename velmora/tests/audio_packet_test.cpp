/*
 * Checks the audio datagram format in both directions: a 16-byte header of two little-endian
 * 64-bit numbers, the sequence number and then the payload length, followed by the Opus bytes. One
 * test fixes the exact bytes written and reads them back. The other builds headers by hand, so
 * that the claimed length can disagree with the bytes that really follow, and checks which
 * datagrams are accepted.
 */
#include "audio_packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

std::vector<std::uint8_t> header(std::uint64_t seq, std::uint64_t length) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(seq >> (8 * i)));
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  return out;
}

TEST(AudioPacket, EncodesLittleEndianHeaderThenPayload) {
  const std::vector<std::uint8_t> opus = {0xAA, 0xBB, 0xCC};
  std::vector<std::uint8_t> out = {9, 9, 9};  // stale content must go
  encode_audio_packet(0x0102030405060708ULL, opus, out);
  const std::vector<std::uint8_t> expected = {
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 3, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(out, expected);

  const auto view = decode_audio_packet(out);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->seq, 0x0102030405060708ULL);
  EXPECT_EQ(std::vector<std::uint8_t>(view->opus_data.begin(), view->opus_data.end()), opus);
}

TEST(AudioPacket, DecodeTable) {
  // `length` is what the header claims, `bytes` is what follows it.
  auto with_payload = [](std::uint64_t length, std::size_t bytes) {
    auto d = header(7, length);
    d.resize(d.size() + bytes, 0x5A);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> datagram;
    bool accepted;
    std::size_t payload;
  };
  // In the wrapping case 2^64-16 plus the 16 header bytes gives 0 in 64 bits, so a bounds check
  // written as that sum would let it through. The size limit lies at 16 + 2032 = 2048 bytes.
  const Case cases[] = {
      {"empty datagram", {}, false, 0},
      {"header cut short", std::vector<std::uint8_t>(15, 0), false, 0},
      {"header only, length 0 (conceal a frame)", header(0, 0), true, 0},
      {"length one past the end", with_payload(11, 10), false, 0},
      {"length at 2^64-1", with_payload(~0ULL, 10), false, 0},
      {"length wrapping when added to 16", with_payload(~0ULL - 15, 10), false, 0},
      {"length exactly the rest", with_payload(10, 10), true, 10},
      {"extra bytes after the packet are ignored", with_payload(4, 10), true, 4},
      {"largest accepted datagram", with_payload(2032, 2032), true, 2032},
      {"one byte over the receive size", with_payload(2033, 2033), false, 0},
      {"3000-byte datagram", with_payload(100, 2984), false, 0},
  };
  for (const auto& c : cases) {
    const auto view = decode_audio_packet(c.datagram);
    EXPECT_EQ(view.has_value(), c.accepted) << c.name;
    if (view) {
      EXPECT_EQ(view->opus_data.size(), c.payload) << c.name;
      if (c.payload > 0) {
        // The view points into the datagram, past the header, so it is valid only while the
        // datagram lives.
        EXPECT_EQ(view->opus_data.data(), c.datagram.data() + 16) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
