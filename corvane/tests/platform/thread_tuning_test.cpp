/*
 * Asks the kernel for a thread's CPU mask or nice value around the calls under test, so a returned
 * status is checked against its real effect. A success must show in what the kernel reports; a
 * failure must carry error text and leave the old setting in place. A refused priority raise also
 * passes, since it can depend on the rights of the process.
 */
#include "platform/thread_tuning.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace corvane {
namespace {

// Each check runs on a thread of its own so the test runner's thread keeps its
// placement and priority.
template <class F>
void on_fresh_thread(F f) {
  std::thread t(f);
  t.join();
}

TEST(ThreadTuningTest, PinsToAnAllowedProcessor) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // CPU 0 may be outside the allowed mask, so the first allowed one is searched for: a mask of {2,
  // 3} gives 2.
  unsigned cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  ASSERT_LT(cpu, static_cast<unsigned>(CPU_SETSIZE));

  on_fresh_thread([cpu] {
    Status s = pin_current_thread_to_cpu(cpu);
    ASSERT_TRUE(s.ok()) << s.error();
    cpu_set_t now;
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(cpu, &now));
  });
}

TEST(ThreadTuningTest, MissingProcessorIsAnError) {
  // The last index a cpu_set_t can hold, the first it cannot, and one far beyond.
  const unsigned missing[] = {static_cast<unsigned>(CPU_SETSIZE) - 1,
                              static_cast<unsigned>(CPU_SETSIZE), 1'000'000u};
  for (unsigned cpu : missing) {
    on_fresh_thread([cpu] {
      cpu_set_t before;
      ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
      Status s = pin_current_thread_to_cpu(cpu);
      ASSERT_FALSE(s.ok()) << cpu;
      EXPECT_FALSE(s.error().empty());
      cpu_set_t after;
      ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
      EXPECT_TRUE(CPU_EQUAL(&before, &after)) << "a failed pin changed the placement";
    });
  }
}

TEST(ThreadTuningTest, RaisedPriorityIsHigherOrTheRefusalIsReported) {
  on_fresh_thread([] {
    // Linux keeps a nice value per thread, so the kernel thread id selects this thread alone.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // A nice value of -1 looks like getpriority's failure return; only errno, cleared beforehand,
    // tells them apart.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, tid);
    ASSERT_EQ(errno, 0);
    Status s = raise_current_thread_priority();
    const int after = getpriority(PRIO_PROCESS, tid);
    if (s.ok()) {
      // Already high threads are left alone; others go up (a lower nice value).
      if (before > -10) {
        EXPECT_LT(after, before);
      } else {
        EXPECT_EQ(after, before);
      }
    } else {
      EXPECT_FALSE(s.error().empty());
      EXPECT_EQ(after, before);
    }
  });
}

}  // namespace
}  // namespace corvane
