// The working folder's lock: one holder at a time, released when its holder
// lets go or dies, whatever the way it dies.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// A child process that takes the folder's lock, says so on a pipe, then
// waits to be killed.
class LockingChild {
 public:
  explicit LockingChild(const std::filesystem::path& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const FolderLock lock = FolderLock::acquire(folder);
      const char held = lock.state() == FolderLock::State::Held ? 'H' : 'N';
      (void)!::write(fds[1], &held, 1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    if (pid_ > 0 && ::poll(&p, 1, 10'000) == 1) (void)!::read(fds[0], &said_, 1);
    ::close(fds[0]);
  }
  ~LockingChild() { kill(); }
  bool holds() const { return said_ == 'H'; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  char said_ = 0;
};

TEST(FolderLockTest, OneHolderAtATimeUntilItLetsGo) {
  TempDir dir;
  {
    const FolderLock first = FolderLock::acquire(dir.path());
    ASSERT_EQ(first.state(), FolderLock::State::Held) << first.error();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / kFolderLockFile));
    // Another opening of the lock, as a second program would make it.
    EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::InUse);
    TempDir other;
    EXPECT_EQ(FolderLock::acquire(other.path()).state(), FolderLock::State::Held)
        << "another folder is free";
  }
  EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::Held) << "released";
}

TEST(FolderLockTest, AProcessKilledWhileHoldingItLeavesTheFolderFree) {
  TempDir dir;
  LockingChild child(dir.path());
  ASSERT_TRUE(child.holds());
  EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::InUse);
  child.kill();
  EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::Held);
}

// A process forked from the holder without starting another program (a
// message box waiting in a child) does not keep the folder locked once the
// holder lets go.
TEST(FolderLockTest, AChildForkedWhileItIsHeldDoesNotKeepIt) {
  TempDir dir;
  pid_t child = -1;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    const FolderLock lock = FolderLock::acquire(dir.path());
    ASSERT_EQ(lock.state(), FolderLock::State::Held) << lock.error();
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Runs once the child's own start is over: it says so and waits.
      const char up = 'U';
      (void)!::write(fds[1], &up, 1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char up = 0;
    ASSERT_EQ(::poll(&p, 1, 10'000), 1);
    ASSERT_EQ(::read(fds[0], &up, 1), 1);
    ::close(fds[0]);
  }
  EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::Held)
      << "the child kept the folder locked";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(FolderLockTest, AFolderWithoutRoomForTheFileSaysWhy) {
  TempDir dir;
  const std::filesystem::path missing = dir.path() / "no_such_folder";
  const FolderLock lock = FolderLock::acquire(missing);
  EXPECT_EQ(lock.state(), FolderLock::State::Unavailable);
  EXPECT_NE(lock.error().find("no_such_folder"), std::string::npos) << lock.error();
}

}  // namespace
}  // namespace corvane
