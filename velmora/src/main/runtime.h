// The node's asynchronous runtime: one I/O context run by a small pool of threads. Name
// lookups of the resolver run on the I/O library's own thread, so no worker ever blocks.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <thread>
#include <vector>

namespace velmora {

inline constexpr int kRuntimeThreads = 2;

class Runtime {
 public:
  explicit Runtime(int threads = kRuntimeThreads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& context() { return context_; }

  // Stops the context and joins the threads; tasks still suspended are abandoned. Idempotent.
  void shutdown();

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

}  // namespace velmora
