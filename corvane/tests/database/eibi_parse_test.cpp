#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "database/eibi_import_parse.h"

namespace corvane {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct KhzCase {
  const char* field;
  std::optional<std::uint64_t> hz;
};

TEST(EibiKhzToHz, ReadsPlainDecimalsOnly) {
  const KhzCase cases[] = {
      {"6070", 6'070'000},
      {"6070.5", 6'070'500},
      {"6070.", 6'070'000},
      {".5", 500},
      {"+5", 5'000},
      {"0.0015", 1},  // 1.5 Hz: the fraction of a hertz is cut off
      {"0.0009", 0},
      {"1e3", 1'000'000},
      {"1.5E-3", 1},
      {"-5", 0},  // negative gives 0
      {"-1e400", 0},
      {"1e400", kMax},  // past the range: the maximum
      {"18446744073709552", kMax},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       0},
      {"6070,5", std::nullopt},  // decimal comma: no number
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"12 kHz", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eibi_khz_to_hz(c.field), c.hz) << "field '" << c.field << "'";
  }
}

struct LineCase {
  const char* line;
  std::optional<EibiStation> station;
};

TEST(EibiLine, UsesTheFirstSevenFieldsByPosition) {
  const LineCase cases[] = {
      {"6070;0000-2400;Mo-Fr;D;Channel 292;E;Eu",
       EibiStation{6'070'000, "Channel 292", "0000-2400", "E", "Eu"}},
      // Later fields are ignored.
      {"5960;0100-0200;;CAN;The Mighty KBC;E;NAm;extra;more",
       EibiStation{5'960'000, "The Mighty KBC", "0100-0200", "E", "NAm"}},
      // Blanks around the used fields (and the number) do no harm.
      {"  6070.5 ; 0000-2400 ;x;y;  Radio A  ;\tF ; Af \r",
       EibiStation{6'070'500, "Radio A", "0000-2400", "F", "Af"}},
      // Quotes mean nothing: a quoted ';' still cuts the field.
      {"9900;0000-0100;;USA;\"Voice;of America\";E;Eu",
       EibiStation{9'900'000, "\"Voice", "0000-0100", "of America\"", "E"}},
      // Empty fields are kept (a line ending in ';' has an empty last field).
      {"7200;;;;;;", EibiStation{7'200'000, "", "", "", ""}},
      {"7200;0000-0100;;;Name;L;", EibiStation{7'200'000, "Name", "0000-0100", "L", ""}},
      // Unicode spaces (no-break, ideographic) are trimmed like ASCII ones.
      {"7300;\xC2\xA0"
       "0000-0100\xE3\x80\x80;;;Radio\xC2\xA0;L;T",
       EibiStation{7'300'000, "Radio", "0000-0100", "L", "T"}},
      {"kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62", std::nullopt},
      {"kHz;x;x;x;x;x;x", std::nullopt},           // any line beginning with kHz
      {"6070;0000-2400;;D;Name;E", std::nullopt},  // six fields
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"abc;0000-2400;;D;Name;E;Eu", std::nullopt},
      {"6070,5;0000-2400;;D;Name;E;Eu", std::nullopt},
      {";0000-2400;;D;Name;E;Eu", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_eibi_line(c.line), c.station) << "line '" << c.line << "'";
  }
}

TEST(EibiSchedule, LineEndsGiveTheSameRows) {
  const std::string lf =
      "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62\n"
      "6070;0000-2400;;D;Channel 292;E;Eu\n"
      "\n"
      "short;line\n"
      "3985;0800-1600;;G;Radio Caroline;E;Eu\n";
  std::string crlf;
  for (char ch : lf) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  const auto rows = parse_eibi_schedule(lf);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (EibiStation{6'070'000, "Channel 292", "0000-2400", "E", "Eu"}));
  EXPECT_EQ(rows[1], (EibiStation{3'985'000, "Radio Caroline", "0800-1600", "E", "Eu"}));
  EXPECT_EQ(parse_eibi_schedule(crlf), rows);

  // A last line without a line end counts; its lone "\r" reaches no stored text.
  std::string last = lf.substr(0, lf.size() - 1) + "\r";
  EXPECT_EQ(parse_eibi_schedule(last), rows);
  // A last field holding only "\r" is trimmed away.
  EXPECT_EQ(parse_eibi_schedule("7000;0000-0100;;;N;L;\r"),
            (std::vector<EibiStation>{{7'000'000, "N", "0000-0100", "L", ""}}));
  EXPECT_TRUE(parse_eibi_schedule("").empty());
  EXPECT_TRUE(parse_eibi_schedule("\n\r\n\n").empty());
}

struct DecodeCase {
  std::string bytes;
  std::string text;
};

TEST(EibiDecode, Utf8BodiesStayAsTheyAreOthersReadAsWindows1252) {
  const DecodeCase cases[] = {
      {"Radio Fran\xC3\xA7"
       "aise",
       "Radio Fran\xC3\xA7"
       "aise"},
      {"\xF0\x9F\x93\xBB ok", "\xF0\x9F\x93\xBB ok"},  // emoji kept
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"R\xE1"
       "di\xF3",
       "R\xC3\xA1"
       "di\xC3\xB3"},  // Rádió
      {"Espa\xF1"
       "a",
       "Espa\xC3\xB1"
       "a"},
      // The code page's own letters in 0x80-0x9F: euro sign, oe ligature, quotes.
      {"\x80 \x9C \x93x\x94", "\xE2\x82\xAC \xC5\x93 \xE2\x80\x9Cx\xE2\x80\x9D"},
      // Bytes the code page leaves undefined keep their C1 code points.
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      // One stray byte makes the whole body single-byte text: UTF-8 pairs too.
      {"\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
      {"end\xF0\x9F", "end\xC3\xB0\xC5\xB8"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_schedule_body(c.bytes), c.text) << c.bytes;
}

TEST(EibiDecode, AccentsOfALatin1ScheduleReachTheStoredFields) {
  const auto rows = parse_eibi_schedule(
      decode_schedule_body("kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62\r\n"
                           "6070;0000-2400;;HNG;Kossuth R\xE1"
                           "di\xF3;M;Eu\r\n"
                           "9690;2000-2100;;E;R. Exterior de Espa\xF1"
                           "a;F;\xC9u\r\n"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].station,
            "Kossuth R\xC3\xA1"
            "di\xC3\xB3");
  EXPECT_EQ(rows[1].station,
            "R. Exterior de Espa\xC3\xB1"
            "a");
  EXPECT_EQ(rows[1].target, "\xC3\x89u");
}

}  // namespace
}  // namespace corvane
