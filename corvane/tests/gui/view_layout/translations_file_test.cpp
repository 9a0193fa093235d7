// The shipped languages.json against the keys the program looks up: every
// language holds the same keys as French, and every key that a tr() call of the
// sources names is there in every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "gui/view_layout/translations.h"

namespace corvane {
namespace {

const std::vector<std::string> kLanguages = {"fr", "en", "de", "it", "ru"};

LanguageConfig shipped() {
  LanguageConfig config;
  Status s = load_language_config(config, CORVANE_LANGUAGES_FILE);
  EXPECT_TRUE(s.ok()) << s.error();
  return config;
}

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

std::set<std::string> keys_of(const TextTable& table) {
  std::set<std::string> keys;
  for (const auto& [key, text] : table) keys.insert(key);
  return keys;
}

TEST(TranslationsFileTest, EveryLanguageHoldsTheFrenchKeys) {
  LanguageConfig config = shipped();
  EXPECT_EQ(config.active_language, "fr");
  std::set<std::string> languages;
  for (const auto& [code, table] : config.translations) languages.insert(code);
  EXPECT_EQ(languages, std::set<std::string>(kLanguages.begin(), kLanguages.end()));

  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    const TextTable& table = config.translations[language];
    for (const auto& [key, text] : table) EXPECT_FALSE(text.empty()) << key;
    for (const std::string& key : keys_of(config.translations["fr"])) {
      auto it = table.find(key);
      ASSERT_NE(it, table.end()) << "missing: " << key;
      // A format placeholder in the French text must be kept by every translation.
      const std::string& french = config.translations["fr"].at(key);
      EXPECT_EQ(count_of(it->second, "{}"), count_of(french, "{}")) << key;
    }
  }
}

// Keys reach tr() as literals in the call, through a conditional or through a
// small helper: the scan takes every literal inside a tr() call and every
// literal shaped like a key of a kind that nothing else in the program is named
// like (ids such as "menu_window" or "status_bar" share the other prefixes).
TEST(TranslationsFileTest, EveryKeyTheSourcesLookUpIsProvided) {
  const std::regex call(R"re(\btr\(\s*[^,;()]*,\s*"([^"]*)"\s*\))re");
  const std::regex in_call(R"re(\btr\([^,;()]*,[^;()]*\?\s*"([^"]*)"\s*:\s*"([^"]*)"\s*\))re");
  const std::regex shaped(
      R"re("((?:btn|chk|hint|lbl|palette|section|slider|tag|theme|title|tooltip)_[a-z0-9_]+)")re");
  // Messages composed while the program runs name their keys in a keyed_text()
  // call, in a constant that holds a whole keyed message, or in a ...Key
  // constant.
  const std::regex keyed(R"re(\bkeyed_text\(\s*"([^"]*)")re");
  const std::regex keyed_constant(R"re("\\x02"\s*"([a-z0-9_]+)")re");
  const std::regex key_constant(
      R"re(\bk[A-Za-z0-9]+Key\s*=\s*"((?:status|lbl|btn|title|tooltip)_[a-z0-9_]+)")re");
  struct Sample {
    std::string code;
    const std::regex& pattern;
  };
  for (const Sample& sample : std::vector<Sample>{
           {"tr(app.language_config, \"btn_close\")", call},
           {"ImGui::Button(tr(lang,\"btn_close\").data())", call},
           {"tr(\n    app.language_config,\n    \"btn_close\" )", call},
           {"tr(cfg, on ? \"lbl_lock_on\" : \"btn_close\")", in_call},
           {"x = \"lbl_lock_on\";", shaped},
           {"const char* kKeys[] = {\"btn_close\"};", shaped},
           {"s = keyed_text(\"btn_close\", {why});", keyed},
           {"kReady = \"\\x02\" \"btn_close\" \"\\x03\";", keyed_constant},
           {"constexpr std::string_view kDoneKey = \"btn_close\";", key_constant},
           {"constexpr std::string_view kDoneKey =\n    \"btn_close\";", key_constant},
       }) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sample.code, m, sample.pattern)) << sample.code;
    EXPECT_EQ(m[1], m[1].str().rfind("lbl_", 0) == 0 ? "lbl_lock_on" : "btn_close");
  }

  LanguageConfig config = shipped();
  std::set<std::string> used;
  auto check = [&](const std::string& key, const std::filesystem::path& file) {
    if (!used.insert(key).second) return;
    for (const std::string& language : kLanguages) {
      EXPECT_TRUE(config.translations[language].contains(key))
          << key << " has no " << language << " text (" << file.filename().string() << ")";
    }
  };
  for (const auto& entry : std::filesystem::recursive_directory_iterator(CORVANE_SOURCE_DIR)) {
    auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::regex* pattern :
         {&call, &in_call, &shaped, &keyed, &keyed_constant, &key_constant}) {
      for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end; ++it) {
        for (std::size_t group = 1; group < it->size(); ++group) check((*it)[group], entry.path());
      }
    }
  }
  RecordProperty("keys_found_in_sources", static_cast<int>(used.size()));
}

TEST(TranslationsFileTest, KeysFollowTheirKindPrefixes) {
  const std::vector<std::string> prefixes = {
      "btn_",    "chk_", "hint_", "lbl_",   "menu_",  "palette_", "section_", "slider_",
      "status_", "tab_", "tag_",  "theme_", "title_", "tooltip_", "window_"};
  LanguageConfig config = shipped();
  for (const std::string& key : keys_of(config.translations["fr"])) {
    EXPECT_TRUE(std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
      return key.rfind(p, 0) == 0;
    })) << key;
    EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
    })) << key;
  }
}

}  // namespace
}  // namespace corvane
