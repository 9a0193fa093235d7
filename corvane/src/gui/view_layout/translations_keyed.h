// Messages the program composes while it runs (a store error and its reason,
// an outcome, a device status) carried as a translation key and its arguments
// instead of finished words. They are worded in the active language where they
// are drawn, so a language chosen while the program runs rewords what is already
// on the screen, and a reason nested in another message is worded with it.
//
// A keyed message is the key and its arguments between two control characters
// no text of the program or of the operator holds: "\x02key\x1farg\x1farg\x03".
// It can stand alone or inside a longer text; an argument can itself be a keyed
// message. Plain text around it is drawn as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "gui/view_layout/translations.h"

namespace corvane {

inline constexpr char kKeyedTextStart = '\x02';
inline constexpr char kKeyedTextArgument = '\x1f';
inline constexpr char kKeyedTextEnd = '\x03';

// The keyed message of `key` with `args` (each plain text or a keyed message).
// The language's text for `key` is a format with one "{}" per argument.
std::string keyed_text(std::string_view key, std::initializer_list<std::string_view> args = {});

// `text` with every keyed message in it worded in the active language: the
// language's format for the key filled with the worded arguments. A key the
// language lacks shows as the key followed by its arguments in brackets, and a
// format the arguments do not fit shows the format and its arguments, so a
// fault in languages.json never hides the reason of an error.
std::string worded_text(const LanguageConfig& language, std::string_view text);

// The translation keys of the keyed messages in `text`, nested ones included,
// in order.
std::vector<std::string> keyed_text_keys(std::string_view text);

}  // namespace corvane
