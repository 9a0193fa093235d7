#include "comm/serial_session_queue.h"

#include <algorithm>
#include <bitset>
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

// The oldest state setting that a later one of its kind supersedes, across
// barriers: only its intermediate state is lost.
Iter oldest_superseded(std::deque<RadioCommand>& queue) {
  KindSet later;
  Iter found = queue.end();
  for (auto it = queue.end(); it != queue.begin();) {
    --it;
    if (!is_action(*it) && !is_ptt(*it) && later.test(it->index())) found = it;
    later.set(it->index());
  }
  return found;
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
    } else if (!is_action(*it) && !kept.empty() && kept.front().index() == it->index()) {
      // Directly followed by a newer setting of the same kind.
      continue;
    }
    // What stands before a barrier is never merged with what follows it.
    if (is_order_barrier(*it)) seen.reset();
    kept.push_front(std::move(*it));
  }
  queue = std::move(kept);
}

void push_bounded(std::deque<RadioCommand>& queue, RadioCommand command, std::size_t limit,
                  std::size_t hard_limit) {
  queue.push_back(std::move(command));
  if (queue.size() <= limit) return;
  coalesce_commands(queue);
  while (queue.size() > limit) {
    const Iter victim = free_victim(queue, [](const RadioCommand& c) { return !is_kept(c); });
    if (victim == queue.end()) break;
    queue.erase(victim);
  }
  while (queue.size() > hard_limit) {
    Iter victim = oldest_superseded(queue);
    if (victim == queue.end()) {
      victim = std::find_if(queue.begin(), queue.end(), [](const RadioCommand& c) {
        return !is_ptt(c) && !std::holds_alternative<cmd::EndSession>(c);
      });
    }
    if (victim == queue.end()) victim = queue.begin();
    queue.erase(victim);
  }
}

void enqueue_command(std::deque<RadioCommand>& queue, RadioCommand command) {
  if (is_ptt_release(command)) {
    std::erase_if(queue, is_ptt);
    queue.push_front(std::move(command));
    return;
  }
  push_bounded(queue, std::move(command));
}

}  // namespace corvane
