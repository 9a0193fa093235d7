/*
 * Turns the bytes of a schedule body into station records. The body is decoded as a whole first,
 * because the trimming below reads UTF-8. parse_eibi_schedule then cuts the text into lines,
 * parse_eibi_line cuts a line at its semicolons, and eibi_khz_to_hz settles whether the line
 * counts by reading its first field. An unusable line is dropped without an error. Nothing is kept
 * between calls, and the views passed around point into the caller's text until a record copies
 * its strings.
 */
#include "database/eibi_import_parse.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/text.h"

namespace corvane {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence at `i`, or 0 with `bad` set to the number of
// bytes of the maximal ill-formed subpart (at least 1).
std::size_t utf8_sequence(const unsigned char* b, std::size_t n, std::size_t i, std::size_t& bad) {
  const unsigned char c = b[i];
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2. A stray
  // continuation byte, or F5 and above, ends in the rejection below.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= n) {
      bad = k;
      return 0;
    }
    const unsigned char x = b[i + k];
    // Only the second byte can have a narrowed range. In E2 82 41 the third byte fails at k = 2,
    // so bad becomes 2 and the 41 is not counted as part of the damage.
    const bool fits = k == 1 ? (x >= lo && x <= hi) : is_continuation(x);
    if (!fits) {
      bad = k;
      return 0;
    }
  }
  return len;
}

// Code point of the well-formed sequence at the start of `s` and its length.
char32_t first_code_point(std::string_view s, std::size_t& len) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t bad = 0;
  len = utf8_sequence(b, s.size(), 0, bad);
  // Ill-formed bytes read as U+FFFD, which is no white space, so trimming stops at them instead of
  // eating them.
  if (len == 0) {
    len = bad;
    return 0xFFFD;
  }
  if (len == 1) return b[0];
  // The shift keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. The no-break space C2 A0 gives 2, then (2 << 6) | 0x20 = 0xA0.
  char32_t cp = b[0] & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (b[k] & 0x3F);
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Start of the last code point of `s` (at most 4 bytes back).
std::size_t last_code_point_start(std::string_view s) {
  // The text must not be empty, or this subtraction wraps around.
  std::size_t i = s.size() - 1;
  const std::size_t stop = s.size() >= 4 ? s.size() - 4 : 0;
  while (i > stop && is_continuation(static_cast<unsigned char>(s[i]))) --i;
  return i;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string decode_schedule_body(std::string_view bytes) {
  // The choice holds for the whole body: one ill-formed sequence anywhere makes all of it
  // Windows-1252. UTF-8 has to be tested first, since its bytes would also pass as Windows-1252
  // text.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return windows1252_to_utf8(bytes);
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t len = 0;
    if (!is_white_space(first_code_point(text, len))) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    const std::size_t start = last_code_point_start(text);
    std::size_t len = 0;
    const char32_t cp = first_code_point(text.substr(start), len);
    // The code point must reach exactly to the end of the text. After a stray continuation byte it
    // does not, and cutting len bytes would then remove the wrong ones.
    if (start + len != text.size() || !is_white_space(cp)) break;
    text.remove_suffix(len);
  }
  return text;
}

std::optional<std::uint64_t> eibi_khz_to_hz(std::string_view field) {
  // Grammar: [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
  std::size_t i = 0;
  const std::size_t n = field.size();
  bool negative = false;
  if (i < n && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const std::size_t mantissa_start = i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < n && is_digit(field[i])) ++i, ++int_digits;
  const std::size_t int_end = i;
  if (i < n && field[i] == '.') {
    ++i;
    while (i < n && is_digit(field[i])) ++i, ++frac_digits;
  }
  // A sign or a point alone is no number. Past this test the field is not empty, so reading
  // field[0] below is valid.
  if (int_digits + frac_digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  std::int64_t exponent = 0;
  if (i < n && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) exp_negative = field[i++] == '-';
    if (i >= n || !is_digit(field[i])) return std::nullopt;
    while (i < n && is_digit(field[i])) {
      // Further exponent digits are read but no longer added, which keeps the value below ten
      // million and free of overflow.
      if (exponent < 1'000'000) exponent = exponent * 10 + (field[i] - '0');
      ++i;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != n) return std::nullopt;

  // from_chars reads the validated text without any locale; it takes no '+'.
  const std::size_t from = field[0] == '+' ? 1 : 0;
  double khz = 0.0;
  auto [end, ec] = std::from_chars(field.data() + from, field.data() + n, khz);
  if (ec == std::errc::result_out_of_range) {
    // Decimal magnitude of the leading digit tells overflow from underflow.
    std::int64_t magnitude = exponent;
    std::size_t k = mantissa_start;
    while (k < int_end && field[k] == '0') ++k;
    // The value is taken as 0.d... times ten to the magnitude. "1e400" gives 400 + 1 = 401, so
    // infinity; "0.001e-400" gives -400 - 2 = -402, so zero.
    if (k < int_end) {
      magnitude += static_cast<std::int64_t>(int_end - k);
    } else {
      k = int_end + 1;
      while (k < mantissa_end && field[k] == '0') ++k, --magnitude;
    }
    khz = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) khz = -khz;
  } else if (ec != std::errc() || end != field.data() + n) {
    return std::nullopt;
  }
  const double hz = khz * 1000.0;
  // The maximum rounds up to 2^64 as a double, so equality must saturate as well.
  if (hz >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return saturate_cast<std::uint64_t>(hz);
}

std::optional<EibiStation> parse_eibi_line(std::string_view line) {
  if (line.substr(0, 3) == "kHz") return std::nullopt;
  if (trim_white_space(line).empty()) return std::nullopt;
  std::string_view fields[7];
  std::size_t count = 0;
  std::size_t start = 0;
  // A line ending in ';' still yields an empty last field, because substr accepts a start equal to
  // the size.
  while (count < 7) {
    const std::size_t semi = line.find(';', start);
    fields[count++] = line.substr(start, semi == std::string_view::npos ? semi : semi - start);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  if (count < 7) return std::nullopt;
  // The seventh field ends at the next ';' (later fields are not used).
  auto hz = eibi_khz_to_hz(trim_white_space(fields[0]));
  if (!hz) return std::nullopt;
  EibiStation s;
  s.frequency = *hz;
  s.time = std::string(trim_white_space(fields[1]));
  s.station = std::string(trim_white_space(fields[4]));
  s.language = std::string(trim_white_space(fields[5]));
  s.target = std::string(trim_white_space(fields[6]));
  return s;
}

std::vector<EibiStation> parse_eibi_schedule(std::string_view text) {
  std::vector<EibiStation> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // A last line without a newline keeps its '\r'; trimming the fields removes it if it ends the
    // seventh.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto s = parse_eibi_line(line)) rows.push_back(std::move(*s));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return rows;
}

}  // namespace corvane
