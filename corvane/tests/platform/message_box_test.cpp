#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "fixtures/temp_dir.h"
#include "platform/folder_lock.h"

namespace corvane {
namespace {

using testing::TempDir;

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
// takes note of the signal (as SDL's does), holding the folder's lock as the
// update box does: whatever ends it, its box processes end with it, and the
// folder is free for the next start.
TEST(BoxWait, NoSignalLeavesTheBoxBehindOrTheFolderLocked) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    int pids_pipe[2];
    ASSERT_EQ(::pipe(pids_pipe), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      ::close(pids_pipe[0]);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::signal(SIGTERM, swallow);
      ::signal(SIGINT, swallow);
      const FolderLock lock = FolderLock::acquire(dir.path());
      if (lock.state() != FolderLock::State::Held) ::_exit(3);
      (void)run_box_wait([&] {
        // The box process of its own that SDL's X11 box forks.
        const pid_t box = ::fork();
        if (box == 0) {
          while (true) ::pause();
        }
        const pid_t pids[2] = {::getpid(), box};
        const ssize_t sent = ::write(pids_pipe[1], pids, sizeof pids);
        (void)sent;
        int status = 0;
        ::waitpid(box, &status, 0);
        return 0;
      });
      ::_exit(0);  // answered: not expected here
    }
    ::close(pids_pipe[1]);

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    pid_t pids[2] = {-1, -1};
    pollfd ready{pids_pipe[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 20000), 1);
    ASSERT_EQ(::read(pids_pipe[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    ::close(pids_pipe[0]);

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
      ::waitpid(program, &status, 0);
      ADD_FAILURE() << "still running 20 s after the signal";
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      // Ends on the signal itself, not after some time-out of its own.
      EXPECT_LT(took, std::chrono::seconds(5));
    }
    // No box left behind on the screen: each process of it ends within seconds.
    const Clock::time_point box_deadline = Clock::now() + std::chrono::seconds(5);
    for (const pid_t pid : pids) {
      while (!process_ended(pid) && Clock::now() < box_deadline) ::usleep(2000);
      EXPECT_TRUE(process_ended(pid)) << "box process " << pid << " left behind";
      ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::Held)
        << "the folder stays locked";
  }
}

}  // namespace
}  // namespace corvane
