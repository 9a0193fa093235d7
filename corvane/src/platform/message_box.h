// Native message boxes that work before any window of the program exists.
#pragma once

#include <cstddef>
#include <functional>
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

// Runs `wait` (a box that waits on the operator) in a child process of its
// own, in a process group of its own, and returns what it returned (0-255).
// A SIGTERM, SIGINT, SIGHUP or SIGQUIT that comes meanwhile ends that group,
// box included, and then this process as the signal does by default, whatever
// handler is installed: a script's time-out, a Ctrl+C or a closed terminal must
// end a program whose box nobody answers. (SDL's handlers, in place once its
// video is started, only queue a quit event that nothing reads while a box
// waits.) A program that ends otherwise (SIGKILL, a crash) takes its box group
// with it all the same. Runs `wait` here when no child can be made. For the
// start-up, before other threads exist: a thread that does not block these
// signals would take them instead.
int run_box_wait(const std::function<int()>& wait);

// The boxes size themselves to their longest line, past the screen's edge if
// need be: the text is broken at spaces into lines of at most `width`
// characters (a longer word keeps its own line); its own line breaks stay.
std::string wrap_box_text(std::string_view text, std::size_t width = 72);

}  // namespace corvane
