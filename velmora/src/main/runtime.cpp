#include "runtime.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace velmora {
namespace {

// The runtime's threads take the peer's datagrams off the socket and stamp their arrival;
// on a busy machine a late wake-up looks like network jitter and costs delay. They are
// raised as far as the system lets an ordinary user (best effort: a refusal changes nothing).
void raise_thread_priority() {
#if defined(__linux__)
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  for (int nice = -10; nice < 0; ++nice) {
    if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return;
  }
#elif defined(_WIN32)
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
#endif
}

}  // namespace

Runtime::Runtime(int threads) : work_(asio::make_work_guard(context_)) {
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      raise_thread_priority();
      context_.run();
    });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  work_.reset();
  context_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace velmora
