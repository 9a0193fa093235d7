// Helpers of the bridge tests that use real lines: reading a pty with a bound, a
// relay between two ptys that records the traffic, and running a CAT program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/pty.h"

extern char** environ;

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

// Reads from the master side until `n` bytes came or `timeout` passed.
inline Bytes read_exactly(Pty& pty, std::size_t n, std::chrono::milliseconds timeout) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const Bytes part = pty.read_for(std::max(left, std::chrono::milliseconds(1)));
    got.insert(got.end(), part.begin(), part.end());
  }
  return got;
}

// Copies bytes both ways between the master sides of two ptys, so a program on
// one slave talks to the code under test on the other, and keeps what passed.
class PtyRelay {
 public:
  PtyRelay(int a_master, int b_master) : a_(a_master), b_(b_master) {
    thread_ = std::thread([this] { run(); });
  }
  ~PtyRelay() { stop(); }

  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Bytes written by the program on b's side (towards a), and the answers.
  Bytes from_b() {
    std::lock_guard lock(mu_);
    return from_b_;
  }
  Bytes from_a() {
    std::lock_guard lock(mu_);
    return from_a_;
  }

 private:
  void run() {
    std::uint8_t buf[1024];
    while (!stop_.load()) {
      pollfd fds[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
      if (::poll(fds, 2, 5) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const int from = i == 0 ? a_ : b_;
        const int to = i == 0 ? b_ : a_;
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0) continue;
        {
          std::lock_guard lock(mu_);
          auto& log = i == 0 ? from_a_ : from_b_;
          log.insert(log.end(), buf, buf + n);
        }
        write_all(to, buf, static_cast<std::size_t>(n));
      }
      // A hang-up with nothing to read (the program closed its side): wait a bit
      // instead of spinning on poll.
      if (((fds[0].revents | fds[1].revents) & POLLHUP) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }
  void write_all(int fd, const std::uint8_t* p, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (n > 0 && std::chrono::steady_clock::now() < deadline) {
      const ssize_t w = ::write(fd, p, n);
      if (w > 0) {
        p += w;
        n -= static_cast<std::size_t>(w);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  int a_;
  int b_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  Bytes from_a_;
  Bytes from_b_;
  std::thread thread_;
};

struct ProgramRun {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;
  std::string output;  // standard output and standard error, interleaved
};

// Runs a program with the arguments, collecting its output, and kills it when it
// is still running after `timeout`. Always reaps it.
inline ProgramRun run_program(const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout) {
  ProgramRun run;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return run;
  }
  run.started = true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool eof = false;
  char buf[4096];
  while (!eof) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50))) <= 0) continue;
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n > 0) {
      run.output.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      eof = true;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (run.timed_out) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return run;
  }
  // Output closed: the program is ending; give it a bounded moment, then kill.
  const auto reap_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return run;
    if (std::chrono::steady_clock::now() >= reap_deadline) {
      run.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace corvane::testing
