// The serial session's command queue: what was asked of the radio, in the order
// it was asked, with superseded settings merged away.
#pragma once

#include <bitset>
#include <cstddef>
#include <deque>
#include <optional>

#include "comm/radio_messages.h"
#include "support/clock.h"

namespace corvane {

// Length past which the queue gives up commands that nothing depends on: older
// settings of the levels and switches, never a frequency, mode, VFO, split or PTT
// command. Commands that must all be kept may take the queue beyond it.
inline constexpr std::size_t kCommandQueueLimit = 256;
// Last resort against a peer that floods the link with commands that must all be
// kept: past this length a setting superseded by a later one of its kind between
// the same two PTT or VFO commands goes (its intermediate state is lost, the end
// state is not). When that is not enough the flood's transmissions are given up:
// every queued PTT on goes, a release goes first, and what remains keeps its
// order, so the transmitter is never keyed on a setting that was left out. Each
// trim leaves a quarter of this length free, so a flood costs time in proportion
// to its size. A release is never given up.
inline constexpr std::size_t kCommandQueueHardLimit = 16 * kCommandQueueLimit;

// Whether a push gave up the flood's keying (see kCommandQueueHardLimit): the
// radio is being released, and whoever shows its transmit state must show it
// unkeyed.
enum class PushOutcome { Queued, KeyingGivenUp };

// Keeps only the latest command of each coalescing kind (is_coalescing), each at
// its own place, and of two state settings of the same kind in a row only the
// second, except a PTT release, which always stays; every other command keeps its
// order. Nothing is merged across a command
// that the ones after it depend on: a VFO select, split, swap or A=B (which VFO
// the others act on) and a PTT command (a transmitter is keyed only once
// everything asked before it has reached the radio).
void coalesce_commands(std::deque<RadioCommand>& queue);

// Appends a command. A queue past `limit` is coalesced, then gives up its oldest
// command that nothing depends on (see kCommandQueueLimit), and past `hard_limit`
// what kCommandQueueHardLimit says.
PushOutcome push_bounded(std::deque<RadioCommand>& queue, RadioCommand command,
                         std::size_t limit = kCommandQueueLimit,
                         std::size_t hard_limit = kCommandQueueHardLimit);

// A PTT release never waits behind other commands: it goes to the head of the
// queue, and every PTT command queued before it is void (the release at the head
// stands for any earlier one). Anything else is appended through push_bounded.
PushOutcome enqueue_command(std::deque<RadioCommand>& queue, RadioCommand command);

// What the clients asked of the radio in the current turn (since the Server gate
// last let a client in). The station's own orders are not a client's.
struct AskedOrders {
  std::bitset<std::variant_size_v<RadioCommand>> kinds;
  bool keyed = false;         // a PTT on among them
  bool vfo_settings = false;  // a frequency, mode, data mode, VFO or split command

  void note(const RadioCommand& command);
  void clear() { *this = {}; }
};

// The station's state push (its saved VFOs, levels and transmit state, written
// when the radio answers) never undoes an order asked since `asked` began: nothing
// of it is kept when a PTT on was asked (the transmitter keyed on what it had),
// none of its VFO settings (frequency, mode, data mode, VFO, split) when one of
// those was asked, and no setting of a kind that was asked. What remains is queued
// as any command (a release first); it touches nothing the queued orders set, so
// it may follow them, and a push taken in several pieces keeps its own order as
// long as each piece meets the same record.
void place_state_push(std::deque<RadioCommand>& queue, std::deque<RadioCommand> push,
                      const AskedOrders& asked);

// A PTT on is carried out this late at most: keying a transmitter seconds after
// the operator asked is a surprise, not a service.
inline constexpr Duration kHeldKeyLimit = std::chrono::seconds(1);

// Gives a PTT on that carries no instant of its asking the instant `now`.
void stamp_key(RadioCommand& command, Instant now);
// A PTT on asked longer than kHeldKeyLimit before `now`: it is not carried out.
bool key_too_late(const RadioCommand& command, Instant now);

// The orders taken while the radio's port is closed or being opened again (a
// Server-mode station between two clients, a port that vanished): frequency,
// mode, data mode, VFO and split settings are kept, the newest of each kind
// between two PTT or VFO commands, and go to the radio first when the port
// opens. A PTT on is kept only until kHeldKeyLimit has passed since it was
// asked. A release is never given up.
class HeldOrders {
 public:
  enum class Outcome {
    NotKept,  // not a kind that is kept: with the port closed it has no effect
    Kept,
    KeyingGivenUp,  // kept, but a held PTT on went to make room
  };
  Outcome hold(RadioCommand command, Instant now);
  // Gives up every PTT on held for longer than kHeldKeyLimit; true if any.
  bool expire(Instant now);
  // When the oldest PTT on held will be given up.
  std::optional<Instant> next_expiry() const;
  // Puts what is held at the head of `queue`, in order, as the port opens, less
  // the PTT ons that came too late; true if any did.
  bool release_into(std::deque<RadioCommand>& queue, Instant now);
  // A release is held (it stands at the head, see hold()).
  bool holds_release() const;
  // Takes the held release out, once it has been written; false if none.
  bool take_release();
  // Gives up everything but a held release (what a client that has gone asked).
  void keep_release_only();
  bool empty() const { return held_.empty(); }
  std::size_t size() const { return held_.size(); }

 private:
  struct Held {
    RadioCommand command;
    Instant at;
  };
  std::deque<Held> held_;
};

}  // namespace corvane
