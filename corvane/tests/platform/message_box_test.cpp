#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace corvane {
namespace {

TEST(MessageBoxText, LongLinesBreakAtSpacesAndTheTextsOwnBreaksStay) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* wrapped;
  };
  const Case cases[] = {
      {"court", 10, "court"},
      {"un deux trois quatre", 10, "un deux\ntrois\nquatre"},
      {"exactement dix", 10, "exactement\ndix"},
      {"anticonstitutionnellement oui", 10, "anticonstitutionnellement\noui"},
      {"ligne un\n\nfin de la ligne", 8, "ligne un\n\nfin de\nla ligne"},
      // Accented letters count once, not per byte.
      {"é é é é é", 9, "é é é é é"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_box_text(c.text, c.width), c.wrapped) << c.text;
  }
}

TEST(MessageBoxText, AFolderInUseTextFitsAScreenOfEightyCharacters) {
  const std::string text = wrap_box_text(
      "Corvane est déjà lancé dans ce dossier (/home/op/radio) : un seul programme à la fois "
      "peut utiliser memories.db. Fermez l'autre fenêtre Corvane, ou lancez celui-ci depuis un "
      "autre dossier.");
  std::size_t line = 0;
  for (const char c : text) {
    if (c == '\n') {
      line = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      EXPECT_LE(++line, 72u) << text;
    }
  }
  EXPECT_NE(text.find("autre dossier."), std::string::npos);
}

TEST(BoxWait, TheAnswerOfTheBoxComesBack) {
  EXPECT_EQ(run_box_wait([] { return 0; }), 0);
  EXPECT_EQ(run_box_wait([] { return 7; }), 7);
}

using Clock = std::chrono::steady_clock;

// Whether `pid` is gone (or a zombie nobody has reaped yet: it runs no more).
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

void swallow(int) {}

// A program waiting in a box that nobody answers, with a handler that only
// takes note of the signal (as SDL's does): the signal still ends it, box
// included, at once.
TEST(BoxWait, ATerminationSignalEndsTheProgramAndItsBoxUnanswered) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    int box_pid_pipe[2];
    ASSERT_EQ(::pipe(box_pid_pipe), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      ::close(box_pid_pipe[0]);
      ::signal(SIGTERM, swallow);
      ::signal(SIGINT, swallow);
      (void)run_box_wait([&] {
        // The box process of its own that SDL's X11 box forks.
        const pid_t box = ::fork();
        if (box == 0) {
          while (true) ::pause();
        }
        const ssize_t sent = ::write(box_pid_pipe[1], &box, sizeof box);
        (void)sent;
        int status = 0;
        ::waitpid(box, &status, 0);
        return 0;
      });
      ::_exit(0);  // answered: not expected here
    }
    ::close(box_pid_pipe[1]);

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    pid_t box = -1;
    pollfd ready{box_pid_pipe[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 20000), 1);
    ASSERT_EQ(::read(box_pid_pipe[0], &box, sizeof box), static_cast<ssize_t>(sizeof box));
    ::close(box_pid_pipe[0]);

    const Clock::time_point sent = Clock::now();
    ASSERT_EQ(::kill(program, sig), 0);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(program, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
      ::usleep(2000);
    }
    const auto took = Clock::now() - sent;
    if (ended == 0) {
      ::kill(program, SIGKILL);
      ::kill(box, SIGKILL);
      ::waitpid(program, &status, 0);
      FAIL() << "still running 20 s after the signal";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    // No box left behind on the screen.
    while (!process_ended(box) && Clock::now() < deadline) ::usleep(2000);
    EXPECT_TRUE(process_ended(box));
    // Ends on the signal itself, not after some time-out of its own.
    EXPECT_LT(took, std::chrono::seconds(5));
  }
}

}  // namespace
}  // namespace corvane
