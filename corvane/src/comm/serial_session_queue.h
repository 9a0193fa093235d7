// The serial session's command queue: what was asked of the radio, in the order
// it was asked, with superseded settings merged away.
#pragma once

#include <cstddef>
#include <deque>

#include "comm/radio_messages.h"

namespace corvane {

// Length past which the queue gives up commands that nothing depends on: older
// settings of the levels and switches, never a frequency, mode, VFO, split or PTT
// command. Commands that must all be kept may take the queue beyond it.
inline constexpr std::size_t kCommandQueueLimit = 256;
// Last resort against a peer that floods the link with commands that must all be
// kept: past this length the oldest command superseded by a later one of its kind
// goes (its intermediate state is lost, the end state is not), else the oldest
// one that is neither PTT nor the session's end.
inline constexpr std::size_t kCommandQueueHardLimit = 16 * kCommandQueueLimit;

// Keeps only the latest command of each coalescing kind (is_coalescing), each at
// its own place, and of two state settings of the same kind in a row only the
// second; every other command keeps its order. Nothing is merged across a command
// that the ones after it depend on: a VFO select, split, swap or A=B (which VFO
// the others act on) and a PTT command (a transmitter is keyed only once
// everything asked before it has reached the radio).
void coalesce_commands(std::deque<RadioCommand>& queue);

// Appends a command. A queue past `limit` is coalesced, then gives up its oldest
// command that nothing depends on (see kCommandQueueLimit), and past `hard_limit`
// its oldest superseded one.
void push_bounded(std::deque<RadioCommand>& queue, RadioCommand command,
                  std::size_t limit = kCommandQueueLimit,
                  std::size_t hard_limit = kCommandQueueHardLimit);

// A PTT release never waits behind other commands: it goes to the head of the
// queue, and every PTT command queued before it is void. Anything else is
// appended through push_bounded.
void enqueue_command(std::deque<RadioCommand>& queue, RadioCommand command);

}  // namespace corvane
