/*
 * Turns radio commands and events into length-prefixed byte messages and back, and moves those
 * messages over a connected socket. Two compile-time tables drive both directions: `kTag` gives
 * each message type its number and `kFields` lists its members, so encoding and decoding walk the
 * same list and cannot drift apart. On the way out, `encode_variant` fills a Writer and
 * `write_message` sends the length and then the payload. On the way in, `read_message` has `fill`
 * append socket bytes to the caller's MessageReader, takes one whole payload out of it, and leaves
 * decoding to a separate call. The MessageReader must stay with its connection, because it may
 * hold the start of the next message.
 */
#include "comm_network/tcp_message.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "comm_network/net_socket.h"
#include "support/text.h"

namespace corvane::tcp {
namespace {

// Fields of every variant, in wire order. Variants without fields keep the
// empty default.
template <class T>
constexpr auto kFields = std::tuple<>{};

// Each entry holds pointers to members, which `encode_variant` and `decode_alternative` apply to a
// value one after the other. An alternative that has fields but no entry here still compiles: it
// goes out as a bare tag and is read back with default values, and the tag check below does not
// notice it.
template <>
constexpr auto kFields<cmd::SetFrequency> = std::tuple{&cmd::SetFrequency::hz};
// The order inside the tuple, not the order in the struct, decides the order of the bytes.
// Swapping two entries changes the wire format for both directions at once, so this station would
// still understand itself but not a peer built before the change.
template <>
constexpr auto kFields<cmd::SetMode> = std::tuple{&cmd::SetMode::mode, &cmd::SetMode::filter};
template <>
constexpr auto kFields<cmd::SetDataMode> = std::tuple{&cmd::SetDataMode::on};
// Only `transmit` travels. The `asked_at` of a PTT on is filled in by the receiving server from
// its own clock, in `stamp_arrival`.
template <>
constexpr auto kFields<cmd::SetPtt> = std::tuple{&cmd::SetPtt::transmit};
template <>
constexpr auto kFields<cmd::SelectVfo> = std::tuple{&cmd::SelectVfo::vfo};
template <>
constexpr auto kFields<cmd::SetSplit> = std::tuple{&cmd::SetSplit::on};
template <>
constexpr auto kFields<cmd::SetAfGain> = std::tuple{&cmd::SetAfGain::level};
template <>
constexpr auto kFields<cmd::SetRfGain> = std::tuple{&cmd::SetRfGain::level};
template <>
constexpr auto kFields<cmd::SetSquelch> = std::tuple{&cmd::SetSquelch::level};
template <>
constexpr auto kFields<cmd::SetMicGain> = std::tuple{&cmd::SetMicGain::level};
template <>
constexpr auto kFields<cmd::SetRfPower> = std::tuple{&cmd::SetRfPower::level};
template <>
constexpr auto kFields<cmd::SetCompLevel> = std::tuple{&cmd::SetCompLevel::level};
template <>
constexpr auto kFields<cmd::SetMonitorLevel> = std::tuple{&cmd::SetMonitorLevel::level};
template <>
constexpr auto kFields<cmd::SetPreamp> = std::tuple{&cmd::SetPreamp::value};
template <>
constexpr auto kFields<cmd::SetAttenuator> = std::tuple{&cmd::SetAttenuator::on};
template <>
constexpr auto kFields<cmd::SetAgc> = std::tuple{&cmd::SetAgc::value};
template <>
constexpr auto kFields<cmd::SetTuner> = std::tuple{&cmd::SetTuner::on};
template <>
constexpr auto kFields<cmd::SetNoiseBlanker> = std::tuple{&cmd::SetNoiseBlanker::on};
template <>
constexpr auto kFields<cmd::SetNoiseReduction> = std::tuple{&cmd::SetNoiseReduction::on};
template <>
constexpr auto kFields<cmd::SetNoiseBlankerLevel> = std::tuple{&cmd::SetNoiseBlankerLevel::level};
template <>
constexpr auto kFields<cmd::SetNoiseReductionLevel> =
    std::tuple{&cmd::SetNoiseReductionLevel::level};
template <>
constexpr auto kFields<cmd::SetScopeEnabled> = std::tuple{&cmd::SetScopeEnabled::on};
template <>
constexpr auto kFields<cmd::SetScopeSpan> = std::tuple{&cmd::SetScopeSpan::hz};
template <>
constexpr auto kFields<cmd::SetPowerSwitch> = std::tuple{&cmd::SetPowerSwitch::on};
template <>
constexpr auto kFields<cmd::SetUsbRxLevel> = std::tuple{&cmd::SetUsbRxLevel::level};
template <>
constexpr auto kFields<cmd::SetUsbTxLevel> = std::tuple{&cmd::SetUsbTxLevel::level};

template <>
constexpr auto kFields<ev::Frequency> = std::tuple{&ev::Frequency::hz};
template <>
constexpr auto kFields<ev::Mode> = std::tuple{&ev::Mode::mode, &ev::Mode::filter, &ev::Mode::data};
template <>
constexpr auto kFields<ev::ActiveVfo> = std::tuple{&ev::ActiveVfo::vfo};
template <>
constexpr auto kFields<ev::Split> = std::tuple{&ev::Split::on};
template <>
constexpr auto kFields<ev::Meter> = std::tuple{&ev::Meter::id, &ev::Meter::value};
template <>
constexpr auto kFields<ev::Transmit> = std::tuple{&ev::Transmit::on};
template <>
constexpr auto kFields<ev::AfGain> = std::tuple{&ev::AfGain::level};
template <>
constexpr auto kFields<ev::RfGain> = std::tuple{&ev::RfGain::level};
template <>
constexpr auto kFields<ev::Squelch> = std::tuple{&ev::Squelch::level};
template <>
constexpr auto kFields<ev::RfPower> = std::tuple{&ev::RfPower::level};
template <>
constexpr auto kFields<ev::MicGain> = std::tuple{&ev::MicGain::level};
template <>
constexpr auto kFields<ev::CompLevel> = std::tuple{&ev::CompLevel::level};
template <>
constexpr auto kFields<ev::MonitorLevel> = std::tuple{&ev::MonitorLevel::level};
template <>
constexpr auto kFields<ev::Preamp> = std::tuple{&ev::Preamp::value};
template <>
constexpr auto kFields<ev::Attenuator> = std::tuple{&ev::Attenuator::on};
template <>
constexpr auto kFields<ev::Agc> = std::tuple{&ev::Agc::value};
template <>
constexpr auto kFields<ev::Tuner> = std::tuple{&ev::Tuner::on};
template <>
constexpr auto kFields<ev::NoiseBlanker> = std::tuple{&ev::NoiseBlanker::on};
template <>
constexpr auto kFields<ev::NoiseReduction> = std::tuple{&ev::NoiseReduction::on};
template <>
constexpr auto kFields<ev::NoiseBlankerLevel> = std::tuple{&ev::NoiseBlankerLevel::level};
template <>
constexpr auto kFields<ev::NoiseReductionLevel> = std::tuple{&ev::NoiseReductionLevel::level};
// A field of variable length takes eight bytes of count before its content, so a sweep of 3 points
// makes a payload of 4 + 8 + 3 = 15 bytes.
template <>
constexpr auto kFields<ev::ScopeWaveform> = std::tuple{&ev::ScopeWaveform::points};
template <>
constexpr auto kFields<ev::ScopeSpan> = std::tuple{&ev::ScopeSpan::hz};
template <>
constexpr auto kFields<ev::UsbRxLevel> = std::tuple{&ev::UsbRxLevel::level};
template <>
constexpr auto kFields<ev::UsbTxLevel> = std::tuple{&ev::UsbTxLevel::level};
template <>
constexpr auto kFields<ev::Status> = std::tuple{&ev::Status::text};

// The wire tag of every message, the first four bytes of its payload. Fixed
// here rather than taken from the variants' order, so that an alternative added
// or moved in radio_messages.h cannot change what a peer reads; every
// alternative must have a tag of its own (checked below).
inline constexpr std::uint32_t kNoTag = 0xFFFFFFFF;
// An alternative without a specialization gets `kNoTag`, which `tags_complete` turns into a
// compile error, so a new message cannot be sent before it has been given a number.
template <class T>
constexpr std::uint32_t kTag = kNoTag;

template <>
constexpr std::uint32_t kTag<cmd::SetFrequency> = 0;
template <>
constexpr std::uint32_t kTag<cmd::SetMode> = 1;
template <>
constexpr std::uint32_t kTag<cmd::SetDataMode> = 2;
template <>
constexpr std::uint32_t kTag<cmd::SetPtt> = 3;
template <>
constexpr std::uint32_t kTag<cmd::SelectVfo> = 4;
// This command has no fields, so its payload is the four tag bytes alone.
template <>
constexpr std::uint32_t kTag<cmd::ExchangeVfo> = 5;
template <>
constexpr std::uint32_t kTag<cmd::EqualizeVfo> = 6;
template <>
constexpr std::uint32_t kTag<cmd::SetSplit> = 7;
template <>
constexpr std::uint32_t kTag<cmd::SetAfGain> = 8;
template <>
constexpr std::uint32_t kTag<cmd::SetRfGain> = 9;
template <>
constexpr std::uint32_t kTag<cmd::SetSquelch> = 10;
template <>
constexpr std::uint32_t kTag<cmd::SetMicGain> = 11;
template <>
constexpr std::uint32_t kTag<cmd::SetRfPower> = 12;
template <>
constexpr std::uint32_t kTag<cmd::SetCompLevel> = 13;
template <>
constexpr std::uint32_t kTag<cmd::SetMonitorLevel> = 14;
template <>
constexpr std::uint32_t kTag<cmd::SetPreamp> = 15;
template <>
constexpr std::uint32_t kTag<cmd::SetAttenuator> = 16;
template <>
constexpr std::uint32_t kTag<cmd::SetAgc> = 17;
template <>
constexpr std::uint32_t kTag<cmd::SetTuner> = 18;
template <>
constexpr std::uint32_t kTag<cmd::SetNoiseBlanker> = 19;
template <>
constexpr std::uint32_t kTag<cmd::SetNoiseReduction> = 20;
template <>
constexpr std::uint32_t kTag<cmd::SetNoiseBlankerLevel> = 21;
template <>
constexpr std::uint32_t kTag<cmd::SetNoiseReductionLevel> = 22;
template <>
constexpr std::uint32_t kTag<cmd::SetScopeEnabled> = 23;
template <>
constexpr std::uint32_t kTag<cmd::SetScopeSpan> = 24;
template <>
constexpr std::uint32_t kTag<cmd::SetPowerSwitch> = 25;
template <>
constexpr std::uint32_t kTag<cmd::SetUsbRxLevel> = 26;
template <>
constexpr std::uint32_t kTag<cmd::SetUsbTxLevel> = 27;
// With no fields either, the whole message on the wire is eight bytes: length 04 00 00 00, then
// tag 1C 00 00 00 (28).
template <>
constexpr std::uint32_t kTag<cmd::EndSession> = 28;

// Events count from 0 again. The payload does not say whether it is a command or an event; the
// direction of the link does, so the receiver must call the matching decode function. Tag 0 read
// by the wrong one would be taken for the other kind's frequency message.
template <>
constexpr std::uint32_t kTag<ev::Frequency> = 0;
template <>
constexpr std::uint32_t kTag<ev::Mode> = 1;
template <>
constexpr std::uint32_t kTag<ev::ActiveVfo> = 2;
template <>
constexpr std::uint32_t kTag<ev::Split> = 3;
template <>
constexpr std::uint32_t kTag<ev::Meter> = 4;
template <>
constexpr std::uint32_t kTag<ev::Transmit> = 5;
template <>
constexpr std::uint32_t kTag<ev::AfGain> = 6;
template <>
constexpr std::uint32_t kTag<ev::RfGain> = 7;
template <>
constexpr std::uint32_t kTag<ev::Squelch> = 8;
template <>
constexpr std::uint32_t kTag<ev::RfPower> = 9;
template <>
constexpr std::uint32_t kTag<ev::MicGain> = 10;
template <>
constexpr std::uint32_t kTag<ev::CompLevel> = 11;
template <>
constexpr std::uint32_t kTag<ev::MonitorLevel> = 12;
template <>
constexpr std::uint32_t kTag<ev::Preamp> = 13;
template <>
constexpr std::uint32_t kTag<ev::Attenuator> = 14;
template <>
constexpr std::uint32_t kTag<ev::Agc> = 15;
template <>
constexpr std::uint32_t kTag<ev::Tuner> = 16;
template <>
constexpr std::uint32_t kTag<ev::NoiseBlanker> = 17;
template <>
constexpr std::uint32_t kTag<ev::NoiseReduction> = 18;
template <>
constexpr std::uint32_t kTag<ev::NoiseBlankerLevel> = 19;
template <>
constexpr std::uint32_t kTag<ev::NoiseReductionLevel> = 20;
template <>
constexpr std::uint32_t kTag<ev::ScopeWaveform> = 21;
template <>
constexpr std::uint32_t kTag<ev::ScopeSpan> = 22;
template <>
constexpr std::uint32_t kTag<ev::UsbRxLevel> = 23;
template <>
constexpr std::uint32_t kTag<ev::UsbTxLevel> = 24;
template <>
constexpr std::uint32_t kTag<ev::Status> = 25;

// Every alternative tagged, no tag twice.
template <class Variant, std::size_t... I>
constexpr bool tags_complete(std::index_sequence<I...>) {
  // The array is constexpr, so the loops run during compilation. The `kNoTag` test is needed
  // beside the pairwise one: a single untagged alternative would differ from every other tag and
  // pass as unique.
  constexpr std::uint32_t tags[] = {kTag<std::variant_alternative_t<I, Variant>>...};
  for (std::size_t a = 0; a < sizeof...(I); ++a) {
    if (tags[a] == kNoTag) return false;
    for (std::size_t b = a + 1; b < sizeof...(I); ++b) {
      if (tags[a] == tags[b]) return false;
    }
  }
  return true;
}
static_assert(
    tags_complete<RadioCommand>(std::make_index_sequence<std::variant_size_v<RadioCommand>>{}));
static_assert(
    tags_complete<RadioEvent>(std::make_index_sequence<std::variant_size_v<RadioEvent>>{}));

// Appends values to `out` with no type or width marks between them. The member's type picks the
// overload and thereby the number of bytes, so changing a field's type in radio_messages.h changes
// the wire format even though nothing here is edited.
class Writer {
 public:
  void put(std::uint8_t v) { out.push_back(v); }
  void put(bool v) { out.push_back(v ? 1 : 0); }
  void put(std::uint32_t v) { put_le(v, 4); }
  void put(std::uint64_t v) { put_le(v, 8); }
  void put(RadioMode m) { put(mode_index(m)); }
  // The count is widened to 64 bits so that its size on the wire does not depend on the width of
  // `size_t` on this machine.
  void put(const std::vector<std::uint8_t>& bytes) {
    put(static_cast<std::uint64_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  void put(const std::string& text) {
    put(static_cast<std::uint64_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }

  Payload out;

 private:
  // Lowest byte first, by shifting rather than copying memory, so the result is the same on any
  // host byte order. For example `put_le(0xD6C090, 4)` appends 90 C0 D6 00.
  void put_le(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

// Mirror of Writer over a borrowed view: the payload must outlive the reader. A false return means
// the payload is to be given up, since the position is not put back in every case; `get_run`, for
// one, has already passed the count when it finds it too large.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

  bool get(std::uint8_t& v) {
    if (left() < 1) return false;
    v = in_[pos_++];
    return true;
  }
  // Values other than 0 and 1 are refused rather than read as true.
  bool get(bool& v) {
    std::uint8_t b = 0;
    if (!get(b) || b > 1) return false;
    v = b == 1;
    return true;
  }
  bool get(std::uint32_t& v) {
    std::uint64_t wide = 0;
    if (!get_le(wide, 4)) return false;
    v = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool get(std::uint64_t& v) { return get_le(v, 8); }
  bool get(RadioMode& m) {
    std::uint32_t index = 0;
    if (!get(index)) return false;
    auto mode = mode_from_index(index);
    if (!mode) return false;
    m = *mode;
    return true;
  }
  bool get(std::vector<std::uint8_t>& bytes) {
    std::span<const std::uint8_t> run;
    if (!get_run(run)) return false;
    bytes.assign(run.begin(), run.end());
    return true;
  }
  // The text is checked while still a view into the payload, so `text` is left untouched when the
  // bytes are refused.
  bool get(std::string& text) {
    std::span<const std::uint8_t> run;
    if (!get_run(run)) return false;
    std::string_view view(reinterpret_cast<const char*>(run.data()), run.size());
    if (!is_valid_utf8(view)) return false;
    text.assign(view);
    return true;
  }

 private:
  // Cannot wrap below zero: `pos_` moves forward only after a check that the bytes are there.
  std::size_t left() const { return in_.size() - pos_; }

  bool get_le(std::uint64_t& v, int width) {
    if (left() < static_cast<std::size_t>(width)) return false;
    v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(in_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(width);
    return true;
  }

  // A u64 count then that many bytes, the count checked against what remains
  // before anything is taken.
  bool get_run(std::span<const std::uint8_t>& run) {
    std::uint64_t count = 0;
    if (!get(count) || count > left()) return false;
    run = in_.subspan(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return true;
  }

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

// The comma fold writes the members strictly from left to right, which is what makes the tuple
// order the wire order. With an empty tuple it writes nothing after the tag.
template <class Variant>
Payload encode_variant(const Variant& value) {
  Writer w;
  std::visit(
      [&w](const auto& alt) {
        using T = std::decay_t<decltype(alt)>;
        w.put(kTag<T>);
        std::apply([&](auto... member) { (w.put(alt.*member), ...); }, kFields<T>);
      },
      value);
  // `out` is a member, not a local variable, so without the explicit move the return would copy
  // the whole buffer.
  return std::move(w.out);
}

// The message is built in a local value and placed in `out` only when every field was read, so a
// half-filled message never gets out. The `&&` fold stops at the first field that fails, and over
// an empty tuple it is true, so a bare tag is enough for a message without fields.
template <class Variant, std::size_t I>
bool decode_alternative(Reader& r, std::optional<Variant>& out) {
  using T = std::variant_alternative_t<I, Variant>;
  T alt{};
  const bool ok =
      std::apply([&](auto... member) { return (r.get(alt.*member) && ...); }, kFields<T>);
  if (ok) out.emplace(std::in_place_index<I>, std::move(alt));
  return ok;
}

// The `||` fold compares the tag with each alternative in turn and stops at the first match. The
// `, true` ends the search even if the fields then fail to decode; `out` simply stays empty.
template <class Variant, std::size_t... I>
std::optional<Variant> decode_variant(std::span<const std::uint8_t> payload,
                                      std::index_sequence<I...>) {
  Reader r(payload);
  std::uint32_t tag = 0;
  if (!r.get(tag)) return std::nullopt;
  std::optional<Variant> out;
  // An unknown tag matches no alternative and gives nothing.
  (void)((kTag<std::variant_alternative_t<I, Variant>> == tag &&
          (decode_alternative<Variant, I>(r, out), true)) ||
         ...);
  return out;
}

// Sends every byte; MSG_NOSIGNAL so that a vanished peer is an error, not a signal.
Status send_all(int fd, std::span<const std::uint8_t> bytes, std::size_t& done) {
  // `done` is kept up to date on failure too, because `write_message` needs it to tell an
  // untouched stream from a cut message. If 6 of 10 bytes are accepted, the next send starts at
  // offset 6 with 4 to go. An empty span succeeds without a call.
  done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(errno_text(errno));
    if (n == 0) return make_error("aucun octet accepté");
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

// `Done` means the wanted bytes are in the reader, `TimedOut` sets no error text, and `Failed`
// comes with one. Bytes received before a time-out stay in the reader.
enum class Fill { Done, TimedOut, Failed };

// How much one receive takes from the socket: a burst of small messages is
// taken in a few calls rather than two per message.
constexpr std::size_t kReceiveChunk = 64 * 1024;

// Receives until the reader holds at least `wanted` bytes, the deadline passes or
// the stop flag is seen (checked every 100 ms). A deadline already passed still
// takes what is waiting without blocking.
Fill fill(int fd, MessageReader& reader, std::size_t wanted,
          std::chrono::steady_clock::time_point deadline, const StopFlag& stop,
          std::string& error) {
  using namespace std::chrono;
  // The buffer is looked at before the socket, so messages received ahead of the peer's closing
  // are still handed out, and the closing is reported only once more bytes are needed.
  while (reader.buffered() < wanted) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of at most 100 ms so that a stop is noticed during a long wait: 2000 ms left
    // polls for 100, 20 left polls for 20, and a passed deadline polls for 0.
    const int rc = ::poll(&p, 1, static_cast<int>(left <= 0 ? 0 : (left < 100 ? left : 100)));
    if (rc < 0) {
      if (errno == EINTR) continue;
      error = errno_text(errno);
      return Fill::Failed;
    }
    if (rc == 0) {
      if (left <= 0) return Fill::TimedOut;
      if (stop_requested(stop)) {
        error = "arrêt demandé";
        return Fill::Failed;
      }
      continue;
    }
    // Room for what is missing, and at least one chunk of what may follow.
    const std::size_t room = std::max(wanted - reader.buffered(), kReceiveChunk);
    std::uint8_t* target = reader.reserve_tail(room);
    iovec io{target, room};
    // Aligned as a `cmsghdr` because the CMSG macros read headers of that type straight out of
    // this buffer.
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // `MSG_DONTWAIT` because the socket may be in blocking mode, as the server sets it: if the
    // poll's promise of data proves empty, the call returns EAGAIN and the loop polls again
    // instead of hanging past the deadline. Errors and hang-ups also wake the poll and are
    // reported here.
    const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
    // Saved at once, since the buffer work on the next line could change `errno`.
    const int err = errno;
    // Called on every outcome, also with 0: until then the reserved room counts as received bytes
    // in `buffered()`.
    reader.commit_tail(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) {
      // The loop finds a stamp only when the socket was set up to give one. Each new stamp
      // replaces the last, so messages that arrived in one receive share the same instant.
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec ts{};
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        reader.note_arrival(system_clock::time_point(
            duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec))));
      }
    }
    if (n > 0) continue;
    if (n == 0) {
      error = "connexion fermée par le pair";
      return Fill::Failed;
    }
    if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
      error = errno_text(err);
      return Fill::Failed;
    }
  }
  return Fill::Done;
}

}  // namespace

Payload encode_command(const RadioCommand& command) { return encode_variant(command); }

Payload encode_event(const RadioEvent& event) { return encode_variant(event); }

std::optional<RadioCommand> decode_command(std::span<const std::uint8_t> payload) {
  return decode_variant<RadioCommand>(
      payload, std::make_index_sequence<std::variant_size_v<RadioCommand>>{});
}

std::optional<RadioEvent> decode_event(std::span<const std::uint8_t> payload) {
  std::optional<RadioEvent> event = decode_variant<RadioEvent>(
      payload, std::make_index_sequence<std::variant_size_v<RadioEvent>>{});
  // The wire carries a status's text alone; its kind is read back from it.
  if (event) {
    if (auto* status = std::get_if<ev::Status>(&*event)) {
      status->kind = status_kind_of_peer_text(status->text);
    }
  }
  return event;
}

// The size limit is checked before anything is sent, so a payload that is too long leaves the
// stream intact, and the length is sure to fit the four header bytes. A payload of 300 bytes gets
// the header 2C 01 00 00.
Status write_message(int fd, std::span<const std::uint8_t> payload, bool* cut) {
  if (payload.size() > kMaxPayload) return make_error("message trop long");
  const auto n = static_cast<std::uint32_t>(payload.size());
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n >> 16),
                                  static_cast<std::uint8_t>(n >> 24)};
  std::size_t sent = 0;
  if (cut != nullptr) *cut = false;
  Status head = send_all(fd, header, sent);
  if (!head) {
    // If not one header byte was accepted, the stream still ends on a message boundary.
    if (cut != nullptr) *cut = sent > 0;
    return head;
  }
  // `send_all` resets `sent`, which now counts payload bytes only. That is why the flag below does
  // not look at it: even with 0 payload bytes sent, the header is already out.
  Status body = send_all(fd, payload, sent);
  // The length went out: whatever part of the payload did not, the peer now holds
  // the start of a message that will never end.
  if (!body && cut != nullptr) *cut = !payload.empty();
  return body;
}

std::uint8_t* MessageReader::reserve_tail(std::size_t room) {
  // Bytes already taken are dropped once they are the larger part, so a long
  // stream of messages never moves more than it keeps.
  if (start_ > 0 && start_ >= data_.size() - start_) {
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  // Remembers where real data ends. The returned pointer is good only until the buffer is next
  // resized, so each reservation must be followed by its `commit_tail` before any other use of the
  // reader.
  committed_ = data_.size();
  data_.resize(committed_ + room);
  return data_.data() + committed_;
}

// Cuts off the part of the reserved room that was not filled; `received` must not exceed that
// room.
void MessageReader::commit_tail(std::size_t received) { data_.resize(committed_ + received); }

// Looks at the length without consuming it, and returns it unchecked: callers compare it with
// `kMaxPayload` themselves. The casts come before the shifts because a byte of 0x80 or more,
// promoted to a signed int, would not fit when shifted by 24.
std::optional<std::uint32_t> MessageReader::announced_length() const {
  if (buffered() < 4) return std::nullopt;
  const std::uint8_t* h = data_.data() + start_;
  return static_cast<std::uint32_t>(h[0]) | static_cast<std::uint32_t>(h[1]) << 8 |
         static_cast<std::uint32_t>(h[2]) << 16 | static_cast<std::uint32_t>(h[3]) << 24;
}

// The caller must have made sure that 4 + `length` bytes are buffered. Taken bytes are only
// stepped over here: in a buffer of 12 bytes holding payloads of 4 and 0 bytes, `start_` goes to
// 8, then to 12, where the buffer is emptied. Otherwise `reserve_tail` drops them later.
Payload MessageReader::take(std::size_t length) {
  const auto first = data_.begin() + static_cast<std::ptrdiff_t>(start_ + 4);
  Payload payload(first, first + static_cast<std::ptrdiff_t>(length));
  start_ += 4 + length;
  if (start_ == data_.size()) {
    data_.clear();
    start_ = 0;
  }
  return payload;
}

ReadResult read_message(int fd, MessageReader& reader, const StopFlag& stop,
                        ReadTimeouts timeouts) {
  using namespace std::chrono;
  ReadResult result;
  const auto header_deadline = steady_clock::now() + milliseconds(timeouts.header_ms);
  // No stop flag is passed for the header, so this wait is bounded by `header_ms` alone; the
  // server's loop tests its own flag between passes.
  switch (fill(fd, reader, 4, header_deadline, nullptr, result.error)) {
    case Fill::TimedOut:
      result.status = ReadStatus::Nothing;
      return result;
    case Fill::Failed:
      result.status = ReadStatus::Failed;
      return result;
    case Fill::Done:
      break;
  }
  // Safe to dereference: `Done` guarantees the four length bytes.
  const std::uint32_t length = *reader.announced_length();
  // Must come before the second `fill`, which reserves room for the full announced length; a
  // length field of FF FF FF FF would otherwise ask for about 4 GiB.
  if (length > kMaxPayload) {
    result.status = ReadStatus::Failed;
    result.error = "message trop long";
    return result;
  }
  const auto body_deadline = steady_clock::now() + milliseconds(timeouts.body_ms);
  // The header stays in the buffer until `take`, so the target includes its 4 bytes. The time
  // allowed starts afresh here, and running out of it is a failure, unlike in the header wait,
  // because the peer has already committed to a message.
  switch (fill(fd, reader, 4 + std::size_t{length}, body_deadline, stop, result.error)) {
    case Fill::Done:
      result.status = ReadStatus::Payload;
      result.payload = reader.take(length);
      result.arrived_at = reader.arrived_at();
      return result;
    case Fill::TimedOut:
      result.error = "message incomplet";
      break;
    case Fill::Failed:
      break;
  }
  result.status = ReadStatus::Failed;
  return result;
}

}  // namespace corvane::tcp
