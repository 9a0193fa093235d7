// Small text and number helpers: settings values, peer data, float conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

// Unsigned decimal with an optional leading "+"; no spaces, no sign "-",
// nothing after the digits; None on overflow of T.
std::optional<std::uint64_t> parse_u64(std::string_view text);

template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  static_assert(std::is_unsigned_v<T>);
  auto v = parse_u64(text);
  if (!v || *v > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*v);
}

// Signed decimal with an optional sign.
std::optional<std::int64_t> parse_i64(std::string_view text);

// A float in plain decimal (optional sign, digits, optional fraction; an
// exponent is accepted too). Rejects NaN, infinities and trailing text.
std::optional<float> parse_f32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);

// Shortest decimal text that reads back as the same float, never with an exponent
// ("1", "0.5", "-2.25", "100000000").
std::string format_f32(float value);

// The code point of the UTF-8 sequence at `i`, moving `i` past it. A byte
// that starts no well-formed sequence (overlong, surrogate, cut short) gives
// nothing and `i` moves one byte on.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// Single-byte Windows-1252 text (Latin-1 with the printable 0x80-0x9F range of
// that code page) as UTF-8. The five bytes the code page leaves undefined keep
// their C1 control code points, so no byte is lost.
std::string windows1252_to_utf8(std::string_view bytes);

// Trims ASCII white space at both ends.
std::string_view trim(std::string_view text);

// Float to integer with explicit saturation; NaN gives 0.
template <class Int, class Float>
Int saturate_cast(Float value) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
  if (std::isnan(value)) return 0;
  if (value <= static_cast<Float>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (value >= static_cast<Float>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace corvane
