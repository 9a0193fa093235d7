/*
 * Builds and parses the voice datagram with byte shifts, so the layout does not depend on the
 * host's byte order. The encoder fills a vector the caller can reuse; the decoder checks the size
 * before reading any header field and returns a view that is valid only while the datagram's bytes
 * are.
 */
#include "audio_packet.h"

namespace velmora {
namespace {

void put_u64_le(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t get_u64_le(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

void encode_audio_packet(std::uint64_t seq, std::span<const std::uint8_t> opus_data,
                         std::vector<std::uint8_t>& out) {
  out.clear();
  put_u64_le(out, seq);
  put_u64_le(out, opus_data.size());
  out.insert(out.end(), opus_data.begin(), opus_data.end());
}

std::optional<AudioPacketView> decode_audio_packet(std::span<const std::uint8_t> datagram) {
  if (datagram.size() > kRecvBufferSize || datagram.size() < kPacketHeaderSize) {
    return std::nullopt;
  }
  const std::uint64_t length = get_u64_le(datagram.data() + 8);
  // The length comes from the peer: compare it with what is there, never add to it.
  if (length > datagram.size() - kPacketHeaderSize) return std::nullopt;
  // The check above limits length to 2048 - 16 = 2032, so the cast loses nothing.
  return AudioPacketView{get_u64_le(datagram.data()),
                         datagram.subspan(kPacketHeaderSize, static_cast<std::size_t>(length))};
}

}  // namespace velmora
