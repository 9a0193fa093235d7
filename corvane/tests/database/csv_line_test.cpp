/*
 * Fixes the rules for semicolon-separated text: a tolerant split, a strict record reader and the
 * quoting used when writing. The tolerant split gives fields even for badly quoted lines, where
 * the strict reader stops with an error and the number of the field at fault. Tables of cases
 * cover each function, and a random round trip ties them together: both readers must give back
 * what the quoting wrote.
 */
#include "database/csv_line.h"

#include <gtest/gtest.h>

#include <random>

namespace corvane {
namespace {

using Fields = std::vector<std::string>;

TEST(CsvLineTest, SplitFollowsTheQuotingRules) {
  struct Case {
    std::string line;
    Fields fields;
  };
  // A quote switches quoting on or off wherever it stands, and a doubled quote inside quotes is
  // one literal quote. So ab"c;d"e gives the single field abc;de, and an unclosed quote runs to
  // the end of the line.
  std::vector<Case> cases = {
      {"", {""}},
      {"a;b;", {"a", "b", ""}},
      {";", {"", ""}},
      {"\"a;b\";c", {"a;b", "c"}},
      {"a;\"\";b", {"a", "", "b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"\"\"", {"\""}},
      {"ab\"c;d\"e", {"abc;de"}},
      {"\"a\"b\"", {"ab"}},
      {"\"abc", {"abc"}},
      {" a ; b ", {" a ", " b "}},
      {"x\t;\ty\r", {"x\t", "\ty\r"}},
      {"📻 RADIODIFFUSION (SWL);Rádio;\"Ж;é\"", {"📻 RADIODIFFUSION (SWL)", "Rádio", "Ж;é"}},
      {"14074000;USB;0;1;0", {"14074000", "USB", "0", "1", "0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_csv_line(c.line), c.fields) << "line: " << c.line;
}

TEST(CsvLineTest, QuoteProtectsOnlyFieldsThatNeedIt) {
  struct Case {
    std::string field;
    std::string written;
  };
  std::vector<Case> cases = {
      {"Radio France", "Radio France"},
      {"", ""},
      {"x;y", "\"x;y\""},
      {"a\"b", "\"a\"\"b\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\r\"q\"", "\"cr\r\"\"q\"\"\""},
      {"  spaced  ", "  spaced  "},
      {"Détresse 🔴", "Détresse 🔴"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_csv_field(c.field), c.written) << c.field;
}

// Any list of fields without line ends, quoted and joined by ';', splits back
// into the same list.
TEST(CsvLineTest, QuotedFieldsSplitBackUnchanged) {
  const std::vector<std::string> atoms = {"a",    "Z", "0", " ",  ";",       "\"",
                                          "\"\"", "é", "📻", "\t", "x;\"y\"", ""};
  // The fixed seed gives the same fields on every run, so a failing round can be repeated.
  std::mt19937 rng(20261217);
  for (int round = 0; round < 2000; ++round) {
    // One to six fields, never none: an empty line splits into one empty field, so an empty list
    // could not come back unchanged.
    Fields fields(1 + rng() % 6);
    for (auto& f : fields) {
      int parts = static_cast<int>(rng() % 5);
      for (int p = 0; p < parts; ++p) f += atoms[rng() % atoms.size()];
    }
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += ';';
      line += quote_csv_field(fields[i]);
    }
    ASSERT_EQ(split_csv_line(line), fields) << "line: " << line;
    // The limit equals the number of fields, so this also checks that a record exactly at the
    // limit is accepted.
    const CsvRecord record = read_csv_record(line, fields.size());
    ASSERT_EQ(record.error, CsvRecordError::None) << "line: " << line;
    ASSERT_EQ(record.fields, fields) << "line: " << line;
  }
}

// The strict reading of backup records: a quote is taken only where quoting
// opens a whole field, so fields are never run together by a stray one.
TEST(CsvLineTest, StrictRecordRefusesStrayQuotesAndExtraFields) {
  using E = CsvRecordError;
  struct Case {
    std::string line;
    std::size_t max_fields;
    Fields fields;
    E error;
    // Counted from 1, with 0 meaning no error.
    std::size_t error_field;
  };
  // Fields finished before the error are kept and the faulty one is left out: x;"abc gives {"x"}
  // and an unclosed quote in field 2. With a limit of 3, a;b;c;d keeps three fields and reports
  // field 4.
  const Case cases[] = {
      {"", 7, {""}, E::None, 0},
      {"a;b;", 7, {"a", "b", ""}, E::None, 0},
      {"\"a;b\";c", 7, {"a;b", "c"}, E::None, 0},
      {"a;\"\";b", 7, {"a", "", "b"}, E::None, 0},
      {"\"say \"\"hi\"\"\"", 7, {"say \"hi\""}, E::None, 0},
      {" a ; b ", 7, {" a ", " b "}, E::None, 0},
      {"\"x\ny\";z", 7, {"x\ny", "z"}, E::None, 0},
      {"a;b;c", 3, {"a", "b", "c"}, E::None, 0},
      {"a;b;c;d", 3, {"a", "b", "c"}, E::TooManyFields, 4},
      {std::string(1000, ';'), 7, Fields(7), E::TooManyFields, 8},
      {"cat;Dish 33\" wide;7100000;US\"B", 7, {"cat"}, E::StrayQuote, 2},
      {"ab\"c;d\"e", 7, {}, E::StrayQuote, 1},
      {"\"a\"b\"", 7, {}, E::StrayQuote, 1},
      {"x;\"a\" ;y", 7, {"x"}, E::StrayQuote, 2},
      {"x;\"abc", 7, {"x"}, E::UnclosedQuote, 2},
      {"\"\"\"", 7, {}, E::UnclosedQuote, 1},
  };
  for (const Case& c : cases) {
    const CsvRecord r = read_csv_record(c.line, c.max_fields);
    EXPECT_EQ(r.error, c.error) << "line: " << c.line;
    EXPECT_EQ(r.error_field, c.error_field) << "line: " << c.line;
    EXPECT_EQ(r.fields, c.fields) << "line: " << c.line;
  }
}

}  // namespace
}  // namespace corvane
