// Native message boxes that work before any window of the program exists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

enum class YesNoAnswer { Yes, No, Unavailable };

// A modal Yes/No question with the information icon and no owner window. The box
// closed without an answer gives No; Unavailable when no box could be shown (no
// display, for instance).
YesNoAnswer ask_yes_no(std::string_view title, std::string_view text);

// A modal box with the error icon and one OK button. False when no box could be
// shown.
bool show_error_box(std::string_view title, std::string_view text);

// The boxes size themselves to their longest line, past the screen's edge if
// need be: the text is broken at spaces into lines of at most `width`
// characters (a longer word keeps its own line); its own line breaks stay.
std::string wrap_box_text(std::string_view text, std::size_t width = 72);

}  // namespace corvane
