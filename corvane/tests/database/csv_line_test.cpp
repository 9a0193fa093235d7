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
  std::mt19937 rng(20261217);
  for (int round = 0; round < 2000; ++round) {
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
  }
}

}  // namespace
}  // namespace corvane
