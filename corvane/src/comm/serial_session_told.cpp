/*
 * Keeps the last known frequency, the mode of each VFO and the transmit state, fed from two sides:
 * wrote() for commands, take_report() for what the radio answers. When a write changes a value,
 * the old one is held with a deadline, and until then take_report() refuses a report equal to it.
 * Both work on the same members without a lock, so their calls must not overlap.
 */
#include "comm/serial_session_told.h"

#include <variant>

namespace corvane {

namespace {

bool same_mode(const ev::Mode& a, const ev::Mode& b) {
  return a.mode == b.mode && a.filter == b.filter && a.data == b.data;
}

}  // namespace

std::vector<RadioEvent> ToldRadio::wrote(const RadioCommand& command, std::uint8_t filter,
                                         bool data_mode, Instant now) {
  std::vector<RadioEvent> told;
  const Instant until = now + kCrossingWindow;
  auto tell_mode = [&](ev::Mode m) {
    auto& current = mode_[vfo_];
    // Writing the mode already held opens no new window; an earlier one keeps its value and
    // deadline.
    if (current && !same_mode(*current, m)) replaced_mode_ = Replaced<ev::Mode>{*current, until};
    current = m;
    told.push_back(m);
  };
  if (const auto* f = std::get_if<cmd::SetFrequency>(&command)) {
    if (frequency_ && *frequency_ != f->hz) {
      replaced_frequency_ = Replaced<std::uint64_t>{*frequency_, until};
    }
    frequency_ = f->hz;
    told.push_back(ev::Frequency{f->hz});
  } else if (const auto* m = std::get_if<cmd::SetMode>(&command)) {
    tell_mode(ev::Mode{m->mode, m->filter, data_mode});
  } else if (const auto* d = std::get_if<cmd::SetDataMode>(&command)) {
    if (mode_[vfo_]) tell_mode(ev::Mode{mode_[vfo_]->mode, filter, d->on});
  } else if (const auto* v = std::get_if<cmd::SelectVfo>(&command)) {
    // Any non-zero number maps to 1, which keeps the index inside mode_[2].
    vfo_ = v->vfo == 0 ? 0 : 1;
    // The other VFO's frequency is not known here until it is set or reported.
    frequency_.reset();
    replaced_frequency_.reset();
    told.push_back(ev::ActiveVfo{v->vfo});
  } else if (const auto* p = std::get_if<cmd::SetPtt>(&command)) {
    // An empty transmit_ differs from both values, so the first command also records its opposite
    // as replaced.
    if (transmit_ != p->transmit) replaced_transmit_ = Replaced<bool>{!p->transmit, until};
    transmit_ = p->transmit;
    told.push_back(ev::Transmit{p->transmit});
  }
  return told;
}

bool ToldRadio::take_report(const RadioEvent& report, Instant now) {
  if (const auto* f = std::get_if<ev::Frequency>(&report)) {
    // After a write at 0 ms changes 7000000 to 7100000, a report of 7000000 is refused at 499 ms
    // and accepted at 500 ms. A refusal leaves the state untouched.
    if (crossed(replaced_frequency_, f->hz, now)) return false;
    frequency_ = f->hz;
  } else if (const auto* m = std::get_if<ev::Mode>(&report)) {
    if (replaced_mode_ && now < replaced_mode_->until && same_mode(replaced_mode_->value, *m)) {
      return false;
    }
    mode_[vfo_] = *m;
  } else if (const auto* t = std::get_if<ev::Transmit>(&report)) {
    if (crossed(replaced_transmit_, t->on, now)) return false;
    transmit_ = t->on;
  } else if (const auto* v = std::get_if<ev::ActiveVfo>(&report)) {
    vfo_ = v->vfo == 0 ? 0 : 1;
  }
  return true;
}

}  // namespace corvane
