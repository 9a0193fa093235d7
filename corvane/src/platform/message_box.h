// Native message boxes that work before any window of the program exists.
#pragma once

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

}  // namespace corvane
