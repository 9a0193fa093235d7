/*
 * Converts sound between a device's raw buffers and the float channel, one pump per direction.
 * Both register the calling thread, derive the sample count from the format's width and loop in
 * chunks through a stack array. Capture can block in send until the receiver makes room, whereas
 * playback takes what is there and pads the rest, so a slow capture side costs silence rather than
 * a held-up callback.
 */
#include "gui/app/audio/audio_pumps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gui/app/audio/pro_audio.h"

namespace corvane {
namespace {

// Conversion scratch on the callback's stack: no allocation per buffer.
constexpr std::size_t kChunk = 512;

}  // namespace

float i16_to_float(std::int16_t x) { return static_cast<float>(x) / 32767.0f; }

// The midpoint 32767 maps to 0.0 and 0 to -1.0, while 65535 lands just above 1.0.
float u16_to_float(std::uint16_t x) { return (static_cast<float>(x) - 32767.0f) / 32767.0f; }

std::int16_t float_to_i16(float v) {
  // Clamping comes first because casting an out-of-range float to an integer is undefined; 0.5
  // gives 16383.5 and is stored as 16383.
  const float scaled = std::clamp(v * 32767.0f, -32768.0f, 32767.0f);
  // NaN passes through the clamp, whose comparisons are false for it, and must not reach the cast.
  if (scaled != scaled) return 0;  // NaN
  return static_cast<std::int16_t>(scaled);
}

std::uint16_t float_to_u16(float v) {
  const float scaled = std::clamp((v + 1.0f) * 32767.0f, 0.0f, 65535.0f);
  if (scaled != scaled) return kU16Silence;
  return static_cast<std::uint16_t>(scaled);
}

std::size_t bytes_per_sample(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16:
    case SampleFormat::U16:
      return 2;
    case SampleFormat::F32:
      return 4;
    case SampleFormat::Other:
      break;
  }
  return 0;
}

void audio_capture_pump(SampleFormat format, const void* data, std::size_t bytes,
                        SampleSender& sender) {
  register_audio_thread_once();
  const std::size_t width = bytes_per_sample(format);
  // Other has width 0, so leaving here also avoids a division by zero.
  if (width == 0) return;
  const std::size_t count = bytes / width;
  const auto* in = static_cast<const unsigned char*>(data);
  std::array<float, kChunk> chunk;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(kChunk, count - done);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char* p = in + (done + i) * width;
      switch (format) {
        case SampleFormat::I16: {
          std::int16_t x;
          std::memcpy(&x, p, 2);
          chunk[i] = i16_to_float(x);
          break;
        }
        case SampleFormat::U16: {
          std::uint16_t x;
          std::memcpy(&x, p, 2);
          chunk[i] = u16_to_float(x);
          break;
        }
        default:
          std::memcpy(&chunk[i], p, 4);
          break;
      }
    }
    // Samples that cannot be sent (receiver gone) are dropped.
    if (sender.send(chunk.data(), n) < n) return;
    done += n;
  }
}

void audio_playback_pump(SampleFormat format, void* data, std::size_t bytes,
                         SampleReceiver& receiver) {
  register_audio_thread_once();
  const std::size_t width = bytes_per_sample(format);
  if (width == 0) return;
  const std::size_t count = bytes / width;
  auto* out = static_cast<unsigned char*>(data);
  std::array<float, kChunk> chunk;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(kChunk, count - done);
    // A short read is normal: with n 512 and got 200, samples 200 to 511 become silence.
    const std::size_t got = receiver.try_recv(chunk.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char* p = out + (done + i) * width;
      switch (format) {
        case SampleFormat::I16: {
          const std::int16_t x = i < got ? float_to_i16(chunk[i]) : std::int16_t{0};
          std::memcpy(p, &x, 2);
          break;
        }
        case SampleFormat::U16: {
          // Unsigned silence is the midpoint; a zero would be -1.0, the full negative swing.
          const std::uint16_t x = i < got ? float_to_u16(chunk[i]) : kU16Silence;
          std::memcpy(p, &x, 2);
          break;
        }
        default: {
          const float x = i < got ? chunk[i] : 0.0f;
          std::memcpy(p, &x, 4);
          break;
        }
      }
    }
    done += n;
  }
}

}  // namespace corvane
