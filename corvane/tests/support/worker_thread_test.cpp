#include "support/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Generous bound for anything that has to happen on another thread.
constexpr auto kBound = 10s;

// A body that runs until its flag is set, then says it has ended.
struct Waiter {
  StopFlag stop = make_stop_flag();
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  Result<WorkerThread> start() {
    return WorkerThread::start(stop, [stop = stop, ended = ended] {
      while (!stop_requested(stop)) std::this_thread::sleep_for(1ms);
      ended->store(true);
    });
  }
};

// However the owner lets go of its worker (stopping it, dropping the handle,
// putting another worker in its place), the worker has seen its stop and ended
// by the time the owner goes on.
TEST(WorkerThread, EveryWayOfLettingGoStopsAndJoinsTheWorker) {
  enum class How { StopAndJoin, Dropped, Replaced };
  for (const How how : {How::StopAndJoin, How::Dropped, How::Replaced}) {
    SCOPED_TRACE(static_cast<int>(how));
    Waiter waiter;
    auto started = waiter.start();
    ASSERT_TRUE(started.ok()) << started.error();
    auto worker = std::make_unique<WorkerThread>(std::move(started.value()));
    EXPECT_TRUE(worker->started());
    EXPECT_TRUE(worker->running());
    EXPECT_FALSE(waiter.ended->load());
    switch (how) {
      case How::StopAndJoin:
        worker->stop_and_join();
        EXPECT_FALSE(worker->started());
        EXPECT_FALSE(worker->running());
        break;
      case How::Dropped:
        worker.reset();
        break;
      case How::Replaced:
        *worker = WorkerThread{};
        EXPECT_FALSE(worker->started());
        break;
    }
    EXPECT_TRUE(stop_requested(waiter.stop));
    EXPECT_TRUE(waiter.ended->load());
  }
}

// A body that waits on something other than its flag (a port, a signal) is told
// of its stop by the hook, called once the flag is set, however the owner lets go.
TEST(WorkerThread, TheStopHookEndsABodyThatWaitsOnSomethingElse) {
  enum class How { StopAndJoin, Dropped, Replaced };
  for (const How how : {How::StopAndJoin, How::Dropped, How::Replaced}) {
    SCOPED_TRACE(static_cast<int>(how));
    struct Shared {
      std::mutex mu;
      std::condition_variable cv;
      bool told = false;
      bool flag_set_when_told = false;
      bool ended = false;
    };
    auto shared = std::make_shared<Shared>();
    StopFlag stop = make_stop_flag();
    auto started = WorkerThread::start(
        stop,
        [shared] {
          std::unique_lock lock(shared->mu);
          // Bounded: without the hook the owner's join gives up first.
          shared->cv.wait_for(lock, kBound, [&] { return shared->told; });
          shared->ended = shared->told;
        },
        [shared, stop] {
          std::lock_guard lock(shared->mu);
          shared->told = true;
          shared->flag_set_when_told = stop_requested(stop);
          shared->cv.notify_all();
        });
    ASSERT_TRUE(started.ok()) << started.error();
    auto worker = std::make_unique<WorkerThread>(std::move(started.value()));
    switch (how) {
      case How::StopAndJoin:
        worker->stop_and_join();
        break;
      case How::Dropped:
        worker.reset();
        break;
      case How::Replaced:
        *worker = WorkerThread{};
        break;
    }
    std::lock_guard lock(shared->mu);
    EXPECT_TRUE(shared->ended) << "the owner went on before the body ended";
    EXPECT_TRUE(shared->flag_set_when_told);
  }
}

// Workers stopped together are all told before any is waited for: here each
// ends only once the other's stop is raised too (two threads that wait on one
// another, as a session blocked on a peer the server serves), which a stop and
// join of one after the other could only give up on. Then one deadline for all.
TEST(WorkerThread, StoppingSeveralRaisesEveryStopBeforeAnyJoin) {
  StopFlag first = make_stop_flag();
  StopFlag second = make_stop_flag();
  auto both_stopped = [first, second] {
    while (!stop_requested(first) || !stop_requested(second)) std::this_thread::sleep_for(1ms);
  };
  std::vector<WorkerThread> workers;
  for (const StopFlag& flag : {first, second}) {
    auto started = WorkerThread::start(flag, both_stopped);
    ASSERT_TRUE(started.ok()) << started.error();
    workers.push_back(std::move(started.value()));
  }
  EXPECT_TRUE(WorkerThread::stop_and_join_all(
      workers, std::chrono::duration_cast<std::chrono::milliseconds>(kBound)));
  for (const WorkerThread& w : workers) {
    EXPECT_FALSE(w.started());
    EXPECT_FALSE(w.running());
  }
}

// A worker stuck past the deadline is let go, the others joined, and the owner
// goes on at the deadline.
TEST(WorkerThread, OneDeadlineForAllLetsGoOnlyTheStuckWorker) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::vector<WorkerThread> workers;
  Waiter waiter;
  auto ends = waiter.start();
  ASSERT_TRUE(ends.ok());
  workers.push_back(std::move(ends.value()));
  // Deaf to its stop until the test releases it.
  auto stuck = WorkerThread::start(make_stop_flag(), [release] {
    while (!release->load()) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(stuck.ok());
  workers.push_back(std::move(stuck.value()));
  EXPECT_FALSE(WorkerThread::stop_and_join_all(workers, 50ms));
  EXPECT_TRUE(waiter.ended->load());
  EXPECT_FALSE(workers[0].started());
  EXPECT_FALSE(workers[1].started()) << "let go, not still held";
  release->store(true);
}

// However many are stuck, the owner waits one bound, not one per worker: a
// session that ends with both its bridges and its server wedged still hands
// back within its owner's wait.
TEST(WorkerThread, SeveralStuckWorkersCostOneBoundNotOneEach) {
  constexpr std::size_t kStuck = 8;
  constexpr auto kStopBound = 300ms;
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::vector<WorkerThread> workers;
  for (std::size_t i = 0; i < kStuck; ++i) {
    auto stuck = WorkerThread::start(make_stop_flag(), [release] {
      while (!release->load()) std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(stuck.ok());
    workers.push_back(std::move(stuck.value()));
  }
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(WorkerThread::stop_and_join_all(workers, kStopBound));
  const auto took = std::chrono::steady_clock::now() - began;
  release->store(true);
  EXPECT_GE(took, kStopBound);
  // One bound each would be 2.4 s; one bound with a loaded machine's delays is
  // far below half of that.
  EXPECT_LT(took, kStuck * kStopBound / 2)
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST(WorkerThread, ABodyThatEndsByItselfIsJoinedWithoutAStop) {
  StopFlag stop = make_stop_flag();
  auto started = WorkerThread::start(stop, [] {});
  ASSERT_TRUE(started.ok());
  WorkerThread& worker = started.value();
  EXPECT_TRUE(worker.join_for(std::chrono::duration_cast<std::chrono::milliseconds>(kBound)));
  EXPECT_FALSE(worker.running());
  EXPECT_FALSE(worker.started());
  EXPECT_FALSE(stop_requested(stop));
}

TEST(WorkerThread, AnEmptyHandleHasNothingToStop) {
  WorkerThread none;
  EXPECT_FALSE(none.started());
  EXPECT_FALSE(none.running());
  EXPECT_TRUE(none.join_for(0ms));
  none.stop_and_join();
}

}  // namespace
}  // namespace corvane
