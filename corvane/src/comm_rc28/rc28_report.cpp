// RC-28 HID reports to event words and LED words to reports.
#include "comm_rc28/rc28.h"

namespace corvane {

namespace {

// Input report: 0 report id 01, 1 encoder count since the last report, 3 direction
// (1 up, 2 down), 5 buttons active low (bit k clear = button k pressed).
constexpr std::uint8_t kReportId = 0x01;
constexpr std::size_t kInputBytesUsed = 6;
constexpr std::uint8_t kDirectionUp = 1;
constexpr std::uint8_t kDirectionDown = 2;

}  // namespace

std::array<std::uint8_t, kRc28OutputReportSize> rc28_output_report(Rc28LedWord leds) {
  std::array<std::uint8_t, kRc28OutputReportSize> report{};
  report[0] = kReportId;
  std::uint8_t bits = 0x0F;
  for (int k = 0; k < 4; ++k) {
    if ((leds >> (8 * k)) & 0x01) bits &= static_cast<std::uint8_t>(~(1u << k));
  }
  report[1] = bits;
  return report;
}

std::vector<Rc28Event> rc28_decode_input(std::span<const std::uint8_t> report,
                                         std::array<bool, 3>& buttons_sent) {
  std::vector<Rc28Event> events;
  if (report.size() < kInputBytesUsed || report[0] != kReportId) return events;

  const std::uint8_t count = report[1];
  if (count != 0) {
    if (report[3] == kDirectionUp) {
      events.push_back(rc28_steps_word(static_cast<std::int16_t>(count)));
    } else if (report[3] == kDirectionDown) {
      events.push_back(rc28_steps_word(static_cast<std::int16_t>(-count)));
    }
  }

  std::array<bool, 3> pressed{};
  for (int k = 0; k < 3; ++k) pressed[k] = ((report[5] >> k) & 0x01) == 0;
  if (pressed != buttons_sent) {
    events.push_back(rc28_buttons_word(pressed));
    buttons_sent = pressed;
  }
  return events;
}

}  // namespace corvane
