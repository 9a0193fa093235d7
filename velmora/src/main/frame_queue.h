// Bounded queue of whole 20-ms frames from the capture callback to the network task.
// The sending end never waits or allocates (frames are copied into storage made once); the
// receiving end polls. Dropping the sending end closes the queue; dropping the receiving end
// makes every later send fail.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace velmora {

// One frame: 960 mono samples, 20 ms at 48 000 Hz, also the Opus frame size.
inline constexpr std::size_t kFrameSamples = 960;
// Two seconds of speech. A capture thread that was held up (a busy machine) delivers what the
// device recorded meanwhile in one go, often hundreds of milliseconds of it, faster than any
// sender can take it: the queue holds such a backlog whole, so every captured frame is sent
// and the sender catches up instead of losing the frames that do not fit.
inline constexpr std::size_t kFrameQueueDepth = 100;

using Frame = std::array<float, kFrameSamples>;

class FrameQueueState;

class FrameSender {
 public:
  explicit FrameSender(std::shared_ptr<FrameQueueState> state);
  ~FrameSender();
  FrameSender(FrameSender&&) noexcept = default;
  FrameSender& operator=(FrameSender&&) noexcept;
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;

  // False when the queue is full or the receiving end is gone; the frame is then dropped.
  bool try_send(const Frame& frame);

 private:
  void close();
  std::shared_ptr<FrameQueueState> state_;
};

enum class FrameRecv { Value, Empty, Closed };

class FrameReceiver {
 public:
  explicit FrameReceiver(std::shared_ptr<FrameQueueState> state);
  ~FrameReceiver();
  FrameReceiver(FrameReceiver&&) noexcept = default;
  FrameReceiver& operator=(FrameReceiver&&) noexcept;
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;

  // Value: `out` holds the oldest frame. Empty: nothing yet. Closed: nothing left and the
  // sending end is gone.
  FrameRecv try_recv(Frame& out);

 private:
  void close();
  std::shared_ptr<FrameQueueState> state_;
};

class FrameQueueState {
 public:
  std::array<Frame, kFrameQueueDepth> slots{};
  alignas(64) std::atomic<std::uint64_t> head{0};
  alignas(64) std::atomic<std::uint64_t> tail{0};
  std::atomic<bool> sender_gone{false};
  std::atomic<bool> receiver_gone{false};
};

std::pair<FrameSender, FrameReceiver> make_frame_queue();

}  // namespace velmora
