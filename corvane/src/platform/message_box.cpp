#include "platform/message_box.h"

#include <SDL.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace corvane {

namespace {

// Characters, not bytes: a UTF-8 continuation byte starts no character.
std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void wrap_line(std::string_view line, std::size_t width, std::string& out) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t space = line.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    const std::string_view word = line.substr(at, end - at);
    const std::size_t length = characters(word);
    if (used > 0 && used + 1 + length > width) {
      out += '\n';
      used = 0;
    } else if (used > 0) {
      out += ' ';
      ++used;
    }
    out += word;
    used += length;
    at = end + 1;
  }
}

// Ends this process as `sig` would with no handler installed.
[[noreturn]] void end_by_signal(int sig) {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(sig, &by_default, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);  // pending while blocked: delivered by the unblock below
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + sig);
}

// The signals that end the program and its box together.
constexpr int kEnding[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// In the box's process group: ends the whole group, the toolkit's own box
// process included.
void end_box_group(int) { ::kill(0, SIGKILL); }

}  // namespace

int run_box_wait(const std::function<int()>& wait) {
  sigset_t watched;
  sigemptyset(&watched);
  for (const int sig : kEnding) sigaddset(&watched, sig);
  sigaddset(&watched, SIGCHLD);
  sigset_t before;
  // Blocked before the fork: a signal that comes at any moment from here on
  // waits, pending, for the loop below.
  ::pthread_sigmask(SIG_BLOCK, &watched, &before);
  const pid_t program = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return wait();
  }
  if (child == 0) {
    // SDL's X11 box forks a process of its own, which joins this group.
    ::setpgid(0, 0);
    // Nothing of the program outlives it: a program killed outright (SIGKILL,
    // a crash) takes no part in ending its box, so the system tells the box
    // when the program is gone, and the box ends its whole group.
    struct sigaction ends_group {};
    ends_group.sa_handler = end_box_group;
    sigemptyset(&ends_group.sa_mask);
    for (const int sig : kEnding) ::sigaction(sig, &ends_group, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Gone before the request above was made: nobody would tell.
    if (::getppid() != program) end_box_group(0);
    ::_exit(wait() & 0xFF);
  }
  // Also here: the group must exist before a signal could ask to end it.
  ::setpgid(child, child);
  while (true) {
    siginfo_t info{};
    const int sig = ::sigwaitinfo(&watched, &info);
    if (sig < 0) continue;  // EINTR: a signal outside the set, with a handler
    if (sig == SIGCHLD) {
      int status = 0;
      pid_t done = 0;
      do {
        done = ::waitpid(child, &status, WNOHANG);
      } while (done < 0 && errno == EINTR);
      if (done == 0) continue;  // another child of this process
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (done < 0 || !WIFEXITED(status)) return -1;
      return WEXITSTATUS(status);
    }
    ::kill(-child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    end_by_signal(sig);
  }
}

std::string wrap_box_text(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t newline = text.find('\n', at);
    wrap_line(text.substr(at, newline == std::string_view::npos ? text.size() - at : newline - at),
              width, out);
    if (newline == std::string_view::npos) return out;
    out += '\n';
    at = newline + 1;
  }
}

YesNoAnswer ask_yes_no(std::string_view title, std::string_view text) {
  enum : int { kNo = 0, kYes = 1 };
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Oui"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "Non"},
  };
  const std::string title_z(title);
  const std::string text_z = wrap_box_text(text);
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = nullptr;
  box.title = title_z.c_str();
  box.message = text_z.c_str();
  box.numbuttons = static_cast<int>(SDL_arraysize(buttons));
  box.buttons = buttons;
  enum : int { kAnsweredNo = 0, kAnsweredYes = 1, kNoBox = 2 };
  const int answer = run_box_wait([&box] {
    int chosen = -1;
    // Allowed before SDL_Init: SDL sets up what the box needs by itself.
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return int{kNoBox};
    return chosen == kYes ? int{kAnsweredYes} : int{kAnsweredNo};
  });
  if (answer == kAnsweredYes) return YesNoAnswer::Yes;
  if (answer == kAnsweredNo) return YesNoAnswer::No;
  return YesNoAnswer::Unavailable;
}

bool show_error_box(std::string_view title, std::string_view text) {
  const std::string title_z(title);
  const std::string text_z = wrap_box_text(text);
  return run_box_wait([&] {
           return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title_z.c_str(), text_z.c_str(),
                                           nullptr) == 0
                      ? 1
                      : 0;
         }) == 1;
}

}  // namespace corvane
