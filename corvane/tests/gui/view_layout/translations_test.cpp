/*
 * Checks that a JSON language file either replaces the content of a LanguageConfig or is refused
 * without touching it, and that tr() finds a text in the active language or hands back the key.
 * The fixture writes bytes to a temporary file, and load_language_config reads them into a record
 * that already holds Italian content, so that both replaced and untouched content can be
 * recognised. One table lists accepted files, another refused ones with part of the expected
 * error. The lookup test builds its record in memory.
 */
#include "gui/view_layout/translations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "database/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

class TranslationsTest : public ::testing::Test {
 protected:
  // Binary mode lets line ends, a byte-order mark or invalid UTF-8 reach the loader as given. The
  // stream is a temporary, flushed and closed at the end of its statement, before the path is
  // returned. A new call overwrites the last file.
  std::filesystem::path write(const std::string& bytes) {
    std::filesystem::path p = dir.path() / "languages.json";
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }

  // A record with content of its own, to see that failures leave it untouched.
  static LanguageConfig previous() {
    LanguageConfig c;
    // No case in the tables uses "it", so finding it after a load tells old content from new.
    c.active_language = "it";
    c.translations["it"]["btn_close"] = "Chiudi";
    return c;
  }

  TempDir dir;
};

TEST_F(TranslationsTest, AcceptedFiles) {
  struct Case {
    std::string name, json, language;
    std::string key, text;  // tr(key) after loading
  };
  // An expected text equal to the key means that the lookup found nothing. With "fr" given twice,
  // the second map replaces the first instead of joining it: only "k" is left, and tr() of "a"
  // gives "a".
  std::vector<Case> cases = {
      {"object", R"({"active_language":"de","translations":{"de":{"btn_close":"Schließen"}}})",
       "de", "btn_close", "Schließen"},
      {"array", R"(["ru", {"ru": {"btn_close": "Закрыть"}}])", "ru", "btn_close", "Закрыть"},
      {"members in any order, blanks around",
       " \t\r\n{\"translations\":{\"fr\":{\"k\":\"v\"}},\"active_language\":\"fr\"}\r\n ", "fr",
       "k", "v"},
      {"third member ignored, whatever it holds",
       R"({"version":[1,{"x":null}],"active_language":"fr","translations":{"fr":{"k":"v"}},"z":2})",
       "fr", "k", "v"},
      {"other member named twice", R"({"x":1,"x":2,"active_language":"fr","translations":{}})",
       "fr", "k", "k"},
      {"key twice keeps its last text",
       R"({"active_language":"fr","translations":{"fr":{"k":"first","k":"last"}}})", "fr", "k",
       "last"},
      {"language twice keeps its last map",
       R"({"active_language":"fr","translations":{"fr":{"a":"1"},"fr":{"k":"v"}}})", "fr", "a",
       "a"},
      {"active language absent from the texts",
       R"({"active_language":"en","translations":{"fr":{"k":"v"}}})", "en", "k", "k"},
      {"empty active language", R"({"active_language":"","translations":{"":{"k":"v"}}})", "", "k",
       "v"},
      {"escapes and emoji",
       R"({"active_language":"fr","translations":{"fr":{"k":"\u00e9 📥 \"q\""}}})", "fr", "k",
       "é 📥 \"q\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageConfig config = previous();
    Status s = load_language_config(config, write(c.json));
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(config.active_language, c.language);
    EXPECT_EQ(tr(config, c.key), c.text);
    EXPECT_FALSE(config.translations.contains("it")) << "the old texts are replaced";
  }
}

TEST_F(TranslationsTest, RejectedFilesLeaveTheRecordAsItWas) {
  struct Case {
    std::string name, bytes, error;  // error: a part of the returned text
  };
  std::vector<Case> cases = {
      {"empty object", "{}", "Erreur de désérialisation JSON : missing field `active_language`"},
      {"no translations", R"({"active_language":"fr"})", "missing field `translations` at line 1"},
      {"byte-order mark", "\xEF\xBB\xBF{\"active_language\":\"fr\",\"translations\":{}}",
       "Erreur de désérialisation JSON"},
      {"active language twice",
       R"({"active_language":"fr","translations":{},"active_language":"en"})",
       "duplicate field `active_language`"},
      {"translations twice", R"({"active_language":"fr","translations":{},"translations":{}})",
       "duplicate field `translations`"},
      {"number for the language", "{\n  \"active_language\": 3,\n  \"translations\": {}\n}",
       "invalid type: integer `3`, expected a string at line 2"},
      {"string for a language map", R"({"active_language":"fr","translations":{"fr":"x"}})",
       "expected a map"},
      {"number for a text", R"({"active_language":"fr","translations":{"fr":{"k":1}}})",
       "expected a string"},
      {"null for a text", R"({"active_language":"fr","translations":{"fr":{"k":null}}})",
       "expected a string"},
      {"array for translations", R"({"active_language":"fr","translations":[]})", "expected a map"},
      {"short array", R"(["fr"])",
       "invalid length 1, expected struct LanguageConfig with 2 elements"},
      {"empty array", "[]", "invalid length 0, expected struct LanguageConfig with 2 elements"},
      {"long array", R"(["fr",{},3])", "Erreur de désérialisation JSON"},
      {"array in the wrong order", R"([{}, "fr"])", "expected a string"},
      {"top-level string", R"("fr")", "expected struct LanguageConfig"},
      {"text after the object", R"({"active_language":"fr","translations":{}} x)",
       "Erreur de désérialisation JSON"},
      {"second object", R"({"active_language":"fr","translations":{}}{})",
       "Erreur de désérialisation JSON"},
      {"comment", "// texts\n{\"active_language\":\"fr\",\"translations\":{}}",
       "Erreur de désérialisation JSON"},
      {"cut short", R"({"active_language":"fr","translations":{"fr":{)", "line 1"},
      {"empty file", "", "Erreur de désérialisation JSON"},
      {"single-byte code page",
       "{\"active_language\":\"fr\",\"translations\":{\"fr\":{\"k\":\"Fr\xE9quence\"}}}",
       "Erreur de lecture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageConfig config = previous();
    Status s = load_language_config(config, write(c.bytes));
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    EXPECT_EQ(config.active_language, "it");
    // A load that filled the record while parsing and failed halfway could leave "fr" beside "it".
    ASSERT_EQ(config.translations.size(), 1u);
    EXPECT_EQ(tr(config, "btn_close"), "Chiudi");
  }
}

TEST_F(TranslationsTest, UnreadablePathsReportOpenOrReadErrors) {
  LanguageConfig config = previous();
  Status missing = load_language_config(config, dir.path() / "absent.json");
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 can match only at the start, so this is a prefix test; what follows the
  // prefix is left open.
  EXPECT_EQ(missing.error().rfind("Erreur d'ouverture : ", 0), 0u) << missing.error();
  // A directory may open and fail only when read, depending on the system, so just the failure is
  // required, not its text.
  Status folder = load_language_config(config, dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(config.active_language, "it");
}

TEST(TrTest, ReturnsTheStoredTextOrTheKeyWithoutCopying) {
  LanguageConfig config;
  EXPECT_EQ(config.active_language, "fr");
  EXPECT_TRUE(config.translations.empty());
  config.translations["fr"]["btn_close"] = "Fermer";
  config.translations["en"]["btn_close"] = "Close";
  config.translations["en"]["only_en"] = "English only";

  std::string_view text = tr(config, "btn_close");
  EXPECT_EQ(text, "Fermer");
  // Equal addresses prove that the view points into the record, so it lasts only as long as the
  // stored string. operator[] finds existing keys here and inserts nothing.
  EXPECT_EQ(text.data(), config.translations["fr"]["btn_close"].data()) << "a view, not a copy";

  // Kept as a pointer to compare addresses: the fallback is a view of the caller's own characters,
  // so a key built in a temporary string would leave it dangling.
  const char* key = "no_such_key";
  std::string_view back = tr(config, key);
  EXPECT_EQ(back, "no_such_key");
  EXPECT_EQ(back.data(), key) << "the key itself";

  // No other language is consulted.
  EXPECT_EQ(tr(config, "only_en"), "only_en");
  // The active language is read at each call.
  config.active_language = "en";
  EXPECT_EQ(tr(config, "btn_close"), "Close");
  EXPECT_EQ(tr(config, "only_en"), "English only");
  // There is no map for "de" at all, which gives the key back just as a missing key does.
  config.active_language = "de";
  EXPECT_EQ(tr(config, "btn_close"), "btn_close");
}

}  // namespace
}  // namespace corvane
