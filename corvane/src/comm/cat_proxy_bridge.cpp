// Request handling of a virtual CAT port: the bridge plays the radio towards a
// CAT program, answering from its cache and forwarding what it can carry out.
#include <algorithm>
#include <variant>

#include "comm/cat_proxy.h"
#include "comm/civ_frame.h"

namespace corvane {

namespace {

constexpr std::uint8_t kCmdReadFrequency = 0x03;
constexpr std::uint8_t kCmdReadMode = 0x04;
constexpr std::uint8_t kCmdSetFrequency = 0x05;
constexpr std::uint8_t kCmdTransceiverState = 0x1C;
constexpr std::uint8_t kSubPtt = 0x00;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Position of the first FE FE pair at or after `from`, or npos.
std::size_t find_preamble(const std::vector<std::uint8_t>& b, std::size_t from = 0) {
  for (std::size_t i = from; i + 1 < b.size(); ++i) {
    if (b[i] == kCivPreamble && b[i + 1] == kCivPreamble) return i;
  }
  return kNotFound;
}

// A radio refuses a frequency whose digits are not decimal.
bool is_bcd(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if ((bytes[i] >> 4) > 9 || (bytes[i] & 0x0F) > 9) return false;
  }
  return true;
}

}  // namespace

CatBridge::CatBridge(std::uint8_t radio_address, std::uint8_t model)
    : radio_address_(radio_address), model_(model) {}

void CatBridge::forwarded_frequency(std::uint64_t hz, Instant now) {
  if (!hold_frequency_until_ || now >= *hold_frequency_until_) replaced_frequencies_.clear();
  CatCache& cache = cache_mut();
  if (hz != cache.frequency) replaced_frequencies_.push_back(cache.frequency);
  cache.frequency = hz;
  hold_frequency_until_ = now + kForwardedFrequencyHold;
}

void CatBridge::forwarded_ptt(bool transmit) { key_ = transmit ? Key::Asked : Key::None; }

void CatBridge::apply_event(const RadioEvent& event, Instant now) {
  if (std::holds_alternative<ev::Status>(event)) {
    reachable_ = false;
    return;
  }
  if (const auto* t = std::get_if<ev::Transmit>(&event)) {
    transmitting_ = t->on;
    // The program's key is the radio's until a release of the radio follows it;
    // a receive state reported before the key was written (a poll that crossed
    // it) is not that release.
    if (t->on && key_ == Key::Asked) key_ = Key::Held;
    if (!t->on && key_ == Key::Held) key_ = Key::None;
    // A key given up (the radio not keyed after all) says nothing of the radio.
    if (!t->on) return;
  }
  reachable_ = true;
  if (const auto* f = std::get_if<ev::Frequency>(&event)) {
    const bool held = hold_frequency_until_ && now < *hold_frequency_until_;
    if (held && std::find(replaced_frequencies_.begin(), replaced_frequencies_.end(), f->hz) !=
                    replaced_frequencies_.end()) {
      return;
    }
    cache_mut().frequency = f->hz;
  } else if (const auto* m = std::get_if<ev::Mode>(&event)) {
    CatCache& cache = cache_mut();
    cache.mode_code = mode_to_civ(m->mode);
    cache.filter = m->filter;
    cache.data_mode = m->data;
  } else if (const auto* v = std::get_if<ev::ActiveVfo>(&event)) {
    active_vfo_ = v->vfo == 0 ? 0 : 1;
  }
}

void CatBridge::heard_request(Instant now) {
  // A silence that would have judged the program gone ends its rhythm: what
  // talks after it (the program started again, another program) is timed
  // afresh, not against the gap.
  if (last_heard_at_ && now - *last_heard_at_ >= silence_limit()) {
    poll_intervals_.clear();
    last_poll_at_.reset();
    polls_ = 0;
  }
  last_heard_at_ = now;
  if (last_poll_at_ && now - *last_poll_at_ < kCatPollBurst) return;
  if (last_poll_at_) {
    poll_intervals_.push_back(now - *last_poll_at_);
    if (poll_intervals_.size() > kCatRhythmWindow) poll_intervals_.erase(poll_intervals_.begin());
  }
  last_poll_at_ = now;
  ++polls_;
}

Duration CatBridge::silence_limit() const {
  if (polls_ < kCatRhythmPolls || poll_intervals_.empty()) return Duration::max();
  const Duration longest = *std::max_element(poll_intervals_.begin(), poll_intervals_.end());
  return std::max<Duration>(kCatSilenceFloor, kCatSilenceFactor * longest);
}

std::optional<Duration> CatBridge::keyer_gone(Instant now) const {
  if (key_ == Key::None || !last_heard_at_ || now <= *last_heard_at_) return std::nullopt;
  const Duration silence = now - *last_heard_at_;
  if (silence < silence_limit()) return std::nullopt;
  return silence;
}

void CatBridge::take_bytes(std::span<const std::uint8_t> bytes,
                           std::vector<std::vector<std::uint8_t>>& replies,
                           std::vector<RadioCommand>& commands, Instant now) {
  auto& b = receive_buffer_;
  b.insert(b.end(), bytes.begin(), bytes.end());
  while (b.size() >= 2) {
    std::size_t start = find_preamble(b);
    if (start == kNotFound) {
      // Without a frame start nothing kept here can become part of a frame, except a
      // last FE that may be the first half of the next preamble.
      if (b.size() > kCatReceiveBufferLimit) {
        const bool keep_last = b.back() == kCivPreamble;
        b.clear();
        if (keep_last) b.push_back(kCivPreamble);
      }
      return;
    }
    // A run of preamble bytes (a wake-up) is one preamble, as a radio reads it.
    while (start + 2 < b.size() && b[start + 2] == kCivPreamble) ++start;
    const auto end = std::find(b.begin() + static_cast<std::ptrdiff_t>(start), b.end(), kCivEnd);
    if (end == b.end()) {
      if (b.size() <= kCatReceiveBufferLimit) return;
      // A start that never ends: give it up and look for the next one.
      b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(start) + 1);
      continue;
    }
    std::vector<std::uint8_t> frame(b.begin() + static_cast<std::ptrdiff_t>(start), end + 1);
    b.erase(b.begin(), end + 1);
    const std::size_t answered = replies.size();
    answer(frame, replies, commands);
    if (replies.size() > answered) heard_request(now);
  }
}

void CatBridge::answer(const std::vector<std::uint8_t>& f,
                       std::vector<std::vector<std::uint8_t>>& replies,
                       std::vector<RadioCommand>& commands) const {
  const std::size_t len = f.size();
  // Only requests from the controller address to this radio are ours; anything
  // else on the line (other radios, other controllers) gets no answer.
  if (len < 6 || f[2] != radio_address_ || f[3] != kCivController) return;

  // Replies travel from the radio to the controller: FE FE E0 radio ... FD.
  auto reply = [&](std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> out{kCivPreamble, kCivPreamble, kCivController, radio_address_};
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(kCivEnd);
    replies.push_back(std::move(out));
  };

  const CatCache& cache = vfo_[active_vfo_];
  switch (f[4]) {
    case kCmdReadFrequency: {
      const auto bcd = frequency_to_bcd(cache.frequency);
      std::vector<std::uint8_t> body{kCmdReadFrequency};
      body.insert(body.end(), bcd.begin(), bcd.end());
      reply(std::move(body));
      return;
    }
    case kCmdReadMode:
      // The radio's own form: mode, filter (the data flag has a command of its own).
      reply({kCmdReadMode, cache.mode_code, cache.filter});
      return;
    case kCmdSetFrequency:
      // FE FE addr E0 05 + five frequency bytes + FD: at least 11 bytes.
      if (len >= 11 && is_bcd(&f[5], 5)) {
        const std::uint64_t hz = bcd_to_frequency(&f[5]);
        if (hz >= kMinFrequencyHz && hz <= max_frequency_for_model(model_)) {
          // The cache follows the radio's report, not the request.
          commands.push_back(cmd::SetFrequency{hz});
          reply({kCivOk});
          return;
        }
      }
      reply({kCivNg});
      return;
    case kCmdTransceiverState:
      // 1C 00 00 / 1C 00 01: receive / transmit. A transmitter that cannot be
      // reached is not keyed, and the program must not be told it is.
      if (len >= 8 && f[5] == kSubPtt && f[6] <= 0x01) {
        const bool transmit = f[6] == 0x01;
        if (transmit && !reachable_) {
          reply({kCivNg});
          return;
        }
        commands.push_back(cmd::SetPtt{transmit});
        reply({kCivOk});
        return;
      }
      // 1C 00 alone reads the transmit state, answered as the radio does.
      if (len == 7 && f[5] == kSubPtt) {
        reply({kCmdTransceiverState, kSubPtt, static_cast<std::uint8_t>(transmitting_ ? 1 : 0)});
        return;
      }
      reply({kCivNg});
      return;
    default:
      reply({kCivNg});
      return;
  }
}

}  // namespace corvane
