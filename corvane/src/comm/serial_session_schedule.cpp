/*
 * Decides which status question the radio is asked next, and when. Three independent timers run
 * side by side: meters, transmit state, and a slow round over the remaining settings that stops
 * while transmitting. due() hands out what has come due and moves the timers on, while next_due()
 * tells how long the caller may rest. Both work from the same stamps and intervals, and reset()
 * must set the stamps before the first call.
 */
#include "comm/serial_session_schedule.h"

#include <algorithm>

#include "comm/civ_frame.h"

namespace corvane {

namespace {

constexpr PollRequest req(std::uint8_t command) {
  return PollRequest{command, std::nullopt, {}, 0};
}
constexpr PollRequest req(std::uint8_t command, std::uint8_t sub) {
  return PollRequest{command, sub, {}, 0};
}
constexpr PollRequest req(std::uint8_t command, std::uint8_t sub, std::uint8_t a, std::uint8_t b) {
  return PollRequest{command, sub, {a, b}, 2};
}

constexpr std::array<PollRequest, kRoundRobinSize> kRoundRobin = {
    req(0x03),                    // frequency
    req(0x04),                    // mode
    req(0x07),                    // VFO
    req(0x0F),                    // split
    req(0x14, 0x01),              // AF gain
    req(0x14, 0x02),              // RF gain
    req(0x14, 0x03),              // squelch
    req(0x14, 0x0A),              // RF power
    req(0x14, 0x0B),              // microphone gain
    req(0x14, 0x0E),              // compressor
    req(0x14, 0x15),              // monitor level
    req(0x16, 0x02),              // preamplifier
    req(0x11),                    // attenuator
    req(0x16, 0x12),              // AGC
    req(0x1C, 0x01),              // tuner
    req(0x1A, 0x05, 0x00, 0x60),  // USB output level
    req(0x1A, 0x05, 0x00, 0x65),  // USB input level
    req(0x16, 0x22),              // noise blanker
    req(0x16, 0x40),              // noise reduction
    req(0x14, 0x12),              // noise blanker level
    req(0x14, 0x06),              // noise reduction level
    req(0x27, 0x15),              // scope span
};
// The span has its own, longer interval and is found by position, so it must stay the last entry
// of the table: new entries go before it.
constexpr std::size_t kScopeSpanEntry = kRoundRobinSize - 1;

constexpr std::array<std::uint8_t, 4> kTxMeters = {0x11, 0x12, 0x13, 0x14};  // Po, SWR, ALC, COMP

struct Intervals {
  Duration meter;
  Duration ptt;
  Duration round_robin;
  Duration scope_span;
};

// The sweeps take most of the line while the scope streams: everything else is
// asked half as often.
Intervals intervals(bool scope_on) {
  if (scope_on) return {milliseconds(80), milliseconds(250), milliseconds(500), milliseconds(1500)};
  return {milliseconds(40), milliseconds(150), milliseconds(250), milliseconds(750)};
}

// The wait belongs to the entry about to be asked, not the one just sent. A full round with the
// scope off takes at least 21 * 250 + 750 ms = 6 s.
Duration round_robin_interval(const Intervals& every, unsigned index) {
  return index == kScopeSpanEntry ? every.scope_span : every.round_robin;
}

}  // namespace

// Only the first extra_size bytes of `extra` are sent, so a 0x00 that is data is told apart from
// unused space.
std::vector<std::uint8_t> request_frame(std::uint8_t radio_address, const PollRequest& request) {
  return poll_frame(
      radio_address, request.command, request.sub_command,
      std::vector<std::uint8_t>(request.extra.begin(), request.extra.begin() + request.extra_size));
}

// Nothing is due at `start` itself: the first meter request comes 40 ms later, or 80 ms with the
// scope on.
void PollSchedule::reset(Instant start) {
  last_meter_poll_at = start;
  last_ptt_poll_at = start;
  last_slow_poll_at = start;
  rx_meter_toggle = false;
  tx_meter_index = 0;
  round_robin_index = 0;
}

// Stamps move to `now`, not on by one interval, so a pass that comes 200 ms late asks for one
// meter reading, not five. A request counts as asked once returned.
DueRequests PollSchedule::due(Instant now, bool transmitting, bool scope_on) {
  const Intervals every = intervals(scope_on);
  DueRequests out;
  if (now - last_meter_poll_at >= every.meter) {
    if (transmitting) {
      out.items[out.size++] = req(0x15, kTxMeters[tx_meter_index]);
      tx_meter_index = (tx_meter_index + 1) % kTxMeters.size();
    } else {
      out.items[out.size++] = req(0x15, rx_meter_toggle ? 0x02 : 0x01);
      rx_meter_toggle = !rx_meter_toggle;
    }
    last_meter_poll_at = now;
  }
  if (now - last_ptt_poll_at >= every.ptt) {
    out.items[out.size++] = req(0x1C, 0x00);
    last_ptt_poll_at = now;
  }
  // The slow stamp ages during a transmission, so after a long one the round resumes at once, at
  // the entry where it stopped.
  if (!transmitting) {
    if (now - last_slow_poll_at >= round_robin_interval(every, round_robin_index)) {
      out.items[out.size++] = kRoundRobin[round_robin_index];
      round_robin_index = (round_robin_index + 1) % kRoundRobinSize;
      last_slow_poll_at = now;
    }
  }
  return out;
}

// Must mirror the conditions of due(), or the caller would wake too early or oversleep. The
// instant may already be past when something is overdue.
Instant PollSchedule::next_due(bool transmitting, bool scope_on) const {
  const Intervals every = intervals(scope_on);
  Instant at = std::min(last_meter_poll_at + every.meter, last_ptt_poll_at + every.ptt);
  if (!transmitting) {
    at = std::min(at, last_slow_poll_at + round_robin_interval(every, round_robin_index));
  }
  return at;
}

}  // namespace corvane
