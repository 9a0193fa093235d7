// A transceiver behind the scripted port: two VFOs, a mode each, a transmitter.
// It keeps its state through the loss of its port, as a real radio does when its
// USB link drops (it goes on transmitting), and records on what it was keyed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "serial_session_harness.h"

namespace corvane::session_test {

class RadioModel {
 public:
  struct KeyDown {
    Instant at;
    std::uint64_t hz;
    std::uint8_t mode;
  };

  explicit RadioModel(std::shared_ptr<FakeClock> clock) : s_(std::make_shared<State>()) {
    s_->clock = std::move(clock);
  }

  // What the radio answers a frame written to it: its frequency or mode to a
  // read, its transmit state to 1C 00, an acknowledgement otherwise.
  Bytes respond(const Bytes& b) { return s_->respond(b); }

  // For the harness's port. The radio outlives this object there: the session
  // may still write to it (a release) as it ends.
  std::function<Bytes(const Bytes&)> responder() {
    return [s = s_](const Bytes& b) { return s->respond(b); };
  }

  bool keyed() const { return s_->keyed; }
  std::optional<Instant> released_at() const { return s_->released_at; }
  const std::vector<KeyDown>& key_downs() const { return s_->key_downs; }
  int selected() const { return s_->selected; }
  std::uint64_t hz(int v) const { return s_->vfos[v].hz; }
  std::uint8_t mode(int v) const { return s_->vfos[v].mode; }
  std::uint64_t hz() const { return s_->vfo().hz; }
  std::uint8_t mode() const { return s_->vfo().mode; }

  static Bytes frequency_body(std::uint8_t command, std::uint64_t hz) {
    Bytes body{command};
    for (int k = 0; k < 5; ++k) {
      const auto pair = static_cast<std::uint8_t>(hz % 100);
      body.push_back(static_cast<std::uint8_t>((pair / 10) << 4 | pair % 10));
      hz /= 100;
    }
    return body;
  }

 private:
  struct Vfo {
    std::uint64_t hz;
    std::uint8_t mode;
  };
  struct State {
    std::shared_ptr<FakeClock> clock;
    Vfo vfos[2] = {{14'074'000, 0x01}, {21'074'000, 0x01}};
    int selected = 0;
    bool keyed = false;
    std::optional<Instant> released_at;
    std::vector<KeyDown> key_downs;

    Vfo& vfo() { return vfos[selected]; }
    Bytes respond(const Bytes& b);
  };
  std::shared_ptr<State> s_;

  static std::uint64_t bcd(const std::uint8_t* d) {
    std::uint64_t v = 0;
    for (int k = 4; k >= 0; --k) {
      const std::uint8_t pair = d[k];
      v = v * 100 + static_cast<std::uint64_t>((pair >> 4) * 10 + (pair & 0x0F));
    }
    return v;
  }
};

inline Bytes RadioModel::State::respond(const Bytes& b) {
  if (b.size() < 6 || b[0] != 0xFE || b[1] != 0xFE || b[2] != kAddr || b.back() != 0xFD) {
    return {};
  }
  const std::size_t n = b.size() - 6;  // bytes between the command and FD
  const std::uint8_t command = b[4];
  const std::uint8_t* d = b.data() + 5;
  if (command == 0x03 && n == 0) return from_radio(frequency_body(0x03, vfo().hz));
  if (command == 0x04 && n == 0) return from_radio({0x04, vfo().mode, 0x01});
  if (command == 0x05 && n == 5) {
    vfo().hz = bcd(d);
  } else if (command == 0x06 && n == 2) {
    vfo().mode = d[0];
  } else if (command == 0x07 && n == 1 && d[0] <= 1) {
    selected = d[0];
  } else if (command == 0x1C && n == 1 && d[0] == 0x00) {
    return from_radio({0x1C, 0x00, static_cast<std::uint8_t>(keyed ? 1 : 0)});
  } else if (command == 0x1C && n == 2 && d[0] == 0x00) {
    const bool on = d[1] == 0x01;
    if (on && !keyed) key_downs.push_back({clock->now(), vfo().hz, vfo().mode});
    if (!on && keyed) released_at = clock->now();
    keyed = on;
  }
  return from_radio({0xFB});
}

}  // namespace corvane::session_test
