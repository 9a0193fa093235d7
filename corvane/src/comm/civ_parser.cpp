#include "comm/civ_parser.h"

#include <algorithm>
#include <optional>
#include <span>

#include "comm/civ_frame.h"

namespace corvane {

namespace {

constexpr std::string_view kRadioActiveLine =
    "🟢 Radio détectée ACTIVE. Sortie de veille asynchrone.";

// A complete sweep of the radio's scope is 475 points.
constexpr std::size_t kSweepPoints = 475;

std::uint32_t bcd_pair(std::uint8_t b) { return 10u * (b >> 4) + (b & 0x0F); }

// One byte reads as its two digits; longer runs read as one decimal number, two
// digits per byte, most significant first (02 55 is 255). Values above 255 stop
// growing at 255 so that a long run of digits cannot overflow.
std::uint8_t level_value(std::span<const std::uint8_t> digits) {
  std::uint32_t value = 0;
  for (std::uint8_t b : digits) {
    value = value * 100 + bcd_pair(b);
    if (value > 255) return 255;
  }
  return static_cast<std::uint8_t>(value);
}

// The half span sits in a 5-byte frequency field; only its 2nd to 4th bytes are
// read (the lowest and highest digit pairs are always zero for a real span).
std::uint32_t half_span_value(std::uint8_t x, std::uint8_t y, std::uint8_t z) {
  return 1'000u * (x >> 4) + 100u * (x & 0x0F) + 100'000u * (y >> 4) + 10'000u * (y & 0x0F) +
         10'000'000u * (z >> 4) + 1'000'000u * (z & 0x0F);
}

std::optional<std::uint32_t> total_span_for_half(std::uint32_t half) {
  switch (half) {
    case 2'500:
      return 5'000;
    case 5'000:
      return 10'000;
    case 10'000:
      return 20'000;
    case 25'000:
      return 50'000;
    case 50'000:
      return 100'000;
    case 100'000:
      return 200'000;
    case 250'000:
      return 500'000;
    case 500'000:
      return 1'000'000;
    default:
      return std::nullopt;
  }
}

class FrameDecoder {
 public:
  FrameDecoder(std::span<const std::uint8_t> frame, std::uint8_t model, ParserState& state,
               std::vector<RadioEvent>& events)
      : f_(frame), len_(frame.size()), model_(model), state_(state), events_(events) {}

  void decode() {
    switch (f_[4]) {
      case 0x27:
        scope();
        break;
      case 0x03:
      case 0x00:
        frequency();
        break;
      case 0x04:
      case 0x01:
        mode();
        break;
      case 0x07:
        if (len_ >= 7) {
          if (f_[5] == 0x00) emit(ev::ActiveVfo{0});
          if (f_[5] == 0x01) emit(ev::ActiveVfo{1});
        }
        break;
      case 0x0F:
        if (len_ >= 7) emit(ev::Split{f_[5] == 0x01});
        break;
      case 0x15:
        if (len_ >= 8) emit(ev::Meter{f_[5], level_from(6)});
        break;
      case 0x11:
        if (len_ >= 7) emit(ev::Attenuator{f_[5] == 0x20});
        break;
      case 0x14:
        if (len_ >= 8) level();
        break;
      case 0x16:
        if (len_ >= 8) function();
        break;
      case 0x1A:
        if (len_ >= 11 && f_[5] == 0x05 && f_[6] == 0x00) {
          if (f_[7] == 0x60) emit(ev::UsbRxLevel{level_from(8)});
          if (f_[7] == 0x65) emit(ev::UsbTxLevel{level_from(8)});
        }
        break;
      case 0x1C:
        if (len_ >= 8) {
          if (f_[5] == 0x00) {
            state_.transmitting = f_[6] == 0x01;
            emit(ev::Transmit{state_.transmitting});
          } else if (f_[5] == 0x01) {
            emit(ev::Tuner{f_[6] == 0x01});
          }
        }
        break;
      default:
        break;
    }
  }

 private:
  template <class E>
  void emit(E event) {
    events_.emplace_back(std::move(event));
  }

  // Level value of the data bytes from `first` up to the byte before FD.
  std::uint8_t level_from(std::size_t first) const {
    return level_value(f_.subspan(first, len_ - 1 - first));
  }

  void span_from(std::size_t x) {
    if (auto total = total_span_for_half(half_span_value(f_[x], f_[x + 1], f_[x + 2])))
      emit(ev::ScopeSpan{*total});
  }

  void frequency() {
    if (len_ < 11) return;
    const std::uint64_t hz = bcd_to_frequency(&f_[5]);
    if (hz >= kMinFrequencyHz && hz <= max_frequency_for_model(model_)) emit(ev::Frequency{hz});
  }

  void mode() {
    if (len_ < 8) return;
    const auto mode = mode_from_civ(f_[5]);
    if (!mode) return;
    if (len_ == 8) {
      emit(ev::Mode{*mode, f_[6], state_.kept_data_mode});
    } else {
      emit(ev::Mode{*mode, f_[7], f_[6] == 0x01});
    }
  }

  void level() {
    const std::uint8_t v = level_from(6);
    switch (f_[5]) {
      case 0x01:
        emit(ev::AfGain{v});
        break;
      case 0x02:
        emit(ev::RfGain{v});
        break;
      case 0x03:
        emit(ev::Squelch{v});
        break;
      case 0x06:
        emit(ev::NoiseReductionLevel{v});
        break;
      case 0x0A:
        emit(ev::RfPower{v});
        break;
      case 0x0B:
        emit(ev::MicGain{v});
        break;
      case 0x0E:
        emit(ev::CompLevel{v});
        break;
      case 0x12:
        emit(ev::NoiseBlankerLevel{v});
        break;
      case 0x15:
        emit(ev::MonitorLevel{v});
        break;
      default:
        break;
    }
  }

  void function() {
    switch (f_[5]) {
      case 0x02:
        emit(ev::Preamp{f_[6]});
        break;
      case 0x12:
        emit(ev::Agc{f_[6]});
        break;
      case 0x22:
        emit(ev::NoiseBlanker{f_[6] == 0x01});
        break;
      case 0x40:
        emit(ev::NoiseReduction{f_[6] == 0x01});
        break;
      default:
        break;
    }
  }

  // 27 15: span reply (b6 scope, b7..b11 the half span). 27 00: one division of a
  // sweep: b6 scope, b7 division number, b8 division count, b9.. points; the first
  // division is a header (b9 mode, b10..b14 centre, b15..b19 half span).
  void scope() {
    if (len_ < 9) return;
    if (f_[5] == 0x15) {
      if (len_ >= 13) span_from(8);
      return;
    }
    if (f_[5] != 0x00) return;
    const std::uint8_t division = f_[7];
    if (division == 0x01) {
      state_.scope_buffer.clear();
      if (len_ >= 22 && (f_[9] == 0x00 || f_[9] == 0x02)) span_from(16);
    } else if (division >= 0x02 && division <= 0x11) {
      if (len_ >= 10) {
        auto& buf = state_.scope_buffer;
        buf.insert(buf.end(), f_.begin() + 9, f_.begin() + static_cast<std::ptrdiff_t>(len_ - 1));
      }
      if (state_.scope_buffer.size() >= kSweepPoints) {
        emit(ev::ScopeWaveform{state_.scope_buffer});
        state_.scope_buffer.clear();
      }
    }
  }

  std::span<const std::uint8_t> f_;
  std::size_t len_;
  std::uint8_t model_;
  ParserState& state_;
  std::vector<RadioEvent>& events_;
};

std::size_t find_pair(const std::vector<std::uint8_t>& buf, std::size_t from) {
  for (std::size_t i = from; i + 1 < buf.size(); ++i) {
    if (buf[i] == kCivPreamble && buf[i + 1] == kCivPreamble) return i;
  }
  return buf.size();
}

void erase_front(std::vector<std::uint8_t>& buf, std::size_t n) {
  buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
}

// Keeps only a last FE, the one byte of junk that may still begin a frame.
void drop_junk(std::vector<std::uint8_t>& buf) {
  const bool keep_last = !buf.empty() && buf.back() == kCivPreamble;
  buf.clear();
  if (keep_last) buf.push_back(kCivPreamble);
}

}  // namespace

void extract_and_decode(std::vector<std::uint8_t>& buffer, std::uint8_t radio_address,
                        std::uint8_t model, ParserState& state, Instant now,
                        std::vector<RadioEvent>& events, ConsoleSink& console) {
  std::size_t start = 0;  // bytes before `start` are consumed, erased once at the end
  while (buffer.size() - start >= 2) {
    const std::size_t p = find_pair(buffer, start);
    if (p == buffer.size()) {
      // No frame start at all (a wrong baud rate, line noise): keep it while it is
      // small, it costs nothing; beyond the limit only a trailing FE is worth keeping.
      if (buffer.size() - start > kReceiveBufferLimit) {
        erase_front(buffer, start);
        drop_junk(buffer);
        return;
      }
      break;
    }
    const auto fd =
        std::find(buffer.begin() + static_cast<std::ptrdiff_t>(p + 2), buffer.end(), kCivEnd);
    if (fd == buffer.end()) {
      // A frame start without an end. Past the limit the oldest starts are given up,
      // each up to and including its first FE, until what remains fits.
      erase_front(buffer, start);
      start = 0;
      if (buffer.size() > kReceiveBufferLimit) {
        const std::size_t must_drop = buffer.size() - kReceiveBufferLimit;
        std::size_t q = find_pair(buffer, 0);
        while (q < buffer.size() && q + 1 < must_drop) q = find_pair(buffer, q + 1);
        if (q < buffer.size()) {
          erase_front(buffer, q + 1);
        } else {
          drop_junk(buffer);
        }
      }
      return;
    }
    const std::size_t end = static_cast<std::size_t>(fd - buffer.begin());
    // FE is never a data byte, so a later FE FE before this FD means the earlier
    // start lost its end (a dropped byte, a stray preamble): the frame begins at
    // the last start, and what came before it is junk, not part of the frame.
    std::size_t begin = p;
    for (std::size_t i = end - 2; i > p; --i) {
      if (buffer[i] == kCivPreamble && buffer[i + 1] == kCivPreamble) {
        begin = i;
        break;
      }
    }
    const std::span<const std::uint8_t> frame(buffer.data() + begin, end - begin + 1);
    start = end + 1;

    // Only frames from our radio to us (or to everyone) count; our own requests
    // echoed back on the shared CI-V line carry E0 as source and are dropped.
    if (frame.size() < 6) continue;
    if (frame[2] != kCivController && frame[2] != kCivBroadcast) continue;
    if (frame[3] != radio_address) continue;

    state.last_frame_at = now;
    if (!state.radio_active) console.out(kRadioActiveLine);
    state.radio_active = true;
    state.power_on_pending = false;
    FrameDecoder(frame, model, state, events).decode();
  }
  erase_front(buffer, start);
}

}  // namespace corvane
