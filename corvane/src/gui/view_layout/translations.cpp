/*
 * Loads the language table from a JSON file and looks texts up in it. load_language_config reads
 * the whole file into memory, checks its encoding, then lets the JSON library pull bytes through
 * CountingIterator and send events to ConfigReader. The reader is a state machine: each event is
 * judged against what may come next, and a false return stops the parse. Iterator and reader share
 * one byte counter, which gives errors their position. Texts gather in the reader's own members
 * and move to the caller's record only after a complete parse; tr then serves them.
 */
#include "gui/view_layout/translations.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <version>

#include "fmt/format.h"
#include "support/text.h"

namespace corvane {

// tr() looks texts up by string_view without building a std::string.
static_assert(__cpp_lib_generic_unordered_lookup >= 201811L);

namespace {

using Json = nlohmann::json;

// Walks the text byte by byte for the JSON reader and remembers how far it got,
// so that a rejected value can be reported with its line and column.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, const char* begin, std::size_t* consumed)
      : p_(p), begin_(begin), consumed_(consumed) {}

  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    // The counter belongs to the caller, so copies the JSON library makes of the iterator all go
    // on updating the same one.
    if (consumed_ != nullptr) *consumed_ = static_cast<std::size_t>(p_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.p_ == b.p_;
  }

 private:
  const char* p_ = nullptr;
  const char* begin_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

// Builds a LanguageConfig from the reader's events, accepting exactly the two
// layouts of the file: {"active_language": "..", "translations": {..}} (other
// members ignored) or ["..", {..}].
class ConfigReader : public nlohmann::json_sax<Json> {
 public:
  ConfigReader(std::string_view text, const std::size_t& consumed)
      : text_(text), consumed_(consumed) {}

  std::optional<std::string> error;
  std::string active_language;
  TranslationTables translations;

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override { return scalar(fmt::format("boolean `{}`", v)); }
  bool number_integer(number_integer_t v) override {
    return scalar(fmt::format("integer `{}`", v));
  }
  bool number_unsigned(number_unsigned_t v) override {
    return scalar(fmt::format("integer `{}`", v));
  }
  bool number_float(number_float_t v, const string_t&) override {
    return scalar(fmt::format("floating point `{}`", v));
  }
  bool binary(binary_t&) override { return scalar("bytes"); }

  bool string(string_t& v) override {
    if (skip_depth_ > 0) return true;
    switch (expect_) {
      case Expect::Language:
        active_language = std::move(v);
        return value_done();
      case Expect::Text:
        (*current_table_)[current_key_] = std::move(v);
        expect_ = Expect::TextKey;
        return true;
      // The string is the whole value of an ignored member, so a member name is expected again.
      case Expect::Skip:
        return value_done();
      default:
        return fail(fmt::format("invalid type: string \"{}\", expected {}", v, expected()));
    }
  }

  bool start_object(std::size_t) override {
    // Inside an ignored value only the nesting is counted; expect_ stays at Skip until the
    // matching close.
    if (skip_depth_ > 0 || expect_ == Expect::Skip) return enter_skip();
    switch (expect_) {
      case Expect::Top:
        top_ = Top::Object;
        expect_ = Expect::Member;
        return true;
      case Expect::Tables:
        translations.clear();
        expect_ = Expect::LanguageCode;
        return true;
      case Expect::Table:
        expect_ = Expect::TextKey;
        return true;
      default:
        return fail(fmt::format("invalid type: map, expected {}", expected()));
    }
  }

  bool key(string_t& k) override {
    if (skip_depth_ > 0) return true;
    switch (expect_) {
      case Expect::Member:
        if (k == "active_language" || k == "translations") {
          bool& seen = k == "active_language" ? seen_language_ : seen_translations_;
          if (seen) return fail(fmt::format("duplicate field `{}`", k));
          seen = true;
          expect_ = k == "active_language" ? Expect::Language : Expect::Tables;
        } else {
          expect_ = Expect::Skip;
        }
        return true;
      case Expect::LanguageCode:
        // A language named twice keeps its last table.
        current_table_ = &translations[k];
        // The pointer stays valid while more languages are added, because unordered_map does not
        // move its elements when it rehashes. Clearing replaces an earlier table instead of
        // merging into it.
        current_table_->clear();
        expect_ = Expect::Table;
        return true;
      case Expect::TextKey:
        current_key_ = std::move(k);
        expect_ = Expect::Text;
        return true;
      default:
        return fail("unexpected key");
    }
  }

  bool end_object() override {
    if (skip_depth_ > 0) return leave_skip();
    switch (expect_) {
      case Expect::TextKey:
        expect_ = Expect::LanguageCode;
        return true;
      case Expect::LanguageCode:
        return value_done();
      case Expect::Member:
        if (!seen_language_) return fail("missing field `active_language`");
        if (!seen_translations_) return fail("missing field `translations`");
        expect_ = Expect::End;
        return true;
      default:
        return fail("unexpected end of map");
    }
  }

  bool start_array(std::size_t) override {
    if (skip_depth_ > 0 || expect_ == Expect::Skip) return enter_skip();
    if (expect_ == Expect::Top) {
      top_ = Top::Array;
      expect_ = Expect::Language;
      return true;
    }
    return fail(fmt::format("invalid type: sequence, expected {}", expected()));
  }

  bool end_array() override {
    if (skip_depth_ > 0) return leave_skip();
    if (top_ == Top::Array && (expect_ == Expect::Language || expect_ == Expect::Tables)) {
      // A language still awaited means `[]`, length 0; tables still awaited means `["fr"]`, length
      // 1. Closing a complete array falls to the next test.
      std::size_t got = expect_ == Expect::Language ? 0 : 1;
      return fail(
          fmt::format("invalid length {}, expected struct LanguageConfig with 2 elements", got));
    }
    if (top_ == Top::Array && expect_ == Expect::ArrayEnd) {
      expect_ = Expect::End;
      return true;
    }
    return fail("unexpected end of sequence");
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto close = what.find("] ");
        !what.empty() && what.front() == '[' && close != std::string::npos) {
      what.erase(0, close + 2);
    }
    // The library's message already names its position, so none is added, and an earlier error is
    // kept.
    if (!error) error = std::move(what);
    return false;
  }

  bool finished() const { return expect_ == Expect::End && !error; }

 private:
  enum class Top { None, Object, Array };
  // What the next event may be. The object form goes back to Member after each value; the array
  // form runs Language, Tables, ArrayEnd, End, with the same table states in between.
  enum class Expect {
    Top,           // the whole value
    Member,        // a member name of the top object
    Language,      // the active language string
    Tables,        // the translations map
    LanguageCode,  // a language code inside translations
    Table,         // the map of one language
    TextKey,       // a translation key
    Text,          // its text
    Skip,          // a value of an ignored member
    ArrayEnd,      // the end of the two-value array
    End,
  };

  std::string expected() const {
    switch (expect_) {
      case Expect::Top:
        return "struct LanguageConfig";
      case Expect::Language:
      case Expect::Text:
        return "a string";
      case Expect::Tables:
      case Expect::Table:
        return "a map";
      case Expect::ArrayEnd:
        return "the end of struct LanguageConfig with 2 elements";
      default:
        return "a value";
    }
  }

  // No scalar other than a string has a place in the two layouts, so outside ignored values each
  // of these events is an error.
  bool scalar(const std::string& what) {
    if (skip_depth_ > 0) return true;
    if (expect_ == Expect::Skip) return value_done();
    return fail(fmt::format("invalid type: {}, expected {}", what, expected()));
  }

  // After a whole value of the top object or array.
  bool value_done() {
    // In the array form the second value ends with expect_ at LanguageCode, not Tables, so
    // everything other than Language leads to ArrayEnd.
    if (top_ == Top::Array) {
      expect_ = expect_ == Expect::Language ? Expect::Tables : Expect::ArrayEnd;
    } else {
      expect_ = Expect::Member;
    }
    return true;
  }

  bool enter_skip() {
    ++skip_depth_;
    return true;
  }
  bool leave_skip() {
    // For an ignored `{"a": [1]}` the depth goes 1, 2, 1, 0, and only the last close ends the
    // member.
    if (--skip_depth_ == 0) return value_done();
    return true;
  }

  bool fail(const std::string& message) {
    if (!error) {
      std::size_t end = std::min(consumed_, text_.size());
      std::size_t line = 1, column = 0;
      for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
          ++line;
          column = 0;
        } else {
          ++column;
        }
      }
      error = fmt::format("{} at line {} column {}", message, line, column);
    }
    return false;
  }

  std::string_view text_;
  const std::size_t& consumed_;
  Top top_ = Top::None;
  Expect expect_ = Expect::Top;
  int skip_depth_ = 0;
  bool seen_language_ = false, seen_translations_ = false;
  TextTable* current_table_ = nullptr;
  std::string current_key_;
};

}  // namespace

Status load_language_config(LanguageConfig& config, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(fmt::format("Erreur d'ouverture : {}", std::strerror(errno)));
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    in.read(chunk, sizeof chunk);
    // The last read comes up short and fails the stream, so its bytes are appended before the
    // test: 70000 bytes arrive as 65536 and then 4464.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  // The stream has failed by now in each case, since reaching the end does that too; only the bad
  // bit tells a read error.
  if (in.bad()) return make_error(fmt::format("Erreur de lecture : {}", std::strerror(errno)));
  if (!is_valid_utf8(text)) {
    return make_error("Erreur de lecture : le fichier n'est pas un texte UTF-8 valide");
  }
  // The JSON reader would skip a byte-order mark; the file format does not allow one.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    return make_error(
        "Erreur de désérialisation JSON : expected value at line 1 column 1 (byte-order mark)");
  }

  std::size_t consumed = 0;
  ConfigReader reader(text, consumed);
  CountingIterator first(text.data(), text.data(), &consumed);
  CountingIterator last(text.data() + text.size(), text.data(), nullptr);
  // sax_parse is strict by default: anything but white space after the top value fails the parse.
  bool parsed = Json::sax_parse(first, last, &reader);
  if (!parsed || !reader.finished()) {
    return make_error(fmt::format("Erreur de désérialisation JSON : {}",
                                  reader.error.value_or("unexpected end of input")));
  }
  // Past the last failing return, so a half-read file cannot leave a mix of old and new texts.
  config.active_language = std::move(reader.active_language);
  config.translations = std::move(reader.translations);
  return ok_status();
}

// Both lookups fall back on the key, so an unknown active language and a text it lacks look the
// same to the caller. A view into the table lasts only until the record is loaded again or
// changed.
std::string_view tr(const LanguageConfig& config, std::string_view key) {
  auto language = config.translations.find(config.active_language);
  if (language == config.translations.end()) return key;
  auto text = language->second.find(key);
  if (text == language->second.end()) return key;
  return text->second;
}

}  // namespace corvane
