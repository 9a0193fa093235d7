/*
 * Composes messages as a key with arguments between control characters and turns them into words
 * when they are drawn. keyed_text builds the marked string; worded_text scans a text for start
 * markers, has parse_keyed cut out the key and raw arguments, and gives them to word_message. That
 * sends each argument back through worded_text, so nesting is handled by recursion.
 * keyed_text_keys makes the same walk but collects only the keys. Nothing is kept between calls.
 */
#include "gui/view_layout/translations_keyed.h"

#include <optional>
#include <utility>
#include <vector>

#include "fmt/args.h"
#include "fmt/format.h"

namespace corvane {

namespace {

struct KeyedMessage {
  std::string_view key;
  std::vector<std::string_view> args;
  std::size_t end = 0;  // just past the closing character
};

// The keyed message that starts at `text[start]` (its opening character), or
// none when it is not closed.
std::optional<KeyedMessage> parse_keyed(std::string_view text, std::size_t start) {
  KeyedMessage message;
  std::size_t i = start + 1;
  const std::size_t key_start = i;
  while (i < text.size() && text[i] != kKeyedTextArgument && text[i] != kKeyedTextEnd &&
         text[i] != kKeyedTextStart) {
    ++i;
  }
  if (i >= text.size() || text[i] == kKeyedTextStart) return std::nullopt;
  message.key = text.substr(key_start, i - key_start);
  while (text[i] == kKeyedTextArgument) {
    const std::size_t arg_start = ++i;
    // Separators and end markers of a nested message belong to the argument, so above depth 0 they
    // are passed over. If message a holds message b, which holds c, then a gets one argument, the
    // whole of b.
    int depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == kKeyedTextStart) {
        ++depth;
      } else if (c == kKeyedTextEnd) {
        if (depth == 0) break;
        --depth;
      } else if (c == kKeyedTextArgument && depth == 0) {
        break;
      }
      ++i;
    }
    if (i >= text.size()) return std::nullopt;
    message.args.push_back(text.substr(arg_start, i - arg_start));
  }
  message.end = i + 1;
  return message;
}

// Unlike tr, tells a missing text from a found one, so that word_message can add the arguments to
// a bare key.
std::optional<std::string_view> language_text(const LanguageConfig& language,
                                              std::string_view key) {
  auto texts = language.translations.find(language.active_language);
  if (texts == language.translations.end()) return std::nullopt;
  auto text = texts->second.find(key);
  if (text == texts->second.end()) return std::nullopt;
  return std::string_view(text->second);
}

std::string with_arguments(std::string_view head, const std::vector<std::string>& args) {
  std::string out(head);
  if (args.empty()) return out;
  out += " (";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += args[i];
  }
  out += ')';
  return out;
}

std::string word_message(const LanguageConfig& language, const KeyedMessage& message) {
  std::vector<std::string> args;
  args.reserve(message.args.size());
  // Worded before the format is looked up, so nested reasons are readable even if this key has no
  // text.
  for (std::string_view arg : message.args) args.push_back(worded_text(language, arg));
  const std::optional<std::string_view> format = language_text(language, message.key);
  if (!format) return with_arguments(message.key, args);
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  for (const std::string& arg : args) store.push_back(arg);
  // Too few arguments make fmt throw: the format `{} : {}` with only `x` comes out as `{} : {}
  // (x)`.
  try {
    return fmt::vformat(*format, store);
  } catch (const fmt::format_error&) {
    return with_arguments(*format, args);
  }
}

}  // namespace

// Arguments go in unescaped; that is what lets one keyed message nest in another, and why the key
// and plain arguments must be free of the three markers.
std::string keyed_text(std::string_view key, std::initializer_list<std::string_view> args) {
  std::string out;
  out += kKeyedTextStart;
  out += key;
  for (std::string_view arg : args) {
    out += kKeyedTextArgument;
    out += arg;
  }
  out += kKeyedTextEnd;
  return out;
}

std::string worded_text(const LanguageConfig& language, std::string_view text) {
  if (text.find(kKeyedTextStart) == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == kKeyedTextStart) {
      // If the message is not closed, only its start marker is dropped and the scan goes on, so a
      // complete message further on is still worded.
      if (std::optional<KeyedMessage> message = parse_keyed(text, i)) {
        out += word_message(language, *message);
        i = message->end;
        continue;
      }
    }
    // A stray marker of a cut message is not drawn.
    if (c != kKeyedTextStart && c != kKeyedTextArgument && c != kKeyedTextEnd) out += c;
    ++i;
  }
  return out;
}

std::vector<std::string> keyed_text_keys(std::string_view text) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kKeyedTextStart) continue;
    if (std::optional<KeyedMessage> message = parse_keyed(text, i)) {
      keys.emplace_back(message->key);
      for (std::string_view arg : message->args) {
        for (std::string& k : keyed_text_keys(arg)) keys.push_back(std::move(k));
      }
      // One short of the end, as the loop's own increment follows.
      i = message->end - 1;
    }
  }
  return keys;
}

}  // namespace corvane
