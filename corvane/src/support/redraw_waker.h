// How a worker thread asks the GUI thread for a new frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace corvane {

class RedrawWaker {
 public:
  virtual ~RedrawWaker() = default;
  // Thread-safe; wakes the GUI loop for one more frame.
  virtual void request_redraw() = 0;
};

// A waker that does nothing (no GUI).
class NullWaker final : public RedrawWaker {
 public:
  void request_redraw() override {}
};

// A waker that counts requests (tests).
class CountingWaker final : public RedrawWaker {
 public:
  void request_redraw() override { count.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<std::uint64_t> count{0};
};

using WakerPtr = std::shared_ptr<RedrawWaker>;

}  // namespace corvane
