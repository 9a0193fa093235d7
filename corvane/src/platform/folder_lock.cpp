#include "platform/folder_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace corvane {

namespace {

// The descriptor of the lock this process holds, if any. A process forked
// from this one without starting another program (a message box waiting in a
// child, or the child the toolkit's box forks in turn) would otherwise share
// the lock's open file and keep the folder locked as long as it lives, even
// after this process is gone: each child closes its copy at once.
std::atomic<int> held_fd{-1};

void drop_lock_in_child() {
  const int fd = held_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void hold(int fd) {
  static std::once_flag registered;
  std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, drop_lock_in_child); });
  held_fd.store(fd);
}

void let_go(int fd) {
  int expected = fd;
  held_fd.compare_exchange_strong(expected, -1);
  ::close(fd);
}

}  // namespace

FolderLock FolderLock::acquire(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kFolderLockFile;
  // Close-on-exec: a program started from this one (a browser for a link)
  // must not keep the folder locked after this process is gone.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A folder this user may only read still locks through an existing file.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return FolderLock(State::Unavailable, -1, path.string() + " : " + std::strerror(errno));
  // flock belongs to the open file: held until this descriptor is closed,
  // which the system does itself when the process dies.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    hold(fd);
    return FolderLock(State::Held, fd, {});
  }
  const int code = errno;
  ::close(fd);
  if (code == EWOULDBLOCK) return FolderLock(State::InUse, -1, {});
  return FolderLock(State::Unavailable, -1, path.string() + " : " + std::strerror(code));
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : state_(other.state_), fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) let_go(fd_);
    state_ = other.state_;
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) let_go(fd_);
}

}  // namespace corvane
