// Texts of the labelled controls: languages.json read into a LanguageConfig, and
// tr(), which gives the active language's text for a key or the key itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/result.h"

namespace corvane {

// Hashes std::string and std::string_view alike, so lookups by a view allocate
// nothing.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Translation key -> text of one language.
using TextTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
// Language code -> its texts.
using TranslationTables = std::unordered_map<std::string, TextTable, TextHash, std::equal_to<>>;

struct LanguageConfig {
  std::string active_language = "fr";
  TranslationTables translations;
};

// Reads languages.json. On success the record's language and texts are replaced;
// on any failure the record is left exactly as it was and the French error text
// is returned ("Erreur d'ouverture : ...", "Erreur de lecture : ...",
// "Erreur de désérialisation JSON : ...").
Status load_language_config(LanguageConfig& config, const std::filesystem::path& path);

// The active language's text for `key`, else `key` itself. Copies nothing: the
// view points into the record or at the caller's key, so a key passed as a view
// of a temporary must not outlive it.
std::string_view tr(const LanguageConfig& config, std::string_view key);

}  // namespace corvane
