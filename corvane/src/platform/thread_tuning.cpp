#include "platform/thread_tuning.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

// Nice value aimed at: well above ordinary threads, short of the -20 that would
// starve the rest of the desktop (the GUI, the audio threads).
constexpr int kRaisedNice = -10;

}  // namespace

bool fixed_cpu_pinning_wanted() { return false; }

Status pin_current_thread_to_cpu(unsigned cpu) {
  if (cpu >= CPU_SETSIZE) return make_error(std::strerror(EINVAL));
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (int err = pthread_setaffinity_np(pthread_self(), sizeof set, &set); err != 0) {
    return make_error(std::strerror(err));
  }
  return ok_status();
}

Status raise_current_thread_priority() {
  // On Linux a nice value set on a thread id applies to that thread only.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return make_error(std::strerror(errno));
  if (current <= kRaisedNice) return ok_status();

  // Without privilege the floor is 20 - RLIMIT_NICE; with it, -20.
  int floor = -20;
  if (geteuid() != 0) {
    rlimit lim{};
    if (getrlimit(RLIMIT_NICE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
      floor = 20 - static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 40));
    }
  }
  int target = std::max(kRaisedNice, floor);
  // Nothing higher is allowed: ask anyway so the caller gets the system's refusal
  // (a process with CAP_SYS_NICE but no root id may still succeed).
  if (target >= current) target = kRaisedNice;
  if (setpriority(PRIO_PROCESS, tid, target) != 0) return make_error(std::strerror(errno));
  return ok_status();
}

}  // namespace corvane
