// An owned worker thread: whoever starts it keeps this handle, and dropping the
// handle stops the worker and joins it. Workers watch a StopFlag; the handle
// holds a share of it and sets it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "support/result.h"
#include "support/stop_flag.h"

namespace corvane {

// How long an owner waits, at most, for a stopped worker to end: a worker sees
// its stop within one pass (a few milliseconds, a few hundred at the longest
// pause), and the operator waits no longer than this for the program to act.
inline constexpr std::chrono::milliseconds kWorkerStopBound{1000};
// What a worker that owns workers of its own (the serial session: its bridges
// and its server) gives their joins of its owner's bound, after its own last
// work (a release written to the radio, a few milliseconds): the whole tree
// then ends inside the owner's one bound.
inline constexpr std::chrono::milliseconds kChildStopBound{600};

class WorkerThread {
 public:
  WorkerThread() = default;

  // Runs `body` on a new thread; `stop` is the flag the body watches. A body
  // that waits on something else than its flag gets `on_stop`, called right
  // after the flag is set, to end that wait. The system's text when it refuses
  // a thread.
  template <class Body>
  static Result<WorkerThread> start(StopFlag stop, Body body, std::function<void()> on_stop = {}) {
    WorkerThread w;
    w.stop_ = std::move(stop);
    w.on_stop_ = std::move(on_stop);
    w.state_ = std::make_shared<State>();
    try {
      w.thread_ = std::thread([state = w.state_, body = std::move(body)]() mutable {
        body();
        std::lock_guard lock(state->mu);
        state->ended = true;
        state->cv.notify_all();
      });
    } catch (const std::system_error& e) {
      return make_error(std::string(e.what()));
    }
    return w;
  }

  WorkerThread(WorkerThread&& o) noexcept = default;
  WorkerThread& operator=(WorkerThread&& o) noexcept {
    if (this != &o) {
      stop_and_join();
      stop_ = std::move(o.stop_);
      on_stop_ = std::move(o.on_stop_);
      state_ = std::move(o.state_);
      thread_ = std::move(o.thread_);
    }
    return *this;
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { stop_and_join(); }

  // A thread was started and has not been joined yet.
  bool started() const { return thread_.joinable(); }
  // Started and its body has not returned.
  bool running() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mu);
    return !state_->ended;
  }

  void request_stop() {
    if (stop_) stop_->store(true, std::memory_order_seq_cst);
    if (on_stop_) on_stop_();
  }

  // Waits up to `bound` for the body to return and joins the thread once it
  // has. True when no thread is left running.
  bool join_for(std::chrono::milliseconds bound) {
    return join_until(std::chrono::steady_clock::now() + bound);
  }

  // The same, against a deadline shared with other joins.
  bool join_until(std::chrono::steady_clock::time_point deadline) {
    if (!thread_.joinable()) return true;
    {
      std::unique_lock lock(state_->mu);
      if (!state_->cv.wait_until(lock, deadline, [&] { return state_->ended; })) return false;
    }
    thread_.join();
    return true;
  }

  // Stops the worker and joins it, waiting at most kWorkerStopBound. A worker
  // stuck past that bound in a system call is let go rather than hold its owner
  // (the GUI) for good; it holds only shares of what it uses, and the end of
  // the process takes it.
  void stop_and_join(std::chrono::milliseconds bound = kWorkerStopBound) {
    stop_and_join_all(std::span<WorkerThread>(this, 1), bound);
  }

  // Stops several workers together: every stop is raised (and every hook
  // called) before any join, so that workers that wait on each other or on the
  // same peer all end in parallel; then all are joined against one deadline,
  // `bound` from now. Those still running at the deadline are let go as above.
  // True when every one was joined.
  static bool stop_and_join_all(std::span<WorkerThread> workers,
                                std::chrono::milliseconds bound = kWorkerStopBound) {
    for (WorkerThread& w : workers) {
      if (w.thread_.joinable()) w.request_stop();
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool all = true;
    for (WorkerThread& w : workers) {
      if (w.join_until(deadline)) continue;
      w.thread_.detach();
      all = false;
    }
    return all;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool ended = false;
  };
  StopFlag stop_;
  std::function<void()> on_stop_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace corvane
