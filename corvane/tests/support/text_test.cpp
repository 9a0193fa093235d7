/*
 * Checks the text helpers mostly through tables of input and expected result, with the failing
 * input printed in most loops. The number parsers must consume the whole string or return nothing,
 * so blanks, trailing characters and out-of-range values are refused. Formatted floats are parsed
 * again to show that no precision is lost. UTF-8 is tested both as a yes-or-no check and as a
 * decoder that moves through the bytes by an index.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(TextTest, ParseUnsigned) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
  };
  // One leading plus is accepted, a minus is not. 2^64 - 1 is the largest value, and one more
  // gives nothing instead of wrapping to 0.
  const Case cases[] = {
      {"0", 0},
      {"115200", 115200},
      {"+19200", 19200},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_u64(c.text), c.value) << "'" << c.text << "'";

  // The limit follows the target type: 256 does not fit eight bits and must not come back as 0.
  EXPECT_EQ(parse_unsigned<std::uint8_t>("255"), std::uint8_t{255});
  EXPECT_EQ(parse_unsigned<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(parse_unsigned<std::uint16_t>("65535"), std::uint16_t{65535});
  EXPECT_EQ(parse_unsigned<std::uint16_t>("65536"), std::nullopt);
  EXPECT_EQ(parse_unsigned<std::uint32_t>("+4294967295"), 4294967295u);
}

TEST(TextTest, ParseSigned) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> value;
  };
  // The minimum, -2^63, has no positive counterpart, so the same digits without the minus are out
  // of range.
  const Case cases[] = {
      {"-5", -5},
      {"+5", 5},
      {"0", 0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"", std::nullopt},
      {"5.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_i64(c.text), c.value) << "'" << c.text << "'";
}

TEST(TextTest, ParseFloat) {
  struct Case {
    std::string text;
    std::optional<float> value;
  };
  // 1e99 is refused because a float ends near 3.4e38; it must not turn into infinity.
  const Case cases[] = {
      {"1.5", 1.5f},      {"-2.25", -2.25f},      {"+0.5", 0.5f},        {"1e3", 1000.0f},
      {"7", 7.0f},        {"nan", std::nullopt},  {"inf", std::nullopt}, {"1e99", std::nullopt},
      {"", std::nullopt}, {"1.5x", std::nullopt}, {" 1", std::nullopt},  {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_f32(c.text), c.value) << "'" << c.text << "'";
  // Compared without tolerance: the parser must reach the very double the compiler makes of the
  // literal.
  EXPECT_EQ(parse_f64("0.1"), 0.1);
}

TEST(TextTest, FormatFloatIsShortestWithoutExponent) {
  struct Case {
    float value;
    std::string text;
  };
  // 0.1f really holds about 0.10000000149, but "0.1" is the shortest text that still selects that
  // float.
  const Case cases[] = {
      {1.0f, "1"},
      {0.5f, "0.5"},
      {-2.25f, "-2.25"},
      {0.1f, "0.1"},
      {100000000.0f, "100000000"},
      {0.0f, "0"},
      {1e-7f, "0.0000001"},
      {0.85f, "0.85"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_f32(c.value), c.text);
    // What is written reads back as the same float.
    EXPECT_EQ(parse_f32(format_f32(c.value)), c.value);
  }
}

TEST(TextTest, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The surrogate bytes would decode to U+D800, and F4 90 80 80 to U+110000, one past the last
  // code point.
  const Case cases[] = {
      {"", true},
      {"Réaffectation USB...", true},
      {"🟢 Radio détectée ACTIVE.", true},
      {"Радио", true},
      {"\xC3\x28", false},          // bad continuation
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // cut short
      {"\xFF", false},
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextTest, Utf8DecodingStepsOverBrokenBytesOneByOne) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> code_points;  // 0: a byte that starts no sequence
  };
  // In the case cut short, E4 asks for two more bytes and finds one, giving 0; B8 is then read
  // alone as a stray continuation and gives the second 0.
  const Case cases[] = {
      {"aé", {U'a', 0xE9}},        {"中文", {0x4E2D, 0x6587}}, {"📻x", {0x1F4FB, U'x'}},
      {"\xC3\x28", {0, U'('}},      // bad continuation: the next byte is read again
      {"\xC0\xAF", {0, 0}},         // overlong
      {"\xED\xA0\x80", {0, 0, 0}},  // surrogate
      {"\xE4\xB8", {0, 0}},         // cut short
  };
  for (const auto& c : cases) {
    std::vector<char32_t> got;
    // The call itself advances i, on broken bytes too, or this loop would not end.
    std::size_t i = 0;
    while (i < c.bytes.size()) got.push_back(decode_utf8(c.bytes, i).value_or(0));
    EXPECT_EQ(got, c.code_points) << c.bytes;
  }
}

TEST(TextTest, Trim) {
  EXPECT_EQ(trim("  COM3 \r\n"), "COM3");
  EXPECT_EQ(trim("\t"), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("a b"), "a b");
}

TEST(TextTest, SaturatingFloatToInteger) {
  // NaN becomes 0, values beyond the range stop at its nearest end, and fractions are cut toward
  // zero, so -3.7 gives -3. A plain cast of NaN or of an out-of-range value is undefined
  // behaviour.
  EXPECT_EQ((saturate_cast<std::uint8_t>(std::nan(""))), 0);
  EXPECT_EQ((saturate_cast<std::uint8_t>(-1.0)), 0);
  EXPECT_EQ((saturate_cast<std::uint8_t>(255.9)), 255);
  EXPECT_EQ((saturate_cast<std::uint8_t>(1e9f)), 255);
  EXPECT_EQ((saturate_cast<std::int32_t>(-1e20)), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ((saturate_cast<std::uint64_t>(1e30)), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ((saturate_cast<std::uint64_t>(std::numeric_limits<double>::infinity())),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ((saturate_cast<std::int64_t>(-3.7)), -3);
}

}  // namespace
}  // namespace corvane
