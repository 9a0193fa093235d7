/*
 * Runs zenity as a child process and turns its exit status and piped standard output into a pick,
 * a cancel or an unavailable dialog. The program is looked up and its arguments built before the
 * fork. The parent then reads the pipe to its end before it reaps the child, so the calling thread
 * blocks until then.
 */
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace corvane {

// Extensions are joined by spaces: name "Images" with png and jpg gives "--file-filter=Images |
// *.png *.jpg".
std::vector<std::string> zenity_arguments(const FileTypeFilter& filter) {
  std::string patterns;
  for (const std::string& ext : filter.extensions) {
    if (!patterns.empty()) patterns += ' ';
    patterns += "*." + ext;
  }
  return {"--file-selection", "--file-filter=" + filter.name + " | " + patterns};
}

std::filesystem::path find_in_path(const std::string& program, const std::string& path_list) {
  std::size_t start = 0;
  while (start <= path_list.size()) {
    std::size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    const std::string dir = path_list.substr(start, end - start);
    // An empty entry, as in "/usr/bin::/bin", is skipped rather than taken as the current
    // directory.
    if (!dir.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

FileDialogResult open_file_dialog(const FileTypeFilter& filter) {
  const char* path_env = std::getenv("PATH");
  const std::filesystem::path zenity =
      find_in_path("zenity", path_env != nullptr ? path_env : "/usr/bin:/bin");
  if (zenity.empty()) return {FileDialogOutcome::Unavailable, {}};

  // Everything the child needs is made before fork: the child only redirects
  // and executes.
  std::vector<std::string> args = zenity_arguments(filter);
  args.insert(args.begin(), "zenity");
  std::vector<char*> argv;
  // These pointers reach into the strings of args, so args must not change from here until the
  // exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string program = zenity.string();

  int fds[2];
  // Close-on-exec drops both pipe ends in zenity; the dup2 copy on standard output lacks the flag
  // and stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {FileDialogOutcome::Unavailable, {}};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {FileDialogOutcome::Unavailable, {}};
  }
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      // A path longer than any the system allows is not a pick.
      if (out.size() < 65536) out.append(buf, static_cast<std::size_t>(n));
      // Reading goes on past the cap, so the child never blocks on a full pipe.
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return {FileDialogOutcome::Cancelled, {}};
  // 127 is the child's own exit code when execv fails.
  if (WEXITSTATUS(status) == 127) return {FileDialogOutcome::Unavailable, {}};
  if (WEXITSTATUS(status) != 0) return {FileDialogOutcome::Cancelled, {}};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty() || out.size() >= 65536) return {FileDialogOutcome::Cancelled, {}};
  return {FileDialogOutcome::Picked, std::filesystem::path(out)};
}

}  // namespace corvane
