// The three CSV backups against real SQLite files in a temporary folder:
// exports then imports give the stored data back, quoting survives, CRLF files
// read like LF ones, and a file that cannot be taken leaves the data as it was.
#include "gui/dialogs/csv_backups.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "csv_test_support.h"
#include "fixtures/file_write_faults.h"
#include "gui/app/app_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test runs on its own temporary folder holding a freshly made memories.db, since GoogleTest
// builds a new fixture object for each test. The CSV files a test writes or exports sit beside
// that database through file(), so nothing carries over from one test to the next.
class CsvBackupsTest : public ::testing::Test {
 protected:
  // The new database already holds the reference memories, while its eibi table is empty. Tests
  // that compare a whole export empty the memories first, and tests that check the schedule is
  // kept insert a row of their own.
  void SetUp() override { (void)init_database(db); }
  std::filesystem::path file(std::string_view name) const { return dir.path() / name; }

  TempDir dir;
  // Must stay declared after dir: members are initialised in declaration order, and this path is
  // built from dir.path().
  std::string db = (dir.path() / "memories.db").string();
};

TEST(BackupLinesTest, CutsRecordsAtLineEndsOutsideQuotes) {
  // A plain copy of the three fields under test, with a defaulted comparison, so that a whole list
  // of records can be compared in one EXPECT_EQ.
  struct Line {
    std::string_view text;
    std::size_t first_line, line_count;
    bool operator==(const Line&) const = default;
  };
  struct Case {
    std::string_view text;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\nb", {{"a", 1, 1}, {"b", 2, 1}}},
      {"a\nb\n", {{"a", 1, 1}, {"b", 2, 1}}},
      {"a\r\nb\r\n", {{"a", 1, 1}, {"b", 2, 1}}},
      {"a\n\nb\n", {{"a", 1, 1}, {"", 2, 1}, {"b", 3, 1}}},
      // CR alone ends a line too (a spreadsheet's "CSV Macintosh"); CRLF is one
      // line end, LF then CR two.
      {"a\rb\n", {{"a", 1, 1}, {"b", 2, 1}}},
      {"a\rb\r", {{"a", 1, 1}, {"b", 2, 1}}},
      {"a\r\rb", {{"a", 1, 1}, {"", 2, 1}, {"b", 3, 1}}},
      {"a\n\rb", {{"a", 1, 1}, {"", 2, 1}, {"b", 3, 1}}},
      {"h\r\"x\ry\";z\rw\r", {{"h", 1, 1}, {"\"x\ry\";z", 2, 2}, {"w", 4, 1}}},
      {"h\r\n\"x\r\ny\";z\r\nw", {{"h", 1, 1}, {"\"x\r\ny\";z", 2, 2}, {"w", 4, 1}}},
      {"h\n\"x\ny\";z\nw\n", {{"h", 1, 1}, {"\"x\ny\";z", 2, 2}, {"w", 4, 1}}},
      {"h\n\"say \"\"hi\"\"\"\nnext", {{"h", 1, 1}, {"\"say \"\"hi\"\"\"", 2, 1}, {"next", 3, 1}}},
      {"h\n\"a\n\nb\"", {{"h", 1, 1}, {"\"a\n\nb\"", 2, 3}}},
  };
  for (const Case& c : cases) {
    // Kept in a named variable for the whole iteration because the entries in got only view their
    // text; they must not outlive what they point into.
    Result<std::vector<BackupLine>> lines = backup_lines(c.text);
    ASSERT_TRUE(lines.ok()) << c.text;
    std::vector<Line> got;
    for (const BackupLine& l : *lines) got.push_back({l.text, l.first_line, l.line_count});
    EXPECT_EQ(got, c.lines) << c.text;
  }
  // A text that ends inside a quote names the line where that record began.
  Result<std::vector<BackupLine>> open = backup_lines("h\nA;a\nB;b\"x;2\nC;c\n");
  ASSERT_FALSE(open.ok());
  EXPECT_THAT(open.error(), HasSubstr("ligne 3"));
}

// A number field that does not read is no number: the record it belongs to is
// refused rather than stored with a made-up value.
TEST(BackupFieldsTest, NumberFieldsReadOnlyDigitsInTheirRange) {
  using std::nullopt;
  // One text is given to all the number readers, with the value each should return; nullopt means
  // refused. Filter and preamp share a column because both take the range 0 to 255.
  struct Case {
    std::string_view field;
    std::optional<std::uint64_t> frequency;
    std::optional<std::int32_t> is_data;
    std::optional<std::uint8_t> filter_or_preamp;
  };
  // The rows sit on both sides of each limit. 255 is the last filter and 256 the first refused.
  // 9223372036854775807 is the largest signed 64-bit integer, which is what an SQLite INTEGER
  // holds, so the next number is refused although an unsigned 64-bit variable could hold it. The
  // twenty nines do not even fit that. A leading plus sign is accepted, but blanks, signs below
  // zero and trailing characters are not: "7.074" must not be read as 7.
  const Case cases[] = {
      {"7", 7, nullopt, 7},
      {"+1", 1, 1, 1},
      {"0", 0, 0, 0},
      {"1", 1, 1, 1},
      {"", nullopt, nullopt, nullopt},
      {"-1", nullopt, nullopt, nullopt},
      {"7.074", nullopt, nullopt, nullopt},
      {" 1", nullopt, nullopt, nullopt},
      {"1x", nullopt, nullopt, nullopt},
      {"255", 255, nullopt, 255},
      {"256", 256, nullopt, nullopt},
      {"9223372036854775807", 9'223'372'036'854'775'807u, nullopt, nullopt},
      {"9223372036854775808", nullopt, nullopt, nullopt},
      {"99999999999999999999", nullopt, nullopt, nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backup_frequency_field(c.field), c.frequency) << c.field;
    EXPECT_EQ(backup_is_data_field(c.field), c.is_data) << c.field;
    EXPECT_EQ(backup_filter_field(c.field), c.filter_or_preamp) << c.field;
    EXPECT_EQ(backup_preamp_field(c.field), c.filter_or_preamp) << c.field;
  }
  // The reader returns the mode in capitals whatever case it was typed in, but it does not trim:
  // "USB " with a trailing blank is refused like an unknown mode.
  EXPECT_EQ(backup_mode_field("usb"), "USB");
  EXPECT_EQ(backup_mode_field("Cw"), "CW");
  EXPECT_EQ(backup_mode_field("FM"), "FM");
  EXPECT_EQ(backup_mode_field("SSB"), nullopt);
  EXPECT_EQ(backup_mode_field(""), nullopt);
  EXPECT_EQ(backup_mode_field("USB "), nullopt);
}

TEST_F(CsvBackupsTest, MemoriesRoundTripWithAwkwardTexts) {
  // Clears the reference memories so that the exported text can be compared whole, down to the
  // last byte.
  exec_sql(db, "DELETE FROM memories");
  const std::vector<MemoryEntry> stored = {
      {0, "A;B", "say \"hi\"", 7'074'000, RadioMode::Usb, true, 2, 1},
      {0, "A;B", "multi\nline\r\ntext", 14'074'000, RadioMode::Lsb, false, 3, 2},
      {0, "📻 RADIODIFFUSION (SWL)", "Radio France", 6'175'000, RadioMode::Am, false, 1, 0},
  };
  for (const MemoryEntry& m : stored) ASSERT_TRUE(add_memory(m, db).ok());
  // Read back from the table rather than taken from the list above, so that the expected rows are
  // in the order in which load_memories returns them.
  const std::vector<MemoryEntry> before = load_memories(db);

  ASSERT_TRUE(export_memories_backup(db, file("m.csv")).ok());
  // A field holding a separator or a quote is wrapped in quotes, with each inner quote doubled:
  // say "hi" becomes "say ""hi""". Fields without either go out bare, the emoji category included.
  const std::string text = read_file(file("m.csv"));
  // The format has no line break: one in a name goes out as a blank, so that
  // the file imports again.
  EXPECT_EQ(text,
            "category;name;frequency;mode;is_data;filter;preamp\n"
            "\"A;B\";\"say \"\"hi\"\"\";7074000;USB;1;2;1\n"
            "\"A;B\";multi line text;14074000;LSB;0;3;2\n"
            "📻 RADIODIFFUSION (SWL);Radio France;6175000;AM;0;1;0\n");
  // The trip changes just one name. Its LF becomes one blank and its CRLF pair also becomes one
  // blank, not two, giving "multi line text". Ids are left out of the comparison because the
  // import inserts new rows.
  std::vector<MemoryEntry> expected = without_ids(before);
  for (MemoryEntry& m : expected) {
    if (m.name == "multi\nline\r\ntext") m.name = "multi line text";
  }

  exec_sql(db, "DELETE FROM memories");
  // A row that is not in the backup. It must be gone after the import, which shows that importing
  // memories replaces the table instead of adding to it.
  ASSERT_TRUE(add_memory({0, "other", "gone", 1, RadioMode::Cw, false, 1, 0}, db).ok());
  Result<ImportCount> r = import_memories_backup(db, file("m.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stored, 3u);
  EXPECT_EQ(without_ids(load_memories(db)), expected);
}

// Backups written before the data, filter and preamp columns existed have
// four fields; a mode typed in lower case is the same mode.
TEST_F(CsvBackupsTest, MemoriesImportReadsCrlfAndOlderShorterRecords) {
  // Fields missing at the end of a record take default values: data off, filter 1, preamp 0.
  // "Cat;Six;1;cw;0;3" therefore gives filter 3 from the file and preamp 0 by default. The last
  // record has no line end and must still be read.
  write_file(file("m.csv"),
             "category;name;frequency;mode;is_data;filter;preamp\r\n"
             "Cat;Four fields;7074000;usb\r\n"
             "\r\n"
             "Cat;Five;10000000;Am;1\r\n"
             "Cat;Six;1;cw;0;3\r\n"
             "Cat;Seven;3500000;LSB;1;2;2");
  Result<ImportCount> r = import_memories_backup(db, file("m.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  // The blank line in the middle is neither a stored record nor a skipped one, so the count is
  // four stored and none skipped out of five lines after the header.
  EXPECT_EQ(r->stored, 4u);
  EXPECT_EQ(r->skipped, 0u);
  // The expected order is not the order of the file: load_memories returns this category by rising
  // frequency, from 1 to 10000000.
  EXPECT_THAT(
      without_ids(load_memories(db)),
      ElementsAre(MemoryEntry{0, "Cat", "Six", 1, RadioMode::Cw, false, 3, 0},
                  MemoryEntry{0, "Cat", "Seven", 3'500'000, RadioMode::Lsb, true, 2, 2},
                  MemoryEntry{0, "Cat", "Four fields", 7'074'000, RadioMode::Usb, false, 1, 0},
                  MemoryEntry{0, "Cat", "Five", 10'000'000, RadioMode::Am, true, 1, 0}));
}

// Every value the memories table can hold, as the program exports it, comes
// back unchanged: the checks refuse hostile files, not the program's own.
TEST_F(CsvBackupsTest, EveryExportedMemoryImportsAgain) {
  // Confirms that the table starts with the reference memories, so the trip below covers them as
  // well as the added extremes.
  ASSERT_EQ(load_memories(db).size(), reference_memories().size());
  // Values at the edges of what the table takes: frequency 0 and the largest signed 64-bit value,
  // filter and preamp at 0 and 255, empty texts, and texts of the greatest length. The last entry
  // is the longest on disk: each quote is doubled and two more enclose the field, so each text
  // takes 2 * kMemoryTextMaxBytes + 2 bytes. The import's limit on line length has to leave room
  // for two such fields; lowering it would make the program refuse its own export.
  const std::vector<MemoryEntry> extremes = {
      {0, "Edges", "zero", 0, RadioMode::Fm, false, 0, 0},
      {0, "Edges", "largest", 9'223'372'036'854'775'807u, RadioMode::Cw, true, 255, 255},
      {0, "Edges", "\xF0\x9F\x93\xBB ; \"x\" ''", 14'074'000, RadioMode::Lsb, true, 3, 2},
      {0, "", "", 7'000'000, RadioMode::Usb, false, 1, 0},
      {0, "Edges", std::string(kMemoryTextMaxBytes, 'w'), 7'100'000, RadioMode::Am, false, 2, 1},
      {0, std::string(kMemoryTextMaxBytes, '"'), std::string(kMemoryTextMaxBytes, '"'), 1,
       RadioMode::Am, false, 1, 0},
  };
  for (const MemoryEntry& m : extremes) ASSERT_TRUE(add_memory(m, db).ok());
  const std::vector<MemoryEntry> before = without_ids(load_memories(db));
  // Makes sure each extreme became a row of its own, so that the comparison after the import
  // really covers them all.
  ASSERT_EQ(before.size(), reference_memories().size() + extremes.size());

  ASSERT_TRUE(export_memories_backup(db, file("m.csv")).ok());
  exec_sql(db, "DELETE FROM memories");
  Result<ImportCount> r = import_memories_backup(db, file("m.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stored, before.size());
  EXPECT_EQ(without_ids(load_memories(db)), before);
}

// Records that do not have the memories backup's shape, each put as the
// second data record (line 3) of an otherwise good file: the whole file is
// refused, naming that line, and the stored memories stay as they were.
TEST_F(CsvBackupsTest, HostileMemoriesRecordsRefuseTheFileNamingTheLine) {
  const std::vector<MemoryEntry> memories = load_memories(db);
  ASSERT_EQ(memories.size(), reference_memories().size());
  // The record is the bad line, and why is a piece of the French message the operator should see.
  // Checking the reason, not just the failure, keeps a record from passing the test by being
  // refused on other grounds.
  struct Case {
    std::string what;
    std::string record;
    std::string_view why;
  };
  // Which message appears depends on the order of the checks. Two stray quotes balance, so the
  // record still ends on its own line and is refused when its fields are split. A single one stays
  // open to the end of the text and is reported as never closed. Length is checked before the
  // number of fields: 200 separators give "plus de 7 champs", while 100,000 give "ligne trop
  // longue".
  const Case cases[] = {
      {"two stray quotes run three fields together", "cat;Dish 33\" wide;7100000;US\"B;0;1;0",
       "guillemet égaré"},
      {"one stray quote inside a name", "cat;Dish 33\" wide;7100000;USB;0;1;0",
       "guillemet jamais refermé"},
      {"text after a closing quote", "cat;\"Dish\" 33;7100000;USB;0;1;0", "guillemet égaré"},
      {"a quote that never closes", "cat;\"Dish 33;7100000;USB;0;1;0", "guillemet jamais refermé"},
      {"three fields", "cat;name;7100000", "3 champ(s) au lieu de 4 à 7"},
      {"one blank field", " ", "1 champ(s) au lieu de 4 à 7"},
      {"eight fields", "cat;name;7100000;USB;0;1;0;extra", "plus de 7 champs"},
      {"separators only", std::string(200, ';'), "plus de 7 champs"},
      {"a record past the line cap", "cat;A;7100000;USB;0;1;0" + std::string(100'000, ';'),
       "ligne trop longue"},
      {"a name past the line cap", "cat;" + std::string(20000, 'n') + ";7100000;USB",
       "ligne trop longue"},
      {"frequency with a decimal point", "cat;name;7.1;USB", "fréquence « 7.1 » illisible"},
      {"frequency in words", "cat;name;7 MHz;USB", "fréquence « 7 MHz » illisible"},
      {"negative frequency", "cat;name;-5;USB", "fréquence « -5 » illisible"},
      {"empty frequency", "cat;name;;USB", "fréquence «  » illisible"},
      {"frequency past the table's range", "cat;name;9223372036854775808;USB", "fréquence"},
      {"unknown mode", "cat;name;7100000;SSB", "mode « SSB » inconnu"},
      {"a mode made of a whole record", "cat;name;7100000;USB;0;1;0 LSB", "préampli"},
      {"data flag 2", "cat;name;7100000;USB;2;1;0", "mode data « 2 »"},
      {"empty data flag", "cat;name;7100000;USB;;1;0", "mode data «  »"},
      {"filter past 255", "cat;name;7100000;USB;0;300;0", "filtre « 300 »"},
      {"preamp in words", "cat;name;7100000;USB;0;1;on", "préampli « on »"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("hostile.csv"), std::string(kMemoriesCsvHeader) +
                                        "\ncat;Good;7000000;USB;0;1;0\n" + c.record +
                                        "\ncat;Loop B;7200000;USB;0;1;0\n");
    Result<ImportCount> r = import_memories_backup(db, file("hostile.csv"));
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), HasSubstr("ligne 3 : "));
    EXPECT_THAT(r.error(), HasSubstr(c.why));
    EXPECT_THAT(r.error(), HasSubstr("fichier refusé"));
    EXPECT_LT(r.error().size(), 300u) << "the reason quotes the file's text cut short";
    // Compared without dropping the ids, so even a table emptied and filled again with the same
    // texts under new ids would be noticed.
    EXPECT_EQ(load_memories(db), memories);
  }
}

// A file larger than any backup is refused before it is read: one record
// followed by millions of separators, or a million memories, would otherwise
// be held in memory many times over.
TEST_F(CsvBackupsTest, FilesPastTheCapAreRefusedUnread) {
  ASSERT_TRUE(add_memory({0, "Mine", "keep me", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(1, 'a', 'b', 'c', 'd')");
  const std::vector<MemoryEntry> memories = load_memories(db);
  const std::vector<EibiStation> eibi = all_eibi(db);
  const SettingsMap settings = load_settings(db);
  using Import = Result<ImportCount> (*)(std::string_view, const std::filesystem::path&);
  // The three imports share one signature, so a plain function pointer lets one loop run them all,
  // each with its own header, size limit and the limit as written in the message.
  struct Case {
    const char* what;
    Import import;
    std::string_view header;
    std::size_t cap;
    const char* cap_text;
  };
  const Case cases[] = {
      {"memories", &import_memories_backup, kMemoriesCsvHeader, kMemoriesBackupMaxBytes, "4 Mio"},
      {"EiBi", &import_eibi_backup, kEibiCsvHeader, kEibiBackupMaxBytes, "4 Mio"},
      {"settings", &import_settings_backup, kSettingsCsvHeader, kSettingsBackupMaxBytes, "1 Mio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = std::string(c.header) + "\n";
    // The header and its line end count towards the size, so the file is exactly one byte over the
    // limit, the smallest size that must be refused. A line of separators this long would be
    // refused for other reasons too, which is why the test looks for the size message.
    text.resize(c.cap + 1, ';');
    write_file(file("huge.csv"), text);
    Result<ImportCount> r = c.import(db, file("huge.csv"));
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), HasSubstr(fmt::format("trop volumineux (plus de {})", c.cap_text)));
    EXPECT_EQ(load_memories(db), memories);
    EXPECT_EQ(all_eibi(db), eibi);
    EXPECT_EQ(load_settings(db), settings);
  }
}

TEST_F(CsvBackupsTest, HostileEibiRecordsRefuseTheFileNamingTheLine) {
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(1, 'a', 'b', 'c', 'd')");
  const std::vector<EibiStation> eibi = all_eibi(db);
  struct Case {
    std::string record;
    std::string_view why;
  };
  // A schedule record has exactly five fields. Unlike a memory it has no optional ones at the end,
  // so four fields are refused as well as six. The two quote cases differ as they do for memories:
  // one quote runs on to the end of the file, while a balanced pair followed by more text is
  // refused within its line.
  const Case cases[] = {
      {"6000000;Plain;1200-1300;E", "4 champ(s) au lieu de 5"},
      {"6000000;Plain;1200-1300;E;NAm;extra", "plus de 5 champs"},
      {"6000 kHz;Plain;1200-1300;E;NAm", "fréquence « 6000 kHz » illisible"},
      {"6000000;Pl\"ain;1200-1300;E;NAm", "guillemet jamais refermé"},
      {"6000000;\"Pl\"ain;1200-1300;E;NAm", "guillemet égaré"},
      {"6000000;P;" + std::string(20000, 't') + ";E;NAm", "ligne trop longue"},
  };
  for (const Case& c : cases) {
    // One record is over 20,000 bytes long, so the trace shows just its beginning.
    SCOPED_TRACE(c.record.substr(0, 40));
    write_file(file("hostile.csv"),
               std::string(kEibiCsvHeader) + "\n1;a;b;c;d\n" + c.record + "\n");
    Result<ImportCount> r = import_eibi_backup(db, file("hostile.csv"));
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), HasSubstr("ligne 3 : "));
    EXPECT_THAT(r.error(), HasSubstr(c.why));
    EXPECT_EQ(all_eibi(db), eibi);
  }
}

TEST_F(CsvBackupsTest, SettingsRoundTripAndUpsert) {
  // Each value needs a different treatment on export: a separator, quotes, nothing at all, and a
  // line break together with quotes. A settings value keeps its line break inside quotes, whereas
  // a memory's name has it turned into a blank.
  ASSERT_TRUE(
      save_settings_batch(
          {{"port_name", "COM;9"}, {"note", "a \"b\""}, {"empty", ""}, {"two", "one\n\"two\""}}, db)
          .ok());
  ASSERT_TRUE(export_settings_backup(db, file("s.csv")).ok());
  const std::string text = read_file(file("s.csv"));
  // The text is checked piece by piece, not whole, so the test does not depend on the order of the
  // keys or on other settings in the table.
  EXPECT_THAT(text, StartsWith("key;value\n"));
  EXPECT_THAT(text, HasSubstr("port_name;\"COM;9\"\n"));
  EXPECT_THAT(text, HasSubstr("note;\"a \"\"b\"\"\"\n"));
  // The line break on each side pins the whole line: the key starts it and nothing follows the
  // separator. The empty value is written bare, without a pair of quotes.
  EXPECT_THAT(text, HasSubstr("\nempty;\n"));
  EXPECT_THAT(text, HasSubstr("\ntwo;\"one\n\"\"two\"\"\"\n"));
  EXPECT_EQ(text.find('\r'), std::string::npos);

  exec_sql(db, "DELETE FROM settings");
  // One key that the backup also holds, with another value, and one that it does not. The first
  // must be overwritten, from COM1 to COM;9, and the second must survive.
  ASSERT_TRUE(save_settings_batch({{"port_name", "COM1"}, {"kept", "yes"}}, db).ok());
  Result<ImportCount> r = import_settings_backup(db, file("s.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  const SettingsMap after = load_settings(db);
  EXPECT_EQ(after.at("port_name"), "COM;9");
  EXPECT_EQ(after.at("note"), "a \"b\"");
  EXPECT_EQ(after.at("empty"), "");
  EXPECT_EQ(after.at("two"), "one\n\"two\"") << "a value over two lines, as exported";
  EXPECT_EQ(after.at("kept"), "yes");  // a settings import adds, it does not replace
}

// A settings record is a key and a value, nothing else: a line of one field
// or of three is no pair of the backup, and refuses the file.
TEST_F(CsvBackupsTest, SettingsImportRefusesRecordsThatAreNoPair) {
  ASSERT_TRUE(save_settings_batch({{"port_name", "COM1"}}, db).ok());
  // The first line is taken as the header whatever it says, so "whatever" is not refused as a
  // record of one field. "k;" is a full pair with an empty value, and the blank line is passed
  // over, which leaves two stored.
  write_file(file("s.csv"), "whatever\r\nk;\r\n\r\nx;1\r\n");
  Result<ImportCount> r = import_settings_backup(db, file("s.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stored, 2u);
  EXPECT_EQ(load_settings(db).at("k"), "");
  EXPECT_EQ(load_settings(db).at("x"), "1");

  // Read again here because the accepted import has just added k and x; the refusals below are
  // measured against this state.
  const SettingsMap settings = load_settings(db);
  struct Case {
    std::string_view text;
    std::string_view why;
  };
  const Case cases[] = {
      {"key;value\nport_name;COM7\nalone\n", "ligne 3 : 1 champ(s) au lieu de 2"},
      {"key;value\nport_name;COM7\nx;1;extra\n", "ligne 3 : plus de 2 champs"},
      {"key;value\nport_name;COM7\n;orphan\n", "ligne 3 : clé vide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(file("s.csv"), c.text);
    Result<ImportCount> bad = import_settings_backup(db, file("s.csv"));
    ASSERT_FALSE(bad.ok());
    EXPECT_THAT(bad.error(), HasSubstr(c.why));
    EXPECT_EQ(load_settings(db), settings);
  }
}

TEST_F(CsvBackupsTest, EibiRoundTripInTableOrder) {
  // The higher frequency is inserted first to show that the export follows the order of the table,
  // not that of the frequencies. The third row has a negative frequency, and the export leaves it
  // out.
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(9500000, 'Radio \"X\"', '0000-2400', 'F;E', 'Eu'),"
           "(6000000, 'Plain', '1200-1300', 'E', 'NAm'),"
           "(-5, 'Negative', '0000-0100', 'E', 'Af')");
  ASSERT_TRUE(export_eibi_backup(db, file("e.csv")).ok());
  // The whole text is compared, which is what proves that the row at -5 has no line in the file.
  // Importing it again therefore gives two stations, not three.
  EXPECT_EQ(read_file(file("e.csv")),
            "frequency;station;time;language;target\n"
            "9500000;\"Radio \"\"X\"\"\";0000-2400;\"F;E\";Eu\n"
            "6000000;Plain;1200-1300;E;NAm\n");

  exec_sql(db, "DELETE FROM eibi");
  Result<ImportCount> r = import_eibi_backup(db, file("e.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_THAT(all_eibi(db),
              ElementsAre(EibiStation{9'500'000, "Radio \"X\"", "0000-2400", "F;E", "Eu"},
                          EibiStation{6'000'000, "Plain", "1200-1300", "E", "NAm"}));
}

// A backup without a data line restores nothing: taking it would empty the
// memories or the schedule, or report a settings restore that stored nothing.
// Every kind refuses it, saying why, and keeps its table.
TEST_F(CsvBackupsTest, BackupsWithoutADataLineAreRefusedAndKeepTheirTables) {
  // Each table gets a row of its own before the imports, so that a table emptied by mistake
  // differs from one left alone.
  ASSERT_TRUE(add_memory({0, "Mine", "keep me", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(1, 'a', 'b', 'c', 'd')");
  exec_sql(db, "INSERT INTO settings (key, value) VALUES ('kept', 'yes')");
  const std::vector<MemoryEntry> memories = load_memories(db);
  const std::vector<EibiStation> eibi = all_eibi(db);
  const SettingsMap settings = load_settings(db);
  ASSERT_EQ(eibi.size(), 1u);
  struct Case {
    const char* what;
    std::string_view text;
  };
  // The header is just "h": no import looks at its wording, so the refusal comes from the absence
  // of records. Blank lines must not count as records under any kind of line end.
  const Case cases[] = {
      {"header", "h"},
      {"header and line end", "h\n"},
      {"header and blank lines", "h\r\n\r\n\n"},
      {"header and CR-only blank lines", "h\r\r\r"},
  };
  using Import = Result<ImportCount> (*)(std::string_view, const std::filesystem::path&);
  // Each text goes through all three imports, twelve runs in all. After each run the three tables
  // are compared, not just the one the import writes to.
  const std::pair<const char*, Import> kinds[] = {{"memories", &import_memories_backup},
                                                  {"EiBi", &import_eibi_backup},
                                                  {"settings", &import_settings_backup}};
  for (const Case& c : cases) {
    write_file(file("h.csv"), c.text);
    for (const auto& [kind, import] : kinds) {
      SCOPED_TRACE(fmt::format("{}, {}", c.what, kind));
      const Result<ImportCount> r = import(db, file("h.csv"));
      ASSERT_FALSE(r.ok());
      EXPECT_THAT(r.error(), HasSubstr("aucune ligne de données"));
      EXPECT_EQ(load_memories(db), memories);
      EXPECT_EQ(all_eibi(db), eibi);
      EXPECT_EQ(load_settings(db), settings);
    }
  }
}

// What a spreadsheet saves a backup as: LF, CRLF or CR-only ("CSV Macintosh")
// line ends, with or without a final one, with or without a UTF-8 byte-order
// mark. Every kind of backup restores the same rows from each.
TEST_F(CsvBackupsTest, EveryLineEndAndAByteOrderMarkRestoreTheSameRows) {
  // One way of saving the same lines: what stands before the header, what separates the lines, and
  // whether the last line has an end too.
  struct Bytes {
    const char* what;
    std::string_view bom;
    std::string_view eol;
    bool final_eol;
  };
  const std::string_view kBom = "\xEF\xBB\xBF";
  const Bytes variants[] = {
      {"LF", "", "\n", true},           {"CRLF", "", "\r\n", true},
      {"CR", "", "\r", true},           {"CR, no final line end", "", "\r", false},
      {"BOM and LF", kBom, "\n", true}, {"BOM and CRLF", kBom, "\r\n", true},
      {"BOM and CR", kBom, "\r", true},
  };
  // Joins the lines with the chosen line end and puts the byte-order mark once, before the header.
  // The last line gets its end only if final_eol is set: lines a and b with CR and no final end
  // give "a\rb".
  const auto text_of = [](const Bytes& b, const std::vector<std::string>& lines) {
    std::string out(b.bom);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += lines[i];
      if (i + 1 < lines.size() || b.final_eol) out += b.eol;
    }
    return out;
  };
  // What differs from one kind of backup to another, so that one loop can run each kind against
  // each variant. The functions reach the test's database by reference and are used only while the
  // test runs.
  struct Kind {
    const char* what;
    std::vector<std::string> lines;
    std::function<Result<ImportCount>(const std::filesystem::path&)> import;
    std::function<void()> reset;
    std::function<void()> check;
  };
  // Memories and settings each include a quoted field holding a separator, so line ends are tried
  // together with quoting. The lines are kept without their ends, which text_of adds.
  const Kind kinds[] = {
      {"memories",
       {std::string(kMemoriesCsvHeader), "Cat;Alpha;7074000;USB;0;1;0",
        "\"Cat;2\";\"Beta \"\"B\"\"\";14074000;LSB;1;2;1"},
       [&](const std::filesystem::path& f) { return import_memories_backup(db, f); },
       [&] {
         exec_sql(db, "DELETE FROM memories");
         // The old row shows that the import replaces the table, since the check expects exactly
         // two rows. A failed ASSERT here leaves this lambda only, not the whole test.
         ASSERT_TRUE(add_memory({0, "Old", "old", 1'000'000, RadioMode::Am, false, 1, 0}, db).ok());
       },
       [&] {
         const std::vector<MemoryEntry> got = load_memories(db);
         // Stops the check before got[0] and got[1] are read when the import gave another number
         // of rows.
         ASSERT_EQ(got.size(), 2u);
         EXPECT_EQ(got[0].category, "Cat");
         EXPECT_EQ(got[0].name, "Alpha");
         EXPECT_EQ(got[0].frequency, 7'074'000u);
         EXPECT_EQ(got[1].category, "Cat;2");
         EXPECT_EQ(got[1].name, "Beta \"B\"");
         EXPECT_EQ(got[1].mode, RadioMode::Lsb);
         EXPECT_EQ(got[1].preamp, 1);
       }},
      {"EiBi",
       {std::string(kEibiCsvHeader), "6070000;Channel 292;0000-2400;E;Eu",
        "3985000;Radio Caroline;0800-1600;E;Eu"},
       [&](const std::filesystem::path& f) { return import_eibi_backup(db, f); },
       [&] {
         exec_sql(db, "DELETE FROM eibi");
         exec_sql(db,
                  "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
                  "(1, 'old', 'b', 'c', 'd')");
       },
       [&] {
         EXPECT_THAT(all_eibi(db),
                     ElementsAre(EibiStation{6'070'000, "Channel 292", "0000-2400", "E", "Eu"},
                                 EibiStation{3'985'000, "Radio Caroline", "0800-1600", "E", "Eu"}));
       }},
      {"settings",
       {std::string(kSettingsCsvHeader), "port_name;/dev/ttyUSB1", "\"odd;key\";two words"},
       [&](const std::filesystem::path& f) { return import_settings_backup(db, f); },
       [&] { exec_sql(db, "DELETE FROM settings"); },
       [&] {
         const SettingsMap got = load_settings(db);
         // A settings import keeps keys already there, so the reset for this kind empties the
         // table and adds no old row; one would make this three.
         EXPECT_EQ(got.size(), 2u);
         // The count is looked up first because at() throws on a missing key; this way a missing
         // key is an ordinary failed comparison. A CR left on the end of the value would fail it
         // too.
         EXPECT_EQ(got.count("port_name") ? got.at("port_name") : "", "/dev/ttyUSB1");
         EXPECT_EQ(got.count("odd;key") ? got.at("odd;key") : "", "two words");
       }},
  };
  for (const Kind& k : kinds) {
    for (const Bytes& b : variants) {
      SCOPED_TRACE(fmt::format("{}, {}", k.what, b.what));
      // Must come before each import: otherwise the rows restored by the previous variant would
      // still be there, and a variant that stored nothing could pass the check.
      k.reset();
      write_file(file("b.csv"), text_of(b, k.lines));
      const Result<ImportCount> r = k.import(file("b.csv"));
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->stored, 2u);
      k.check();
    }
  }
}

// A NUL byte is no text: a field holding one refuses the file, naming the line
// and the field, in a message shown whole (the byte written out, "\\0"), and
// nothing is stored.
TEST_F(CsvBackupsTest, NulBytesInAFieldRefuseTheFileWithTheWholeMessage) {
  ASSERT_TRUE(add_memory({0, "Mine", "keep me", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  const std::vector<MemoryEntry> memories = load_memories(db);
  const SettingsMap settings = load_settings(db);
  using namespace std::string_literals;
  using Import = Result<ImportCount> (*)(std::string_view, const std::filesystem::path&);
  // The text is a std::string and not a C string because it holds a NUL byte. The field number
  // expected in the message counts from 1, so a memory's name is "champ 2" and its frequency
  // "champ 3".
  struct Case {
    const char* what;
    Import import;
    std::string text;
    std::string_view field;
  };
  // The s suffix keeps the bytes after the NUL, which a plain literal added to a string would
  // lose. Two literals are split right after \0 because an octal escape takes up to three digits:
  // joined, "7\0100000" would be read as 7, the character \010 and 0000. Keep the split when
  // editing these.
  const Case cases[] = {
      {"in a memory's name", &import_memories_backup,
       std::string(kMemoriesCsvHeader) + "\nCat;A;1;AM\nCat;Bad\0name;7074000;USB\n"s, "champ 2"},
      {"in a memory's frequency", &import_memories_backup,
       std::string(kMemoriesCsvHeader) + "\nCat;A;1;AM\nCat;B;74\0"
                                         "00;USB;0;1;0\n"s,
       "champ 3"},
      {"in a station", &import_eibi_backup,
       std::string(kEibiCsvHeader) + "\n1;a;b;c;d\n6070000;Chan\0nel;0000-2400;E;Eu\n"s, "champ 2"},
      {"in a setting's value", &import_settings_backup,
       std::string(kSettingsCsvHeader) + "\nport_name;x\nfrequency;7\0"
                                         "100000\n"s,
       "champ 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("nul.csv"), c.text);
    const Result<ImportCount> r = c.import(db, file("nul.csv"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().find('\0'), std::string::npos) << "the message would be cut short";
    EXPECT_THAT(r.error(), HasSubstr("ligne 3"));
    EXPECT_THAT(r.error(), HasSubstr(std::string(c.field)));
    EXPECT_THAT(r.error(), HasSubstr("\\0"));
    EXPECT_THAT(r.error(), ::testing::EndsWith("fichier refusé"));
    EXPECT_EQ(load_memories(db), memories);
    EXPECT_EQ(load_settings(db), settings);
    // The schedule starts empty and no row is added in this test, so the good record before the
    // bad one must not appear here.
    EXPECT_TRUE(all_eibi(db).empty());
  }
}

TEST_F(CsvBackupsTest, BadFilesLeaveEverythingAsItWas) {
  ASSERT_TRUE(add_memory({0, "Mine", "keep me", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(1, 'a', 'b', 'c', 'd')");
  ASSERT_TRUE(save_settings_batch({{"port_name", "COM1"}}, db).ok());
  const std::vector<MemoryEntry> memories = load_memories(db);
  const std::vector<EibiStation> eibi = all_eibi(db);
  const SettingsMap settings = load_settings(db);

  // The lone byte \xe9 is "é" in Latin-1 but not valid UTF-8. Apart from it the record is a
  // complete memory of four fields, so for the memories import the encoding is the only ground for
  // refusal.
  write_file(file("latin1.csv"), "h\nCat;caf\xe9;1;AM\n");
  write_file(file("empty.csv"), "");
  // A valid settings backup offered to the wrong imports. Its records have two fields, too few for
  // a memory (at least four) or a station (five).
  write_file(file("settings_shaped.csv"), "key;value\nport_name;COM9\nfoo;bar\n");
  std::filesystem::create_directory(file("folder"));

  struct Case {
    std::string name;
    std::filesystem::path path;
  };
  const Case cases[] = {
      {"missing", file("missing.csv")},
      {"not utf-8", file("latin1.csv")},
      {"a folder", file("folder")},
      {"empty", file("empty.csv")},
      {"wrong kind of backup", file("settings_shaped.csv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ImportCount> m = import_memories_backup(db, c.path);
    EXPECT_FALSE(m.ok());
    // The message is read only when there is an error, so an import that wrongly succeeds is
    // reported by the line above and the loop goes on.
    if (!m.ok()) {
      EXPECT_FALSE(m.error().empty());
    }
    EXPECT_FALSE(import_eibi_backup(db, c.path).ok());
    // The settings import would rightly take this file and change port_name to COM9, so it is left
    // out here. That also lets the check after the loop expect the old port.
    if (c.name != "wrong kind of backup") {
      EXPECT_FALSE(import_settings_backup(db, c.path).ok());
    }
    EXPECT_EQ(load_memories(db), memories);
    EXPECT_EQ(all_eibi(db), eibi);
  }
  EXPECT_EQ(load_settings(db).at("port_name"), settings.at("port_name"));
}

TEST_F(CsvBackupsTest, StrayQuoteRefusesTheWholeFileAndKeepsTheTables) {
  ASSERT_TRUE(add_memory({0, "Mine", "keep me", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(1, 'a', 'b', 'c', 'd')");
  ASSERT_TRUE(save_settings_batch({{"port_name", "COM1"}}, db).ok());
  const std::vector<MemoryEntry> memories = load_memories(db);
  const std::vector<EibiStation> eibi = all_eibi(db);
  const SettingsMap settings = load_settings(db);

  using Import = Result<ImportCount> (*)(std::string_view, const std::filesystem::path&);
  struct Case {
    std::string what;
    Import import;
    std::string text;
  };
  std::string long_span = "h\nA;a;1;USB\nB;\"b";
  for (int i = 0; i < 8; ++i) long_span += "\nline " + std::to_string(i);
  long_span += "\";2;USB;0;1;0\nC;c;3;USB\n";
  const Case cases[] = {
      {"memories, quote never closed", &import_memories_backup,
       "h\nA;a;1;USB\nB;b\"x;2;USB\nC;c;3;USB\nD;d;4;USB\n"},
      {"memories, a second stray quote closes it a line later", &import_memories_backup,
       "h\nA;a;1;USB\nB;b\"x;2;USB\nC;c\"3;USB\nD;d;4;USB\n"},
      {"memories, a quoted field over more lines than a field holds", &import_memories_backup,
       long_span},
      {"memories, two stray quotes fold the next records into one name", &import_memories_backup,
       "h\nA;a;1;USB\nB;b\"x;2;USB\nC;c;3;USB\nD;d\"y;4;USB\nE;e;5;USB\n"},
      {"memories, a name quoted whole over two lines", &import_memories_backup,
       "h\nA;a;1;USB\n\"B\";\"two\nlines\";2;USB\nC;c;3;USB\n"},
      {"EiBi, two stray quotes fold the next records into one name", &import_eibi_backup,
       "h\n1;a;b;c;d\n2;b\"x;b;c;d\n3;c;b;c;d\n4;d\"y;b;c;d\n"},
      {"settings, two stray quotes fold the next pairs into one value", &import_settings_backup,
       "key;value\nport_name;COM7\nnote;b\"x\nbaud_rate;9600\nfoo;c\"y\n"},
      {"EiBi, quote never closed", &import_eibi_backup, "h\n1;a;b;c;d\n2;b\"x;b;c;d\n3;c;b;c;d\n"},
      {"EiBi, a second stray quote closes it a line later", &import_eibi_backup,
       "h\n1;a;b;c;d\n2;b\"x;b;c;d\n3;c\"b;c;d\n4;d;b;c;d\n"},
      {"settings, quote never closed", &import_settings_backup,
       "key;value\nport_name;COM7\nnote;b\"x\nbaud_rate;9600\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("stray.csv"), c.text);
    Result<ImportCount> r = c.import(db, file("stray.csv"));
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), HasSubstr("ligne 3"));
    EXPECT_EQ(load_memories(db), memories);
    EXPECT_EQ(all_eibi(db), eibi);
    EXPECT_EQ(load_settings(db), settings);
  }
}

TEST_F(CsvBackupsTest, ImportRollsBackWhenTheDatabaseFailsPartWay) {
  ASSERT_TRUE(add_memory({0, "Mine", "keep me", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  const std::vector<MemoryEntry> memories = load_memories(db);
  // Inserts of a name "boom" fail inside the database, after earlier lines
  // went in and the table was emptied within the transaction.
  exec_sql(db,
           "CREATE TRIGGER refuse BEFORE INSERT ON memories WHEN NEW.name = 'boom' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The second record makes the trigger abort. By then "first" has been inserted and "Mine"
  // deleted, so the old table comes back only if the whole transaction is rolled back.
  write_file(file("m.csv"), "h\nCat;first;1;AM\nCat;boom;2;AM\nCat;third;3;AM\n");
  Result<ImportCount> r = import_memories_backup(db, file("m.csv"));
  ASSERT_FALSE(r.ok());
  // The text raised by the trigger has to reach the caller, so the operator sees the database's
  // own reason.
  EXPECT_THAT(r.error(), HasSubstr("refused"));
  EXPECT_EQ(load_memories(db), memories);

  exec_sql(db,
           "CREATE TRIGGER refuse_setting BEFORE INSERT ON settings WHEN NEW.key = 'boom' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The same for settings: the pair "first" is written before "boom" fails, and must be gone
  // afterwards.
  write_file(file("s.csv"), "key;value\nfirst;1\nboom;2\n");
  ASSERT_FALSE(import_settings_backup(db, file("s.csv")).ok());
  EXPECT_EQ(load_settings(db).count("first"), 0u);
}

TEST_F(CsvBackupsTest, FailedExportKeepsTheEarlierBackup) {
  write_file(file("m.csv"), "earlier backup\n");
  // A database that cannot be read: the export fails before the file is touched.
  const std::string broken = (dir.path() / "broken.db").string();
  // A file of 4096 letters has no SQLite header, so reading any table from it fails.
  write_file(broken, std::string(4096, 'x'));
  for (auto export_fn : {&export_memories_backup, &export_settings_backup, &export_eibi_backup}) {
    EXPECT_FALSE(export_fn(broken, file("m.csv")).ok());
    EXPECT_EQ(read_file(file("m.csv")), "earlier backup\n");
  }
  // A folder that does not exist: the system's message names the path.
  Status s = export_memories_backup(db, dir.path() / "no_such_folder" / "m.csv");
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.error(), HasSubstr("no_such_folder"));
  // The export reports the missing folder and does not create it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no_such_folder"));
}

// A disk that fills up while the backup is written: the export fails with the
// system's reason, the earlier backup stays as it was and no temporary file is left.
TEST_F(CsvBackupsTest, ExportThatCannotBeWrittenKeepsTheEarlierBackup) {
  // Each table's backup is made larger than the file limit below, which still lets
  // the database itself open (its 32 KiB index file).
  exec_sql(db,
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "INSERT INTO memories (category, name, frequency, mode, is_data, filter, preamp) "
           "SELECT 'Cat', 'Memory number ' || i || ' with a long name', 1000000 + i, 'USB', "
           "0, 1, 0 FROM n");
  // The recursive query counts from 1 to 3000 and gives one row per number. A station's line is
  // about 43 bytes, so this backup comes to some 128,000 bytes, nearly twice the 65,536-byte
  // limit. Lines of the other two kinds are longer. Shorter texts or fewer rows could bring a
  // backup under the limit, and the export would then succeed.
  exec_sql(db,
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "INSERT INTO eibi (frequency, station, time, language, target) "
           "SELECT 3000000 + i, 'Station number ' || i, '0000-2400', 'E', 'Eu' FROM n");
  exec_sql(db,
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "INSERT INTO settings (key, value) SELECT 'key_number_' || i, "
           "'a value long enough to fill the file ' || i FROM n");
  struct Case {
    const char* what;
    Status (*export_fn)(std::string_view, const std::filesystem::path&);
  };
  const Case cases[] = {
      {"memories", &export_memories_backup},
      {"settings", &export_settings_backup},
      {"eibi", &export_eibi_backup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("backup.csv"), "earlier backup\n");
    // Declared outside the block so that the result outlives the write limit. It starts as a
    // success, so only the export itself can turn it into the failure expected below.
    Status s = ok_status();
    {
      // The limit lasts as long as this object. The block ends it before the file is read back and
      // before the second export, which needs to write more than 64 KiB.
      FileWriteFaults disk_full(64 * 1024);
      // Without this check, a limit that did not take effect would look like an export that
      // ignores write errors.
      ASSERT_TRUE(disk_full.active());
      s = c.export_fn(db, file("backup.csv"));
    }
    ASSERT_FALSE(s.ok());
    EXPECT_THAT(s.error(), HasSubstr("backup.csv"));
    EXPECT_EQ(read_file(file("backup.csv")), "earlier backup\n");
    // The temporary file has the backup's own name with .tmp added; a change to that name in the
    // export has to be made here too, or this check would pass without testing anything.
    EXPECT_FALSE(std::filesystem::exists(file("backup.csv.tmp")));
    // With room again the same export goes through.
    ASSERT_TRUE(c.export_fn(db, file("backup.csv")).ok());
    // Proves that the full backup is larger than the limit, so the earlier failure did come from
    // the lack of room.
    EXPECT_GT(std::filesystem::file_size(file("backup.csv")), 64u * 1024u);
  }
}

}  // namespace
}  // namespace corvane::testing
