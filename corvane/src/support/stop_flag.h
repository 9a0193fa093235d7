// A stop flag shared between the GUI and one radio-link worker.
#pragma once

#include <atomic>
#include <memory>

namespace corvane {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

inline StopFlag make_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

inline bool stop_requested(const StopFlag& f) { return f && f->load(std::memory_order_acquire); }

}  // namespace corvane
