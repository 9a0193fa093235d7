// The values that cross the radio link: modes, commands to the radio, events from it.
//
// The variant order of RadioCommand and RadioEvent is the wire number of the TCP
// link (32-bit variant index, then the fields in declaration order): never reorder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "comm/radio_models.h"
#include "support/clock.h"

namespace corvane {

// Operating mode, stored as its CI-V mode code. Declaration index (wire index):
// Lsb 0, Usb 1, Am 2, Cw 3, Fm 4.
enum class RadioMode : std::uint8_t { Lsb = 0x00, Usb = 0x01, Am = 0x02, Cw = 0x03, Fm = 0x05 };

inline constexpr RadioMode kAllModes[] = {RadioMode::Lsb, RadioMode::Usb, RadioMode::Am,
                                          RadioMode::Cw, RadioMode::Fm};

// "Lsb", "Usb", "Am", "Cw", "Fm".
std::string_view mode_name(RadioMode mode);
// "LSB", "USB", "AM", "CW", "FM": the stored form (memories, settings, backups).
std::string_view mode_upper_name(RadioMode mode);
std::optional<RadioMode> mode_from_civ(std::uint8_t code);
inline std::uint8_t mode_to_civ(RadioMode mode) { return static_cast<std::uint8_t>(mode); }
// Declaration index 0..4 (wire form of the TCP link).
std::uint32_t mode_index(RadioMode mode);
std::optional<RadioMode> mode_from_index(std::uint32_t index);

namespace cmd {
struct SetFrequency {
  std::uint64_t hz;
};
struct SetMode {
  RadioMode mode;
  std::uint8_t filter;
};
struct SetDataMode {
  bool on;
};
struct SetPtt {
  bool transmit;
  // When this station received the order (read off the network, sent by the
  // operator or a station program): a key is carried out within a bound of it
  // or not at all. Absent, the serial session takes the instant it takes the
  // order. Not part of the order's value: equality, descriptions and the wire
  // form leave it out.
  std::optional<Instant> asked_at{};
};
struct SelectVfo {
  std::uint8_t vfo;
};
struct ExchangeVfo {};
struct EqualizeVfo {};
struct SetSplit {
  bool on;
};
struct SetAfGain {
  std::uint8_t level;
};
struct SetRfGain {
  std::uint8_t level;
};
struct SetSquelch {
  std::uint8_t level;
};
struct SetMicGain {
  std::uint8_t level;
};
struct SetRfPower {
  std::uint8_t level;
};
struct SetCompLevel {
  std::uint8_t level;
};
struct SetMonitorLevel {
  std::uint8_t level;
};
struct SetPreamp {
  std::uint8_t value;
};
struct SetAttenuator {
  bool on;
};
struct SetAgc {
  std::uint8_t value;
};
struct SetTuner {
  bool on;
};
struct SetNoiseBlanker {
  bool on;
};
struct SetNoiseReduction {
  bool on;
};
struct SetNoiseBlankerLevel {
  std::uint8_t level;
};
struct SetNoiseReductionLevel {
  std::uint8_t level;
};
struct SetScopeEnabled {
  bool on;
};
struct SetScopeSpan {
  std::uint32_t hz;
};
struct SetPowerSwitch {
  bool on;
};
struct SetUsbRxLevel {
  std::uint8_t level;
};
struct SetUsbTxLevel {
  std::uint8_t level;
};
struct EndSession {};
}  // namespace cmd

using RadioCommand =
    std::variant<cmd::SetFrequency, cmd::SetMode, cmd::SetDataMode, cmd::SetPtt, cmd::SelectVfo,
                 cmd::ExchangeVfo, cmd::EqualizeVfo, cmd::SetSplit, cmd::SetAfGain, cmd::SetRfGain,
                 cmd::SetSquelch, cmd::SetMicGain, cmd::SetRfPower, cmd::SetCompLevel,
                 cmd::SetMonitorLevel, cmd::SetPreamp, cmd::SetAttenuator, cmd::SetAgc,
                 cmd::SetTuner, cmd::SetNoiseBlanker, cmd::SetNoiseReduction,
                 cmd::SetNoiseBlankerLevel, cmd::SetNoiseReductionLevel, cmd::SetScopeEnabled,
                 cmd::SetScopeSpan, cmd::SetPowerSwitch, cmd::SetUsbRxLevel, cmd::SetUsbTxLevel,
                 cmd::EndSession>;
static_assert(std::variant_size_v<RadioCommand> == 29);

namespace ev {
struct Frequency {
  std::uint64_t hz;
};
struct Mode {
  RadioMode mode;
  std::uint8_t filter;
  bool data;
};
struct ActiveVfo {
  std::uint8_t vfo;
};
struct Split {
  bool on;
};
struct Meter {
  std::uint8_t id;
  std::uint8_t value;
};
struct Transmit {
  bool on;
};
struct AfGain {
  std::uint8_t level;
};
struct RfGain {
  std::uint8_t level;
};
struct Squelch {
  std::uint8_t level;
};
struct RfPower {
  std::uint8_t level;
};
struct MicGain {
  std::uint8_t level;
};
struct CompLevel {
  std::uint8_t level;
};
struct MonitorLevel {
  std::uint8_t level;
};
struct Preamp {
  std::uint8_t value;
};
struct Attenuator {
  bool on;
};
struct Agc {
  std::uint8_t value;
};
struct Tuner {
  bool on;
};
struct NoiseBlanker {
  bool on;
};
struct NoiseReduction {
  bool on;
};
struct NoiseBlankerLevel {
  std::uint8_t level;
};
struct NoiseReductionLevel {
  std::uint8_t level;
};
struct ScopeWaveform {
  std::vector<std::uint8_t> points;
};
struct ScopeSpan {
  std::uint32_t hz;
};
struct UsbRxLevel {
  std::uint8_t level;
};
struct UsbTxLevel {
  std::uint8_t level;
};
// What a status means to the program; its text is for display only.
enum class StatusKind : std::uint8_t {
  Info,                  // any other report (the radio off among them)
  SerialLost,            // the serial port failed; the link opens it again
  ServerLost,            // the Client-mode link to the server is gone
  ServerAddressUnknown,  // the server's address names no host; the client retries
};
struct Status {
  std::string text;
  StatusKind kind = StatusKind::Info;
};
}  // namespace ev

using RadioEvent =
    std::variant<ev::Frequency, ev::Mode, ev::ActiveVfo, ev::Split, ev::Meter, ev::Transmit,
                 ev::AfGain, ev::RfGain, ev::Squelch, ev::RfPower, ev::MicGain, ev::CompLevel,
                 ev::MonitorLevel, ev::Preamp, ev::Attenuator, ev::Agc, ev::Tuner, ev::NoiseBlanker,
                 ev::NoiseReduction, ev::NoiseBlankerLevel, ev::NoiseReductionLevel,
                 ev::ScopeWaveform, ev::ScopeSpan, ev::UsbRxLevel, ev::UsbTxLevel, ev::Status>;
static_assert(std::variant_size_v<RadioEvent> == 26);

// Equality of two values of the same variant and fields (tests, event gate).
bool operator==(const RadioCommand& a, const RadioCommand& b);
bool operator==(const RadioEvent& a, const RadioEvent& b);
// Visible to argument-dependent lookup from inside the standard library too
// (vector ==, std::find), which looks in the alternatives' namespaces only.
namespace cmd {
using corvane::operator==;
}  // namespace cmd
namespace ev {
using corvane::operator==;
}  // namespace ev

// Short text of a command or event for diagnostics and test failures.
std::string describe(const RadioCommand& c);
std::string describe(const RadioEvent& e);

// The status texts that the link itself produces.
inline constexpr std::string_view kStatusRadioOff = "Radio hors tension (veille série active)";
inline constexpr std::string_view kStatusSerialLostPrefix = "Liaison série perdue : ";
inline constexpr std::string_view kStatusServerLost =
    "Liaison serveur perdue : le serveur distant ne répond plus.";
// Sent once per connection attempt run when the server address names no IPv4
// host; the client goes on trying.
inline constexpr std::string_view kStatusServerAddressUnknownPrefix =
    "Adresse du serveur introuvable : ";

// The link's statuses with their kinds.
ev::Status status_radio_off();
ev::Status status_serial_lost(std::string_view error);
ev::Status status_server_lost();
ev::Status status_server_address_unknown(std::string_view address);

// The kind of a status text that came from a peer station: the link's wire
// message carries the text alone, so it is recognised by the texts above.
ev::StatusKind status_kind_of_peer_text(std::string_view text);

}  // namespace corvane
