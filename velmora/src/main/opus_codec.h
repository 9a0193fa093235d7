// Opus speech codec of the link: 48 kHz mono, narrowband at 12 kbit/s with in-band FEC
// tuned for 10 % loss; the receiver rebuilds a lost frame from it when the next packet is
// already there. libopus 1.3 only puts FEC data in a packet when the bitrate leaves room for
// it (about 17.5 kbit/s narrowband at 10 % loss) and the frame is judged speech, so at this
// rate the decoder's concealment stands in for nearly every lost frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct OpusEncoder;
struct OpusDecoder;

namespace velmora {

inline constexpr int kOpusSampleRate = 48000;
inline constexpr int kOpusBitrate = 12000;
inline constexpr int kOpusPacketLossPercent = 10;

class VoiceEncoder {
 public:
  // Empty when libopus refuses the fixed settings, which it does not for these values.
  static std::unique_ptr<VoiceEncoder> create();
  ~VoiceEncoder();

  // Encodes one 960-sample frame into `out`; the packet size, or a negative libopus error.
  int encode(std::span<const float> frame, std::span<std::uint8_t> out);

 private:
  explicit VoiceEncoder(OpusEncoder* encoder) : encoder_(encoder) {}
  OpusEncoder* encoder_;
};

class VoiceDecoder {
 public:
  static std::unique_ptr<VoiceDecoder> create();
  ~VoiceDecoder();

  // Decodes one packet into `out` (up to its size); an empty packet conceals one lost frame.
  // The number of samples, or a negative libopus error.
  int decode(std::span<const std::uint8_t> packet, std::span<float> out);
  // Rebuilds the frame before `next_packet` from the FEC data it carries (20 ms into `out`).
  int decode_fec(std::span<const std::uint8_t> next_packet, std::span<float> out);

 private:
  explicit VoiceDecoder(OpusDecoder* decoder) : decoder_(decoder) {}
  OpusDecoder* decoder_;
};

}  // namespace velmora
