// What the radio was last told, by whoever told it: the session reports each
// setting as it writes it, so the GUI, the virtual CAT ports and a remote
// client see it at once instead of at the next poll, and a poll's answer that
// crossed the write on the line does not undo it for them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "comm/radio_messages.h"
#include "support/clock.h"

namespace corvane {

// A poll's answer reaches the session within a few tens of milliseconds of its
// request; one that arrives this long after a write is the radio's own state.
inline constexpr Duration kCrossingWindow = milliseconds(500);

class ToldRadio {
 public:
  // The events that tell what a command just written to the radio set: the
  // frequency, the mode with its filter and data flag, the VFO, the transmit
  // state. None for the other commands (levels and switches are the radio's to
  // report), nor for a data-mode change before any mode is known.
  std::vector<RadioEvent> wrote(const RadioCommand& command, std::uint8_t filter, bool data_mode,
                                Instant now);

  // Takes a report of the radio into account. False when it is the answer to a
  // poll that crossed a write: within kCrossingWindow of the write, the very
  // value that the write replaced.
  bool take_report(const RadioEvent& report, Instant now);

 private:
  template <class T>
  struct Replaced {
    T value{};
    Instant until{};
  };
  template <class T>
  static bool crossed(const std::optional<Replaced<T>>& r, const T& value, Instant now) {
    return r && now < r->until && r->value == value;
  }

  std::uint8_t vfo_ = 0;
  std::optional<ev::Mode> mode_[2];
  std::optional<std::uint64_t> frequency_;
  std::optional<bool> transmit_;
  std::optional<Replaced<std::uint64_t>> replaced_frequency_;
  std::optional<Replaced<ev::Mode>> replaced_mode_;
  std::optional<Replaced<bool>> replaced_transmit_;
};

}  // namespace corvane
