#include "comm/serial_session_queue.h"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <utility>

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

using Iter = std::deque<RadioCommand>::iterator;

// The oldest command that `may_go` accepts, preferring one that a later command
// of its kind supersedes with no order barrier between them (giving it up changes
// nothing the radio ends with).
template <class Pred>
Iter free_victim(std::deque<RadioCommand>& queue, Pred may_go) {
  KindSet later;
  Iter superseded = queue.end();
  Iter any = queue.end();
  for (auto it = queue.end(); it != queue.begin();) {
    --it;
    if (may_go(*it)) {
      if (later.test(it->index())) superseded = it;
      any = it;
    }
    if (is_order_barrier(*it)) later.reset();
    later.set(it->index());
  }
  return superseded != queue.end() ? superseded : any;
}

// The oldest state setting that a later one of its kind supersedes before the
// next PTT or VFO command: only its intermediate state is lost, and nothing that
// a PTT on depends on.
Iter superseded_in_segment(std::deque<RadioCommand>& queue) {
  KindSet later;
  Iter found = queue.end();
  for (auto it = queue.end(); it != queue.begin();) {
    --it;
    if (!is_action(*it) && !is_order_barrier(*it) && later.test(it->index())) found = it;
    if (is_order_barrier(*it)) later.reset();
    later.set(it->index());
  }
  return found;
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
// first, also when it was keyed before the flood began. With the PTT commands gone their settings
// merge; if the queue is still too long, its oldest commands go, the release excepted, so nothing
// is reordered.
void give_up_keying(std::deque<RadioCommand>& queue, std::size_t hard_limit) {
  std::erase_if(queue, is_ptt);
  coalesce_commands(queue);
  queue.push_front(cmd::SetPtt{false});
  while (queue.size() > hard_limit && queue.size() > 1) {
    queue.erase(std::next(queue.begin()));
  }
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
  if (queue.size() <= limit) return PushOutcome::Queued;
  coalesce_commands(queue);
  while (queue.size() > limit) {
    const Iter victim = free_victim(queue, [](const RadioCommand& c) { return !is_kept(c); });
    if (victim == queue.end()) break;
    queue.erase(victim);
  }
  while (queue.size() > hard_limit) {
    const Iter victim = superseded_in_segment(queue);
    if (victim == queue.end()) {
      give_up_keying(queue, hard_limit);
      return PushOutcome::KeyingGivenUp;
    }
    queue.erase(victim);
  }
  return PushOutcome::Queued;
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

HeldOrders::Outcome HeldOrders::hold(RadioCommand command, Instant now) {
  if (!is_held_kind(command)) return Outcome::NotKept;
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
  while (held_.size() > kCommandQueueLimit) held_.pop_front();
  return keyed ? Outcome::KeyingGivenUp : Outcome::Kept;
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
