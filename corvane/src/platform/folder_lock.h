// One running program per working folder: a lock taken at start and held for
// the life of the process. The system drops it when the process ends, however
// it ends (a crash, a kill), so a dead program never leaves its folder locked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// The lock file, created in the folder when missing; its content is unused.
inline constexpr std::string_view kFolderLockFile = "corvane.lock";

class FolderLock {
 public:
  enum class State {
    Held,         // this process holds the folder's lock
    InUse,        // another process holds it
    Unavailable,  // no lock could be taken (a read-only folder...): `error` says why
  };

  // Tries once, without waiting.
  static FolderLock acquire(const std::filesystem::path& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Releases the lock.
  ~FolderLock();

  State state() const { return state_; }
  const std::string& error() const { return error_; }

 private:
  FolderLock(State state, int fd, std::string error)
      : state_(state), fd_(fd), error_(std::move(error)) {}
  State state_ = State::Unavailable;
  int fd_ = -1;
  std::string error_;
};

}  // namespace corvane
