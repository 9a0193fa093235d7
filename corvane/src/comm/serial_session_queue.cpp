#include "comm/serial_session_queue.h"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <utility>
#include <vector>

#include "comm/civ_frame.h"

namespace corvane {

namespace {

using KindSet = std::bitset<std::variant_size_v<RadioCommand>>;

bool is_ptt(const RadioCommand& c) { return std::holds_alternative<cmd::SetPtt>(c); }

bool is_ptt_release(const RadioCommand& c) {
  const auto* ptt = std::get_if<cmd::SetPtt>(&c);
  return ptt && !ptt->transmit;
}

// Commands that change which VFO the following ones act on: a frequency or level
// on one side of them must never be merged with one on the other side.
bool is_vfo_barrier(const RadioCommand& c) {
  return std::holds_alternative<cmd::SelectVfo>(c) || std::holds_alternative<cmd::SetSplit>(c) ||
         std::holds_alternative<cmd::ExchangeVfo>(c) || std::holds_alternative<cmd::EqualizeVfo>(c);
}

// Commands that the ones after them depend on. Around a PTT command nothing moves:
// the transmitter is keyed on the frequency, VFO, mode and power asked before it.
bool is_order_barrier(const RadioCommand& c) { return is_vfo_barrier(c) || is_ptt(c); }

// Actions (VFO swap, A=B, power, end) keep every copy; everything else sets a state.
bool is_action(const RadioCommand& c) {
  return std::holds_alternative<cmd::ExchangeVfo>(c) ||
         std::holds_alternative<cmd::EqualizeVfo>(c) ||
         std::holds_alternative<cmd::SetPowerSwitch>(c) ||
         std::holds_alternative<cmd::EndSession>(c);
}

// What the radio is told to tune and transmit with: never given up at the limit.
bool is_kept(const RadioCommand& c) {
  return is_action(c) || is_order_barrier(c) || std::holds_alternative<cmd::SetFrequency>(c) ||
         std::holds_alternative<cmd::SetMode>(c) || std::holds_alternative<cmd::SetDataMode>(c);
}

// Marks, from the back, each command that a later one of its kind supersedes
// with no order barrier between them: giving it up changes only an intermediate
// state, never what the radio ends with.
std::vector<bool> superseded_marks(const std::deque<RadioCommand>& queue) {
  std::vector<bool> marks(queue.size(), false);
  KindSet later;
  for (std::size_t i = queue.size(); i > 0; --i) {
    const RadioCommand& c = queue[i - 1];
    marks[i - 1] = later.test(c.index());
    if (is_order_barrier(c)) later.reset();
    later.set(c.index());
  }
  return marks;
}

// Gives up to `excess` commands that `may_go` accepts, oldest first, those that a
// later command supersedes before any other. One pass over the queue, whatever
// the number given up.
template <class Pred>
std::size_t give_up_oldest(std::deque<RadioCommand>& queue, std::size_t excess, Pred may_go,
                           bool superseded_only) {
  if (excess == 0) return 0;
  const std::vector<bool> superseded = superseded_marks(queue);
  std::vector<bool> goes(queue.size(), false);
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < queue.size() && chosen < excess; ++i) {
    if (superseded[i] && may_go(queue[i])) {
      goes[i] = true;
      ++chosen;
    }
  }
  for (std::size_t i = 0; !superseded_only && i < queue.size() && chosen < excess; ++i) {
    if (!goes[i] && may_go(queue[i])) {
      goes[i] = true;
      ++chosen;
    }
  }
  if (chosen == 0) return 0;
  std::deque<RadioCommand> kept;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (!goes[i]) kept.push_back(std::move(queue[i]));
  }
  queue = std::move(kept);
  return chosen;
}

bool is_ptt_on(const RadioCommand& c) { return is_ptt(c) && !is_ptt_release(c); }

// Which VFO, on what frequency and in what mode: what the radio is tuned with.
bool is_vfo_setting(const RadioCommand& c) {
  return is_vfo_barrier(c) || std::holds_alternative<cmd::SetFrequency>(c) ||
         std::holds_alternative<cmd::SetMode>(c) || std::holds_alternative<cmd::SetDataMode>(c);
}

// What the radio is tuned and keyed with: worth keeping while the port is closed.
bool is_held_kind(const RadioCommand& c) { return is_vfo_setting(c) || is_ptt(c); }

// A flood that nothing else shrinks: its transmissions are given up (a keying on
// part of what was asked is worse than none) and the transmitter is released
// first, also when it was keyed before the flood began. With the PTT commands
// gone their settings merge; if the queue is still longer than `target`, its
// oldest commands go, the release excepted, so nothing is reordered.
void give_up_keying(std::deque<RadioCommand>& queue, std::size_t target) {
  std::erase_if(queue, is_ptt);
  coalesce_commands(queue);
  if (queue.size() + 1 > target) {
    const auto excess =
        static_cast<std::ptrdiff_t>(queue.size() + 1 - std::max<std::size_t>(target, 1));
    queue.erase(queue.begin(), queue.begin() + excess);
  }
  queue.push_front(cmd::SetPtt{false});
}

// Past the limit, the bound's passes each cost the queue's length. Run on every
// push of a flood whose commands must all be kept, they would cost it the
// square of its size; beyond twice the limit they run each time the queue has
// grown by another limit's worth, and the hard limit trims with room to spare.
bool bound_due(std::size_t size, std::size_t limit, std::size_t hard_limit) {
  return size <= 2 * limit || size % std::max<std::size_t>(limit, 1) == 0 || size > hard_limit;
}

}  // namespace

void coalesce_commands(std::deque<RadioCommand>& queue) {
  if (queue.size() < 2) return;
  KindSet seen;
  std::deque<RadioCommand> kept;
  // From the back: the first command of a coalescing kind met is the latest one.
  for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
    if (is_coalescing(*it)) {
      if (seen.test(it->index())) continue;
      seen.set(it->index());
    } else if (!is_action(*it) && !kept.empty() && kept.front().index() == it->index() &&
               (!is_ptt_release(*it) || is_ptt_release(kept.front()))) {
      // Directly followed by a newer setting of the same kind. A release followed
      // by a PTT on is not one: the transmitter must drop between them (a client
      // that leaves, the next one that keys).
      continue;
    }
    // What stands before a barrier is never merged with what follows it.
    if (is_order_barrier(*it)) seen.reset();
    kept.push_front(std::move(*it));
  }
  queue = std::move(kept);
}

PushOutcome push_bounded(std::deque<RadioCommand>& queue, RadioCommand command, std::size_t limit,
                         std::size_t hard_limit) {
  queue.push_back(std::move(command));
  if (queue.size() <= limit || !bound_due(queue.size(), limit, hard_limit)) {
    return PushOutcome::Queued;
  }
  coalesce_commands(queue);
  if (queue.size() > limit) {
    (void)give_up_oldest(
        queue, queue.size() - limit, [](const RadioCommand& c) { return !is_kept(c); }, false);
  }
  if (queue.size() <= hard_limit) return PushOutcome::Queued;
  // Trimmed a quarter below the hard limit, so that the next pushes cost little.
  // Superseded settings alone must leave an eighth of room, or a flood that
  // adds one at a time would pay a pass over the queue on each push.
  const std::size_t target = hard_limit - hard_limit / 4;
  (void)give_up_oldest(
      queue, queue.size() - std::min(queue.size(), target),
      [](const RadioCommand& c) { return !is_action(c) && !is_order_barrier(c); }, true);
  if (queue.size() <= hard_limit - hard_limit / 8) return PushOutcome::Queued;
  give_up_keying(queue, target);
  return PushOutcome::KeyingGivenUp;
}

PushOutcome enqueue_command(std::deque<RadioCommand>& queue, RadioCommand command) {
  if (is_ptt_release(command)) {
    std::erase_if(queue, is_ptt);
    queue.push_front(std::move(command));
    return PushOutcome::Queued;
  }
  return push_bounded(queue, std::move(command));
}

void AskedOrders::note(const RadioCommand& command) {
  kinds.set(command.index());
  if (is_ptt_on(command)) keyed = true;
  if (is_vfo_setting(command)) vfo_settings = true;
}

void place_state_push(std::deque<RadioCommand>& queue, std::deque<RadioCommand> push,
                      const AskedOrders& asked) {
  if (asked.keyed) return;
  std::erase_if(push, [&](const RadioCommand& c) {
    return asked.kinds.test(c.index()) || (asked.vfo_settings && is_vfo_setting(c));
  });
  for (RadioCommand& c : push) (void)enqueue_command(queue, std::move(c));
}

void stamp_key(RadioCommand& command, Instant now) {
  auto* ptt = std::get_if<cmd::SetPtt>(&command);
  if (ptt && ptt->transmit && !ptt->asked_at) ptt->asked_at = now;
}

bool key_too_late(const RadioCommand& command, Instant now) {
  const auto* ptt = std::get_if<cmd::SetPtt>(&command);
  return ptt && ptt->transmit && ptt->asked_at && now - *ptt->asked_at > kHeldKeyLimit;
}

HeldOrders::Outcome HeldOrders::hold(RadioCommand command, Instant now) {
  if (!is_held_kind(command)) return Outcome::NotKept;
  if (const auto* ptt = std::get_if<cmd::SetPtt>(&command); ptt && ptt->asked_at) {
    now = std::min(now, *ptt->asked_at);
  }
  if (is_ptt_release(command)) {
    // As in the queue: the release goes first and voids every PTT held.
    std::erase_if(held_, [](const Held& h) { return is_ptt(h.command); });
    held_.push_front({std::move(command), now});
    return Outcome::Kept;
  }
  if (!is_order_barrier(command)) {
    // The newest of a kind replaces an older one unless a PTT or VFO command
    // stands between them.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
      if (is_order_barrier(it->command)) break;
      if (it->command.index() == command.index()) {
        held_.erase(std::next(it).base());
        break;
      }
    }
  }
  held_.push_back({std::move(command), now});
  // Only a peer that alternates VFOs for ever gets here; it loses its oldest
  // orders and its keying, never their order.
  if (held_.size() <= kCommandQueueLimit) return Outcome::Kept;
  const bool keyed = std::erase_if(held_, [](const Held& h) { return is_ptt_on(h.command); }) > 0;
  // A release, always at the head, is never given up.
  const auto first = held_.begin() + (is_ptt_release(held_.front().command) ? 1 : 0);
  const auto excess = static_cast<std::ptrdiff_t>(held_.size() - kCommandQueueLimit);
  if (excess > 0) held_.erase(first, first + excess);
  return keyed ? Outcome::KeyingGivenUp : Outcome::Kept;
}

bool HeldOrders::holds_release() const {
  return !held_.empty() && is_ptt_release(held_.front().command);
}

bool HeldOrders::take_release() {
  if (!holds_release()) return false;
  held_.pop_front();
  return true;
}

void HeldOrders::keep_release_only() {
  std::erase_if(held_, [](const Held& h) { return !is_ptt_release(h.command); });
}

bool HeldOrders::expire(Instant now) {
  return std::erase_if(held_, [now](const Held& h) {
           return is_ptt_on(h.command) && now - h.at >= kHeldKeyLimit;
         }) > 0;
}

std::optional<Instant> HeldOrders::next_expiry() const {
  std::optional<Instant> first;
  for (const Held& h : held_) {
    if (is_ptt_on(h.command) && (!first || h.at < *first)) first = h.at;
  }
  if (first) *first += kHeldKeyLimit;
  return first;
}

bool HeldOrders::release_into(std::deque<RadioCommand>& queue, Instant now) {
  const bool late = expire(now);
  // A release already queued is newer than any PTT on held.
  if (std::any_of(queue.begin(), queue.end(), is_ptt_release)) {
    std::erase_if(held_, [](const Held& h) { return is_ptt_on(h.command); });
  }
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) queue.push_front(std::move(it->command));
  held_.clear();
  return late;
}

}  // namespace corvane
