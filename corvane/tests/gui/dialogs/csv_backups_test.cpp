// The three CSV backups against real SQLite files in a temporary folder:
// exports then imports give the stored data back, quoting survives, CRLF files
// read like LF ones, and a file that cannot be taken leaves the data as it was.
#include "gui/dialogs/csv_backups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "csv_test_support.h"
#include "fixtures/file_write_faults.h"
#include "gui/app/app_test_support.h"

namespace corvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class CsvBackupsTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)init_database(db); }
  std::filesystem::path file(std::string_view name) const { return dir.path() / name; }

  TempDir dir;
  std::string db = (dir.path() / "memories.db").string();
};

TEST(BackupLinesTest, CutsRecordsAtLineEndsOutsideQuotes) {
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
      {"a\rb\n", {{"a\rb", 1, 1}}},
      {"h\n\"x\ny\";z\nw\n", {{"h", 1, 1}, {"\"x\ny\";z", 2, 2}, {"w", 4, 1}}},
      {"h\n\"say \"\"hi\"\"\"\nnext", {{"h", 1, 1}, {"\"say \"\"hi\"\"\"", 2, 1}, {"next", 3, 1}}},
      {"h\n\"a\n\nb\"", {{"h", 1, 1}, {"\"a\n\nb\"", 2, 3}}},
  };
  for (const Case& c : cases) {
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

TEST(BackupFieldsTest, NumberFieldsFallBack) {
  struct Case {
    std::string_view field;
    std::uint64_t frequency;
    std::int32_t is_data;
    std::uint8_t filter;
    std::uint8_t preamp;
  };
  const Case cases[] = {
      {"7", 7, 7, 7, 7},       {"+2", 2, 2, 2, 2},
      {"", 0, 0, 1, 0},        {"-1", 0, -1, 1, 0},
      {"7.074", 0, 0, 1, 0},   {" 1", 0, 0, 1, 0},
      {"256", 256, 256, 1, 0}, {"99999999999999999999", 0, 0, 1, 0},
      {"1x", 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backup_frequency_field(c.field), c.frequency) << c.field;
    EXPECT_EQ(backup_is_data_field(c.field), c.is_data) << c.field;
    EXPECT_EQ(backup_filter_field(c.field), c.filter) << c.field;
    EXPECT_EQ(backup_preamp_field(c.field), c.preamp) << c.field;
  }
}

TEST_F(CsvBackupsTest, MemoriesRoundTripWithAwkwardTexts) {
  exec_sql(db, "DELETE FROM memories");
  const std::vector<MemoryEntry> stored = {
      {0, "A;B", "say \"hi\"", 7'074'000, RadioMode::Usb, true, 2, 1},
      {0, "A;B", "multi\nline\r\ntext", 14'074'000, RadioMode::Lsb, false, 3, 2},
      {0, "📻 RADIODIFFUSION (SWL)", "Radio France", 6'175'000, RadioMode::Am, false, 1, 0},
  };
  for (const MemoryEntry& m : stored) ASSERT_TRUE(add_memory(m, db).ok());
  const std::vector<MemoryEntry> before = load_memories(db);

  ASSERT_TRUE(export_memories_backup(db, file("m.csv")).ok());
  const std::string text = read_file(file("m.csv"));
  // The format has no line break: one in a name goes out as a blank, so that
  // the file imports again.
  EXPECT_EQ(text,
            "category;name;frequency;mode;is_data;filter;preamp\n"
            "\"A;B\";\"say \"\"hi\"\"\";7074000;USB;1;2;1\n"
            "\"A;B\";multi line text;14074000;LSB;0;3;2\n"
            "📻 RADIODIFFUSION (SWL);Radio France;6175000;AM;0;1;0\n");
  std::vector<MemoryEntry> expected = without_ids(before);
  for (MemoryEntry& m : expected) {
    if (m.name == "multi\nline\r\ntext") m.name = "multi line text";
  }

  exec_sql(db, "DELETE FROM memories");
  ASSERT_TRUE(add_memory({0, "other", "gone", 1, RadioMode::Cw, false, 1, 0}, db).ok());
  Result<ImportCount> r = import_memories_backup(db, file("m.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stored, 3u);
  EXPECT_EQ(without_ids(load_memories(db)), expected);
}

TEST_F(CsvBackupsTest, MemoriesImportReadsCrlfSkipsHeaderAndShortLines) {
  write_file(file("m.csv"),
             "category;name;frequency;mode;is_data;filter;preamp\r\n"
             "Cat;Four fields;7074000;usb\r\n"
             "too;short;1\r\n"
             "\r\n"
             "Cat;Bad numbers;7.074;CW;x;300;y\r\n"
             "Cat;Too big;99999999999999999999;AM;0;1;0\r\n"
             "Cat;Beyond signed;9223372036854775808;AM;0;1;0\r\n"
             "Cat;Extra;3500000;LSB;1;2;2;ignored");
  Result<ImportCount> r = import_memories_backup(db, file("m.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stored, 4u);
  EXPECT_EQ(r->skipped, 2u);  // the short line, the frequency the table cannot hold
  // Lower-case "usb" is kept as typed and reads back as AM.
  EXPECT_THAT(
      without_ids(load_memories(db)),
      ElementsAre(MemoryEntry{0, "Cat", "Bad numbers", 0, RadioMode::Cw, false, 1, 0},
                  MemoryEntry{0, "Cat", "Too big", 0, RadioMode::Am, false, 1, 0},
                  MemoryEntry{0, "Cat", "Extra", 3'500'000, RadioMode::Lsb, true, 2, 2},
                  MemoryEntry{0, "Cat", "Four fields", 7'074'000, RadioMode::Am, false, 1, 0}));
}

TEST_F(CsvBackupsTest, SettingsRoundTripAndUpsert) {
  ASSERT_TRUE(
      save_settings_batch(
          {{"port_name", "COM;9"}, {"note", "a \"b\""}, {"empty", ""}, {"two", "one\n\"two\""}}, db)
          .ok());
  ASSERT_TRUE(export_settings_backup(db, file("s.csv")).ok());
  const std::string text = read_file(file("s.csv"));
  EXPECT_THAT(text, StartsWith("key;value\n"));
  EXPECT_THAT(text, HasSubstr("port_name;\"COM;9\"\n"));
  EXPECT_THAT(text, HasSubstr("note;\"a \"\"b\"\"\"\n"));
  EXPECT_THAT(text, HasSubstr("\nempty;\n"));
  EXPECT_THAT(text, HasSubstr("\ntwo;\"one\n\"\"two\"\"\"\n"));
  EXPECT_EQ(text.find('\r'), std::string::npos);

  exec_sql(db, "DELETE FROM settings");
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

TEST_F(CsvBackupsTest, SettingsImportSkipsOneFieldLines) {
  write_file(file("s.csv"), "whatever\r\nalone\r\nk;\r\nx;1;extra\r\n");
  Result<ImportCount> r = import_settings_backup(db, file("s.csv"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stored, 2u);
  const SettingsMap after = load_settings(db);
  EXPECT_EQ(after.count("alone"), 0u);
  EXPECT_EQ(after.at("k"), "");
  EXPECT_EQ(after.at("x"), "1");
}

TEST_F(CsvBackupsTest, EibiRoundTripInTableOrder) {
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(9500000, 'Radio \"X\"', '0000-2400', 'F;E', 'Eu'),"
           "(6000000, 'Plain', '1200-1300', 'E', 'NAm'),"
           "(-5, 'Negative', '0000-0100', 'E', 'Af')");
  ASSERT_TRUE(export_eibi_backup(db, file("e.csv")).ok());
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

// A memories backup always holds memories (an empty table gets the reference
// ones back), so a header alone is refused as an empty file is. A header alone
// is the backup of an empty schedule, and a settings import only adds.
TEST_F(CsvBackupsTest, HeaderOnlyMemoriesAreRefusedOthersTakenAsEmpty) {
  ASSERT_TRUE(add_memory({0, "Mine", "keep me", 5'000'000, RadioMode::Am, false, 1, 0}, db).ok());
  exec_sql(db,
           "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
           "(1, 'a', 'b', 'c', 'd')");
  const std::vector<MemoryEntry> memories = load_memories(db);
  const std::vector<EibiStation> eibi = all_eibi(db);
  ASSERT_EQ(eibi.size(), 1u);
  struct Case {
    const char* what;
    std::string_view text;
  };
  const Case cases[] = {
      {"header", "h"},
      {"header and line end", "h\n"},
      {"header and blank lines", "h\r\n\r\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("h.csv"), c.text);
    const Result<ImportCount> m = import_memories_backup(db, file("h.csv"));
    ASSERT_FALSE(m.ok());
    EXPECT_THAT(m.error(), HasSubstr("aucune ligne de données"));
    EXPECT_EQ(load_memories(db), memories);
    EXPECT_EQ(all_eibi(db), eibi);
    const Result<ImportCount> s = import_settings_backup(db, file("h.csv"));
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->stored, 0u);
  }
  ASSERT_TRUE(import_eibi_backup(db, file("h.csv")).ok());
  EXPECT_TRUE(all_eibi(db).empty());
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

  write_file(file("latin1.csv"), "h\nCat;caf\xe9;1;AM\n");
  write_file(file("empty.csv"), "");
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
    if (!m.ok()) {
      EXPECT_FALSE(m.error().empty());
    }
    EXPECT_FALSE(import_eibi_backup(db, c.path).ok());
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
  write_file(file("m.csv"), "h\nCat;first;1;AM\nCat;boom;2;AM\nCat;third;3;AM\n");
  Result<ImportCount> r = import_memories_backup(db, file("m.csv"));
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), HasSubstr("refused"));
  EXPECT_EQ(load_memories(db), memories);

  exec_sql(db,
           "CREATE TRIGGER refuse_setting BEFORE INSERT ON settings WHEN NEW.key = 'boom' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  write_file(file("s.csv"), "key;value\nfirst;1\nboom;2\n");
  ASSERT_FALSE(import_settings_backup(db, file("s.csv")).ok());
  EXPECT_EQ(load_settings(db).count("first"), 0u);
}

TEST_F(CsvBackupsTest, FailedExportKeepsTheEarlierBackup) {
  write_file(file("m.csv"), "earlier backup\n");
  // A database that cannot be read: the export fails before the file is touched.
  const std::string broken = (dir.path() / "broken.db").string();
  write_file(broken, std::string(4096, 'x'));
  for (auto export_fn : {&export_memories_backup, &export_settings_backup, &export_eibi_backup}) {
    EXPECT_FALSE(export_fn(broken, file("m.csv")).ok());
    EXPECT_EQ(read_file(file("m.csv")), "earlier backup\n");
  }
  // A folder that does not exist: the system's message names the path.
  Status s = export_memories_backup(db, dir.path() / "no_such_folder" / "m.csv");
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.error(), HasSubstr("no_such_folder"));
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
    Status s = ok_status();
    {
      FileWriteFaults disk_full(64 * 1024);
      ASSERT_TRUE(disk_full.active());
      s = c.export_fn(db, file("backup.csv"));
    }
    ASSERT_FALSE(s.ok());
    EXPECT_THAT(s.error(), HasSubstr("backup.csv"));
    EXPECT_EQ(read_file(file("backup.csv")), "earlier backup\n");
    EXPECT_FALSE(std::filesystem::exists(file("backup.csv.tmp")));
    // With room again the same export goes through.
    ASSERT_TRUE(c.export_fn(db, file("backup.csv")).ok());
    EXPECT_GT(std::filesystem::file_size(file("backup.csv")), 64u * 1024u);
  }
}

}  // namespace
}  // namespace corvane::testing
