/*
 * Wraps libopus so that each encoder or decoder state has a single owner, which frees it on
 * destruction. Both factories return null on failure, while the coding calls pass on libopus's
 * result: a count, or a negative error. A decoder carries state from frame to frame, so calls must
 * follow playout order: for a lost frame, decode_fec on the next packet, then decode on that same
 * packet.
 */
#include "opus_codec.h"

#include <opus/opus.h>

#include <algorithm>
#include <limits>

namespace velmora {

std::unique_ptr<VoiceEncoder> VoiceEncoder::create() {
  int error = OPUS_OK;
  OpusEncoder* encoder = opus_encoder_create(kOpusSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK || encoder == nullptr) return nullptr;
  // Owned before the settings are applied, so the early return below also destroys the encoder.
  std::unique_ptr<VoiceEncoder> owner(new VoiceEncoder(encoder));
  if (opus_encoder_ctl(encoder, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_NARROWBAND)) != OPUS_OK ||
      opus_encoder_ctl(encoder, OPUS_SET_BITRATE(kOpusBitrate)) != OPUS_OK ||
      opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1)) != OPUS_OK ||
      opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(kOpusPacketLossPercent)) != OPUS_OK) {
    return nullptr;
  }
  return owner;
}

VoiceEncoder::~VoiceEncoder() { opus_encoder_destroy(encoder_); }

int VoiceEncoder::encode(std::span<const float> frame, std::span<std::uint8_t> out) {
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<opus_int32>::max());
  // The sizes are narrowed to 32-bit signed integers below; a larger one would change value in the
  // cast.
  if (frame.size() > kMax || out.size() > kMax) return OPUS_BAD_ARG;
  return opus_encode_float(encoder_, frame.data(), static_cast<int>(frame.size()), out.data(),
                           static_cast<opus_int32>(out.size()));
}

std::unique_ptr<VoiceDecoder> VoiceDecoder::create() {
  int error = OPUS_OK;
  OpusDecoder* decoder = opus_decoder_create(kOpusSampleRate, 1, &error);
  if (error != OPUS_OK || decoder == nullptr) return nullptr;
  return std::unique_ptr<VoiceDecoder>(new VoiceDecoder(decoder));
}

VoiceDecoder::~VoiceDecoder() { opus_decoder_destroy(decoder_); }

int VoiceDecoder::decode(std::span<const std::uint8_t> packet, std::span<float> out) {
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<opus_int32>::max());
  if (packet.size() > kMax || out.size() > kMax) return OPUS_BAD_ARG;
  // A null pointer is how libopus is told of a loss; it then conceals as many samples as `out`
  // holds, so 960 gives 20 ms.
  return opus_decode_float(decoder_, packet.empty() ? nullptr : packet.data(),
                           static_cast<opus_int32>(packet.size()), out.data(),
                           static_cast<int>(out.size()), /*decode_fec=*/0);
}

int VoiceDecoder::decode_fec(std::span<const std::uint8_t> next_packet, std::span<float> out) {
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<opus_int32>::max());
  // An empty packet is refused here, since libopus would take it as a plain loss.
  if (next_packet.empty() || next_packet.size() > kMax || out.size() > kMax) return OPUS_BAD_ARG;
  // The frame size asked for is what is rebuilt: one 20-ms frame at most.
  const int frame = static_cast<int>(std::min<std::size_t>(out.size(), 960));
  // Without FEC data in the packet libopus falls back to concealment, so a positive result does
  // not prove a true rebuild.
  return opus_decode_float(decoder_, next_packet.data(),
                           static_cast<opus_int32>(next_packet.size()), out.data(), frame,
                           /*decode_fec=*/1);
}

}  // namespace velmora
