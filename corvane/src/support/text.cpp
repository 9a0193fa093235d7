/*
 * Converts between text and numbers, and between bytes, code points and UTF-8, without throwing on
 * bad input. The parsers share one pattern: strip one leading plus, hand the rest to
 * std::from_chars, and accept it only if everything was consumed. The UTF-8 check rests on the
 * decoder, and the Windows-1252 conversion on the encoder.
 */
#include "support/text.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace corvane {

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // from_chars takes no plus sign, so one is removed here; a second, as in "++5", still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The error code catches overflow and missing digits; the end pointer catches trailing text, as
  // in "12x".
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // Without the check on the minus, "+-5" would lose its plus and be read as -5.
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

template <class F>
static std::optional<F> parse_float(std::string_view text) {
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  F v{};
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  // from_chars also reads words such as "inf" and "nan", so they are turned away here.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<float> parse_f32(std::string_view text) { return parse_float<float>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse_float<double>(text); }

std::string format_f32(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a precision this gives the shortest text that reads back the same; even the tiniest
  // floats, with some 45 decimals, fit the buffer.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

namespace {

// Code points of the bytes 0x80-0x9F in Windows-1252; 0 marks the undefined ones.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string windows1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) {
    char32_t cp = c;
    // Byte 0x80 becomes U+20AC, written as E2 82 AC; 0x81 has a 0 entry and stays U+0081, written
    // as C2 81.
    if (c >= 0x80 && c < 0xA0 && kWindows1252High[c - 0x80] != 0) cp = kWindows1252High[c - 0x80];
    append_utf8(out, cp);
  }
  return out;
}

std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& i) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  // Here alone `i` stays put, so a loop must test `i` against the size itself.
  if (i >= n) return std::nullopt;
  const unsigned char c = b[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t len;
  std::uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    // A stray continuation byte or an impossible lead: moving one byte lets the caller pick up at
    // the next sequence.
    ++i;
    return std::nullopt;
  }
  if (i + len > n) {
    ++i;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if ((b[i + k] & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b[i + k] & 0x3F);
  }
  // Refuses values that a shorter form could hold: C0 80 decodes to 0, below the two-byte minimum
  // of 0x80.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += len;
  return static_cast<char32_t>(cp);
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!decode_utf8(s, i)) return false;
  }
  // Empty text counts as valid.
  return true;
}

std::string_view trim(std::string_view t) {
  auto sp = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!t.empty() && sp(t.front())) t.remove_prefix(1);
  while (!t.empty() && sp(t.back())) t.remove_suffix(1);
  // Still a view into the caller's text, which must outlive it.
  return t;
}

}  // namespace corvane
