// Bytes of the TCP link between a Server-mode and a Client-mode station.
//
// One message: payload length n (u32 little-endian, not counting itself), then n
// payload bytes. A payload is the 32-bit little-endian wire tag of a
// RadioCommand (client to server) or RadioEvent (server to client), then that
// message's fields in declaration order: integers little-endian at full width,
// booleans one byte 0/1, a RadioMode as its u32 declaration index, byte strings and
// texts as a u64 length and the bytes. No greeting, version or acknowledgement.
// The tags are fixed one by one in tcp_message.cpp (commands 0..28, events
// 0..25, as the first stations numbered them): moving an alternative of the
// variants changes nothing on the wire.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comm/radio_messages.h"
#include "support/result.h"
#include "support/stop_flag.h"

namespace corvane::tcp {

using Payload = std::vector<std::uint8_t>;

// Largest payload either end accepts or writes. The link's own largest payloads
// (scope sweeps, status texts) are a few hundred bytes; a longer length field is
// a broken or hostile peer and closes the connection.
inline constexpr std::size_t kMaxPayload = 1024 * 1024;

Payload encode_command(const RadioCommand& command);
Payload encode_event(const RadioEvent& event);

// Nothing when the payload is rejected: too short for its variant, unknown
// tag, boolean other than 0/1, mode index above 4, a count past the end, a
// text that is not UTF-8. Bytes after the last field are ignored.
std::optional<RadioCommand> decode_command(std::span<const std::uint8_t> payload);
std::optional<RadioEvent> decode_event(std::span<const std::uint8_t> payload);

// Writes the length and then the payload (two sends, each completed over partial
// sends, never raising SIGPIPE). Fails on any send error, on a send that takes no
// byte, and on a payload above kMaxPayload. On a failure `*cut` (when given) tells
// whether part of the message had already gone out: the stream then carries a
// message that will never be whole, and the connection cannot be used any more.
Status write_message(int fd, std::span<const std::uint8_t> payload, bool* cut = nullptr);

// Bytes received from the stream and not yet handed out as messages: the rest of
// a length field cut by the header wait, and whatever arrived after the message
// just read. They belong to the stream and are kept from one read_message call to
// the next, so a burst of messages costs a few receives, not two per message.
class MessageReader {
 public:
  std::size_t buffered() const { return data_.size() - start_; }
  // A complete message waits in the buffer: read_message returns it without
  // touching the socket.
  bool has_message() const {
    auto length = announced_length();
    return length && *length <= kMaxPayload && buffered() >= 4 + std::size_t{*length};
  }

  // Used by read_message.
  std::uint8_t* reserve_tail(std::size_t room);
  void commit_tail(std::size_t received);
  std::optional<std::uint32_t> announced_length() const;
  Payload take(std::size_t length);
  // When the newest bytes received reached this machine, where the system
  // stamps them (see set_receive_timestamps).
  void note_arrival(std::chrono::system_clock::time_point at) { arrived_at_ = at; }
  std::optional<std::chrono::system_clock::time_point> arrived_at() const { return arrived_at_; }

 private:
  std::optional<std::chrono::system_clock::time_point> arrived_at_;
  std::vector<std::uint8_t> data_;
  std::size_t start_ = 0;
  std::size_t committed_ = 0;
};

enum class ReadStatus { Payload, Nothing, Failed };

struct ReadResult {
  ReadStatus status = ReadStatus::Nothing;
  Payload payload;
  std::string error;  // for Failed
  // When the message's last bytes reached this machine, where the socket
  // stamps what it receives.
  std::optional<std::chrono::system_clock::time_point> arrived_at;
};

// How long read_message waits.
struct ReadTimeouts {
  int header_ms = 20;  // for the length to (finish) arriving: Nothing when it passes
  int body_ms = 2000;  // for the payload once its length is known: Failed when it passes
};

// Reads one message from a connected socket. Nothing when no complete length
// arrived within the header wait (partial length bytes stay in `reader`); a header
// wait of 0 takes only what is already waiting. Failed
// on a socket error, the peer closing, a length above kMaxPayload, a payload not
// complete within the body wait, or a stop requested while it is awaited.
ReadResult read_message(int fd, MessageReader& reader, const StopFlag& stop = nullptr,
                        ReadTimeouts timeouts = {});

}  // namespace corvane::tcp
