// The RC-28 thread: attach, serve, and attach again after an unplug.
#include <algorithm>

#include "comm_rc28/rc28.h"

namespace corvane {

namespace {

constexpr auto kRetryPause = seconds(1);
// The retry pause is slept in slices this long, so a stop is seen within one.
constexpr auto kPauseSlice = milliseconds(50);

struct KnobState {
  Rc28LedWord leds = kRc28InitialLeds;  // last LED word applied, kept across replugs
  std::array<bool, 3> buttons_sent{};   // all released at start
  bool hid_ready = false;
};

void post(Rc28Params& p, Rc28Event word) {
  (void)p.events.send(word);  // a GUI that has gone is not our concern
  if (p.waker) p.waker->request_redraw();
}

// Sleeps `total` unless stopped first. False once stopped.
bool pause(Rc28Params& p, Duration total) {
  if (p.stop_signal) {
    // One wake-up a second while no knob is there, instead of twenty.
    if (!stop_requested(p.stop)) (void)p.stop_signal->wait_for(total);
    return !stop_requested(p.stop);
  }
  for (Duration left = total; left > Duration::zero(); left -= kPauseSlice) {
    if (stop_requested(p.stop)) return false;
    p.clock->sleep_for(std::min<Duration>(left, kPauseSlice));
  }
  return !stop_requested(p.stop);
}

// Waits until a knob opens. Gives up only on a stop (nothing then): without a
// knob the thread keeps looking.
std::unique_ptr<Rc28Device> attach(Rc28Params& p, KnobState& s) {
  for (;;) {
    if (stop_requested(p.stop)) return nullptr;
    if (!s.hid_ready) {
      if (!p.backend->init().ok()) {
        if (!pause(p, kRetryPause)) return nullptr;
        continue;
      }
      s.hid_ready = true;
    }
    p.backend->enumerate();
    auto device = p.backend->open();
    if (device.ok() && device.value()) return std::move(device.value());
    if (!pause(p, kRetryPause)) return nullptr;
  }
}

enum class Served { Lost, LedChannelClosed, Stopped };

Served serve(Rc28Params& p, KnobState& s, Rc28Device& device) {
  std::array<std::uint8_t, kRc28InputReportMax> buffer{};
  for (;;) {
    if (stop_requested(p.stop)) return Served::Stopped;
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
    if (!device) return;
    post(params, kRc28KnobOpened);
    (void)device->write(rc28_output_report(state.leds));

    const Served served = serve(params, state, *device);
    if (served != Served::Lost) {
      device->close();
      return;
    }
    post(params, kRc28KnobLost);
    const bool stopped = !pause(params, kRetryPause);
    device->close();
    if (stopped) return;
  }
}

Result<WorkerThread> start_rc28_thread(Rc28Params params) {
  StopFlag stop = params.stop;
  if (!params.stop_signal) params.stop_signal = make_wake_signal();
  WakeSignalPtr signal = params.stop_signal;
  return WorkerThread::start(
      std::move(stop), [params = std::move(params)]() mutable { rc28_thread(std::move(params)); },
      [signal] { signal->raise(); });
}

}  // namespace corvane
