/*
 * Turns the station's radio commands and events into values that can be compared and printed, and
 * converts operating modes between the enum, CI-V codes, table positions and names. Equality and
 * descriptions share one path: the variant's active alternative is viewed as a tuple of references
 * to its fields, and that tuple is either compared or printed field by field. Names come from two
 * tables read by variant index, so their order is tied to the order of the alternatives. Status
 * events are built from fixed texts plus a detail, and a status text that arrives from a peer is
 * sorted back into its kind by those same prefixes or by a key phrase.
 */
#include "comm/radio_messages.h"

#include <fmt/format.h>

#include <array>
#include <tuple>
#include <type_traits>

namespace corvane {

// Also the form used for a mode inside describe(). A value outside the five enumerators falls out
// of the switch and gives "?".
std::string_view mode_name(RadioMode mode) {
  switch (mode) {
    case RadioMode::Lsb:
      return "Lsb";
    case RadioMode::Usb:
      return "Usb";
    case RadioMode::Am:
      return "Am";
    case RadioMode::Cw:
      return "Cw";
    case RadioMode::Fm:
      return "Fm";
  }
  return "?";
}

std::string_view mode_upper_name(RadioMode mode) {
  switch (mode) {
    case RadioMode::Lsb:
      return "LSB";
    case RadioMode::Usb:
      return "USB";
    case RadioMode::Am:
      return "AM";
    case RadioMode::Cw:
      return "CW";
    case RadioMode::Fm:
      return "FM";
  }
  return "?";
}

// The codes are not contiguous: 0x04 has no mode here, so casting the byte to the enum or using it
// as an index would be wrong. On nullopt the frame decoder emits no Mode event.
std::optional<RadioMode> mode_from_civ(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return RadioMode::Lsb;
    case 0x01:
      return RadioMode::Usb;
    case 0x02:
      return RadioMode::Am;
    case 0x03:
      return RadioMode::Cw;
    case 0x05:
      return RadioMode::Fm;
    default:
      return std::nullopt;
  }
}

// Position in kAllModes, the inverse of mode_from_index. A mode missing from that table gives 0,
// which the caller cannot tell from the first entry.
std::uint32_t mode_index(RadioMode mode) {
  for (std::uint32_t i = 0; i < std::size(kAllModes); ++i) {
    if (kAllModes[i] == mode) return i;
  }
  return 0;
}

// The bound is checked before the read, so an index from outside gives nullopt rather than a read
// past the table.
std::optional<RadioMode> mode_from_index(std::uint32_t index) {
  if (index >= std::size(kAllModes)) return std::nullopt;
  return kAllModes[index];
}

namespace {

// Every message type is a plain aggregate of at most three fields; these helpers
// view one as a tuple of references so equality and descriptions need no
// hand-written list per type.
struct AnyField {
  // Declared without a body because it is named only inside requires expressions, which are never
  // evaluated. It claims to convert to whatever type a field has.
  template <class U>
  operator U() const;
};

template <class T>
constexpr int field_count() {
  // The largest count has to be tried first: an aggregate accepts fewer initialisers than it has
  // fields, so a three-field type would also pass the one-field test. A type with four fields
  // would count as three here, and the structured binding in fields_of would then fail to compile.
  if constexpr (requires { T{AnyField{}, AnyField{}, AnyField{}}; }) {
    return 3;
  } else if constexpr (requires { T{AnyField{}, AnyField{}}; }) {
    return 2;
  } else if constexpr (requires { T{AnyField{}}; }) {
    return 1;
  } else {
    return 0;
  }
}

// The tuple holds references into `value`, so it must not outlive the message it was made from.
template <class T>
auto fields_of(const T& value) {
  constexpr int n = field_count<T>();
  if constexpr (n == 3) {
    const auto& [a, b, c] = value;
    return std::tie(a, b, c);
  } else if constexpr (n == 2) {
    const auto& [a, b] = value;
    return std::tie(a, b);
  } else if constexpr (n == 1) {
    const auto& [a] = value;
    return std::tie(a);
  } else {
    (void)value;
    // Two empty tuples compare equal, so messages without fields are equal as soon as their kinds
    // match.
    return std::tie();
  }
}

// The instant a key was asked is bookkeeping of this station, not the order.
auto fields_of(const cmd::SetPtt& value) { return std::tie(value.transmit); }

// The fields_of overload for SetPtt has to stay declared above this template: its argument's
// namespace is cmd, so a later overload in this namespace would not be found and the generic one
// would be taken.
template <class V>
bool variants_equal(const V& a, const V& b) {
  // With the kinds known to match, the std::get below cannot throw. It selects by type, which
  // requires each alternative's type to occur once in the variant.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return fields_of(x) == fields_of(std::get<T>(b));
      },
      a);
}

// Entry i names alternative i of RadioCommand, counted from 0: SetAfGain is 8, SetUsbTxLevel 27.
// An alternative inserted in the middle needs its name at the same place, or every later command
// is described under a wrong name.
constexpr std::array<std::string_view, 29> kCommandNames = {"SetFrequency",
                                                            "SetMode",
                                                            "SetDataMode",
                                                            "SetPtt",
                                                            "SelectVfo",
                                                            "ExchangeVfo",
                                                            "EqualizeVfo",
                                                            "SetSplit",
                                                            "SetAfGain",
                                                            "SetRfGain",
                                                            "SetSquelch",
                                                            "SetMicGain",
                                                            "SetRfPower",
                                                            "SetCompLevel",
                                                            "SetMonitorLevel",
                                                            "SetPreamp",
                                                            "SetAttenuator",
                                                            "SetAgc",
                                                            "SetTuner",
                                                            "SetNoiseBlanker",
                                                            "SetNoiseReduction",
                                                            "SetNoiseBlankerLevel",
                                                            "SetNoiseReductionLevel",
                                                            "SetScopeEnabled",
                                                            "SetScopeSpan",
                                                            "SetPowerSwitch",
                                                            "SetUsbRxLevel",
                                                            "SetUsbTxLevel",
                                                            "EndSession"};

// Same rule for RadioEvent, but with an order of its own: RfPower comes before MicGain here and
// after it among the commands.
constexpr std::array<std::string_view, 26> kEventNames = {"Frequency",
                                                          "Mode",
                                                          "ActiveVfo",
                                                          "Split",
                                                          "Meter",
                                                          "Transmit",
                                                          "AfGain",
                                                          "RfGain",
                                                          "Squelch",
                                                          "RfPower",
                                                          "MicGain",
                                                          "CompLevel",
                                                          "MonitorLevel",
                                                          "Preamp",
                                                          "Attenuator",
                                                          "Agc",
                                                          "Tuner",
                                                          "NoiseBlanker",
                                                          "NoiseReduction",
                                                          "NoiseBlankerLevel",
                                                          "NoiseReductionLevel",
                                                          "ScopeWaveform",
                                                          "ScopeSpan",
                                                          "UsbRxLevel",
                                                          "UsbTxLevel",
                                                          "Status"};

// One overload per field type found in the messages. They must stand above describe_variant, since
// built-in types such as bool bring no namespace in which a later overload could be found.
std::string field_text(RadioMode m) { return std::string(mode_name(m)); }
std::string field_text(bool b) { return b ? "true" : "false"; }
std::string field_text(std::uint8_t v) { return fmt::format("{}", v); }
std::string field_text(std::uint32_t v) { return fmt::format("{}", v); }
std::string field_text(std::uint64_t v) { return fmt::format("{}", v); }
// Only the size is printed, so a 475-point sweep reads "475 bytes" instead of filling the line
// with numbers.
std::string field_text(const std::vector<std::uint8_t>& v) {
  return fmt::format("{} bytes", v.size());
}
std::string field_text(const std::string& s) { return fmt::format("\"{}\"", s); }
std::string field_text(ev::StatusKind kind) {
  switch (kind) {
    case ev::StatusKind::SerialLost:
      return "SerialLost";
    case ev::StatusKind::ServerLost:
      return "ServerLost";
    case ev::StatusKind::ServerAddressUnknown:
      return "ServerAddressUnknown";
    case ev::StatusKind::Info:
      break;
  }
  return "Info";
}

// Gives the name, then the fields in declaration order, for example "Mode(Usb, 1, false)". Because
// it goes through fields_of, a SetPtt shows its transmit flag but not the instant it was asked.
template <class V, std::size_t N>
std::string describe_variant(const V& v, const std::array<std::string_view, N>& names) {
  std::string out(names[v.index()]);
  std::visit(
      [&out](const auto& x) {
        std::apply(
            [&out](const auto&... f) {
              // A message without fields is printed as its bare name, without empty parentheses.
              if constexpr (sizeof...(f) > 0) {
                out += '(';
                // The comma fold runs left to right, so `first` is true for the first field alone
                // and ", " goes in front of each later one.
                bool first = true;
                ((out += (first ? "" : ", "), out += field_text(f), first = false), ...);
                out += ')';
              }
            },
            fields_of(x));
      },
      v);
  return out;
}

}  // namespace

bool operator==(const RadioCommand& a, const RadioCommand& b) { return variants_equal(a, b); }
bool operator==(const RadioEvent& a, const RadioEvent& b) { return variants_equal(a, b); }

std::string describe(const RadioCommand& c) { return describe_variant(c, kCommandNames); }
std::string describe(const RadioEvent& e) { return describe_variant(e, kEventNames); }

ev::Status status_radio_off() { return {std::string(kStatusRadioOff), ev::StatusKind::Info}; }

// The prefix must come first and unchanged, as status_kind_of_peer_text recognises the text by its
// start; `error` follows as free detail.
ev::Status status_serial_lost(std::string_view error) {
  return {std::string(kStatusSerialLostPrefix) + std::string(error), ev::StatusKind::SerialLost};
}

ev::Status status_server_lost() {
  return {std::string(kStatusServerLost), ev::StatusKind::ServerLost};
}

ev::Status status_server_address_unknown(std::string_view address) {
  return {std::string(kStatusServerAddressUnknownPrefix) + std::string(address),
          ev::StatusKind::ServerAddressUnknown};
}

// Recovers the kind when only the text is at hand. Matching is exact, including case, and whatever
// matches nothing is Info.
ev::StatusKind status_kind_of_peer_text(std::string_view text) {
  // The lost server's words count anywhere in the text, its other texts by their
  // start (the detail follows).
  constexpr std::string_view kServerLostWords = "Liaison serveur perdue";
  // Tested first, so it wins over the prefixes: a text that starts with the serial-lost prefix but
  // carries these words in its detail is ServerLost.
  if (text.find(kServerLostWords) != std::string_view::npos) return ev::StatusKind::ServerLost;
  if (text.starts_with(kStatusSerialLostPrefix)) return ev::StatusKind::SerialLost;
  if (text.starts_with(kStatusServerAddressUnknownPrefix)) {
    return ev::StatusKind::ServerAddressUnknown;
  }
  return ev::StatusKind::Info;
}

}  // namespace corvane
