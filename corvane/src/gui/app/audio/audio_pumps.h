// The data callbacks of a bridge's streams and the sample conversions between
// the device formats and the channel's floats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/app/audio/audio_system.h"
#include "gui/app/audio/sample_channel.h"

namespace corvane {

// Device sample to channel value and back; the integer steps truncate toward
// zero after clamping.
float i16_to_float(std::int16_t x);
float u16_to_float(std::uint16_t x);
std::int16_t float_to_i16(float v);
std::uint16_t float_to_u16(float v);
inline constexpr std::uint16_t kU16Silence = 32767;

std::size_t bytes_per_sample(SampleFormat format);

// Converts a captured buffer and sends it, waiting while the channel is full.
void audio_capture_pump(SampleFormat format, const void* data, std::size_t bytes,
                        SampleSender& sender);
// Fills a playback buffer from the channel without waiting, silence for what
// the channel does not hold.
void audio_playback_pump(SampleFormat format, void* data, std::size_t bytes,
                         SampleReceiver& receiver);

}  // namespace corvane
