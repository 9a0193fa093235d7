// The RC-28 thread: attach, serve, and attach again after an unplug.
#include <exception>
#include <thread>

#include "comm_rc28/rc28.h"

namespace corvane {

namespace {

constexpr auto kRetryPause = seconds(1);

struct KnobState {
  Rc28LedWord leds = kRc28InitialLeds;  // last LED word applied, kept across replugs
  std::array<bool, 3> buttons_sent{};   // all released at start
  bool hid_ready = false;
};

void post(Rc28Params& p, Rc28Event word) {
  (void)p.events.send(word);  // a GUI that has gone is not our concern
  if (p.waker) p.waker->request_redraw();
}

// Waits until a knob opens. Never gives up: without a knob the thread keeps looking.
std::unique_ptr<Rc28Device> attach(Rc28Params& p, KnobState& s) {
  for (;;) {
    if (!s.hid_ready) {
      if (!p.backend->init().ok()) {
        p.clock->sleep_for(kRetryPause);
        continue;
      }
      s.hid_ready = true;
    }
    p.backend->enumerate();
    auto device = p.backend->open();
    if (device.ok() && device.value()) return std::move(device.value());
    p.clock->sleep_for(kRetryPause);
  }
}

enum class Served { Lost, LedChannelClosed };

Served serve(Rc28Params& p, KnobState& s, Rc28Device& device) {
  std::array<std::uint8_t, kRc28InputReportMax> buffer{};
  for (;;) {
    auto n = device.read_timeout(buffer, kRc28ReadTimeoutMs);
    if (!n.ok()) return Served::Lost;
    for (Rc28Event word :
         rc28_decode_input(std::span<const std::uint8_t>(buffer.data(), *n), s.buttons_sent)) {
      post(p, word);
    }

    // LED words, oldest first, without waiting. A failed write leaves the rest
    // queued for the next pass (the read bounds how long they wait).
    for (;;) {
      auto word = p.leds.try_recv();
      if (word.disconnected()) return Served::LedChannelClosed;
      if (!word.has_value()) break;
      s.leds = *word.value;
      if (!device.write(rc28_output_report(s.leds)).ok()) break;
    }
  }
}

}  // namespace

void rc28_thread(Rc28Params params) {
  if (!params.backend) return;
  if (!params.clock) params.clock = system_clock();
  KnobState state;
  for (;;) {
    auto device = attach(params, state);
    post(params, kRc28KnobOpened);
    (void)device->write(rc28_output_report(state.leds));

    if (serve(params, state, *device) == Served::LedChannelClosed) {
      device->close();
      return;
    }
    post(params, kRc28KnobLost);
    params.clock->sleep_for(kRetryPause);
    device->close();
  }
}

bool start_rc28_thread(Rc28Params params) {
  try {
    std::thread(rc28_thread, std::move(params)).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace corvane
