// The RC-28 USB tuning knob (HID 0C26:001E): encoder steps and three buttons in,
// four LEDs out, served by one thread for the life of the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/wake_signal.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/redraw_waker.h"
#include "support/result.h"
#include "support/stop_flag.h"
#include "support/worker_thread.h"

namespace corvane {

// Thread to GUI, one 32-bit word; byte 0 is the kind:
//   0 link:    byte 1 = 1 knob opened, 0 knob lost (0x00000100 / 0x00000000);
//   1 steps:   bits 16-31 the signed step count ((steps << 16) + 1);
//   2 buttons: bytes 1, 2, 3 = buttons 0, 1, 2, 1 pressed / 0 released.
using Rc28Event = std::uint32_t;
// GUI to thread: bit 0 of byte k set lights LED k (k = 0..3); other bits ignored.
using Rc28LedWord = std::uint32_t;

inline constexpr std::uint16_t kRc28VendorId = 0x0C26;
inline constexpr std::uint16_t kRc28ProductId = 0x001E;

inline constexpr Rc28Event kRc28KnobOpened = 0x00000100;
inline constexpr Rc28Event kRc28KnobLost = 0x00000000;
inline constexpr std::uint8_t kRc28KindLink = 0;
inline constexpr std::uint8_t kRc28KindSteps = 1;
inline constexpr std::uint8_t kRc28KindButtons = 2;
// LED 3 lit, LEDs 0 to 2 dark: what the knob shows until the GUI says otherwise.
inline constexpr Rc28LedWord kRc28InitialLeds = 0x01000000;

inline constexpr std::size_t kRc28InputReportMax = 64;
inline constexpr std::size_t kRc28OutputReportSize = 33;
inline constexpr int kRc28ReadTimeoutMs = 20;

constexpr Rc28Event rc28_steps_word(std::int16_t steps) {
  return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(steps)) << 16) | kRc28KindSteps;
}
constexpr Rc28Event rc28_buttons_word(const std::array<bool, 3>& pressed) {
  return (static_cast<std::uint32_t>(pressed[2]) << 24) |
         (static_cast<std::uint32_t>(pressed[1]) << 16) |
         (static_cast<std::uint32_t>(pressed[0]) << 8) | kRc28KindButtons;
}
constexpr std::uint8_t rc28_event_kind(Rc28Event e) { return static_cast<std::uint8_t>(e & 0xFF); }
constexpr std::int16_t rc28_event_steps(Rc28Event e) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(e >> 16));
}
constexpr bool rc28_event_button(Rc28Event e, int button) {
  return ((e >> (8 * (button + 1))) & 0x01) != 0;
}

// The 33-byte output report for an LED word: report id 1, then the LED bits active
// low (bit k clear = LED k lit), then zeros.
std::array<std::uint8_t, kRc28OutputReportSize> rc28_output_report(Rc28LedWord leds);

// Turns one input report into event words (a steps word, then a buttons word when a
// button changed from `buttons_sent`, which it updates). Reports shorter than 6
// bytes or with another report id give nothing.
std::vector<Rc28Event> rc28_decode_input(std::span<const std::uint8_t> report,
                                         std::array<bool, 3>& buttons_sent);

// An opened knob.
class Rc28Device {
 public:
  virtual ~Rc28Device() = default;
  // Waits up to `timeout_ms` for an input report; the bytes read, 0 on a time-out,
  // an error when the knob failed or was unplugged.
  virtual Result<std::size_t> read_timeout(std::span<std::uint8_t> buffer, int timeout_ms) = 0;
  virtual Status write(std::span<const std::uint8_t> report) = 0;
  virtual void close() = 0;
};

// The HID layer under the knob.
class Rc28Backend {
 public:
  virtual ~Rc28Backend() = default;
  virtual Status init() = 0;
  // Refreshes the system's device list (hot-plugged knobs are seen by the next open).
  virtual void enumerate() = 0;
  virtual Result<std::unique_ptr<Rc28Device>> open() = 0;
};

// hidapi (hidraw) backend.
std::shared_ptr<Rc28Backend> hid_rc28_backend();

struct Rc28Params {
  Sender<Rc28Event> events;    // to the GUI
  Receiver<Rc28LedWord> leds;  // from the GUI; closed while open ends the thread
  WakerPtr waker = std::make_shared<NullWaker>();
  std::shared_ptr<Rc28Backend> backend = hid_rc28_backend();
  std::shared_ptr<Clock> clock = system_clock();
  ConsolePtr console = std_console();  // the thread has nothing to say today
  StopFlag stop = make_stop_flag();    // set by the thread's owner
  // Raised by the owner with the stop flag: the search's pause is then one wait
  // that the stop ends, not slices that each look at the flag. Without it (a
  // test's clock) the pause is slept on `clock`.
  WakeSignalPtr stop_signal = nullptr;
};

// Runs on the calling thread: searches for the knob once a second, then serves it;
// returns when its stop flag is set, or when it finds the LED channel closed
// while a knob is open.
void rc28_thread(Rc28Params params);

// Starts rc28_thread on a thread the caller owns (its stop flag is the params'
// one, and its stop raises the params' stop signal, made here when missing).
// The system's text when it refuses a thread.
Result<WorkerThread> start_rc28_thread(Rc28Params params);

}  // namespace corvane
