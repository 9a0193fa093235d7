// One UDP datagram of the voice link: 64-bit sequence, 64-bit length n, then n bytes of one
// Opus packet; integers little-endian. No magic, version or checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

inline constexpr std::size_t kPacketHeaderSize = 16;
// Largest Opus packet the encoder is allowed to produce.
inline constexpr std::size_t kEncodeBufferSize = 1024;
// Largest datagram accepted; anything longer is dropped whole.
inline constexpr std::size_t kRecvBufferSize = 2048;

// Builds the datagram into `out` (cleared first; its capacity is reused).
void encode_audio_packet(std::uint64_t seq, std::span<const std::uint8_t> opus_data,
                         std::vector<std::uint8_t>& out);

struct AudioPacketView {
  std::uint64_t seq = 0;
  std::span<const std::uint8_t> opus_data;  // points into the datagram
};

// Checks a received datagram. Empty when it is longer than kRecvBufferSize, shorter than the
// header, or its length field asks for more bytes than follow the header. Bytes after the
// Opus packet are ignored. Nothing is allocated: the view points into `datagram`.
std::optional<AudioPacketView> decode_audio_packet(std::span<const std::uint8_t> datagram);

}  // namespace velmora
