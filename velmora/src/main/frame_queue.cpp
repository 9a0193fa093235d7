/*
 * A ring for one sending and one receiving thread, without locks. Only the sender writes tail and
 * only the receiver writes head; both keep counting up, so their difference is the fill. Each end
 * shares ownership of the state and sets a flag when it goes.
 */
#include "frame_queue.h"

namespace velmora {

FrameSender::FrameSender(std::shared_ptr<FrameQueueState> state) : state_(std::move(state)) {}

FrameSender::~FrameSender() { close(); }

FrameSender& FrameSender::operator=(FrameSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

// A moved-from end has no state, so destroying it leaves the queue open for its new owner.
void FrameSender::close() {
  if (state_) state_->sender_gone.store(true, std::memory_order_release);
  state_.reset();
}

bool FrameSender::try_send(const Frame& frame) {
  if (!state_ || state_->receiver_gone.load(std::memory_order_acquire)) return false;
  const std::uint64_t tail = state_->tail.load(std::memory_order_relaxed);
  // Tail 150 and head 60 mean 90 frames waiting, and the next one goes into slot 50.
  if (tail - state_->head.load(std::memory_order_acquire) >= kFrameQueueDepth) return false;
  state_->slots[tail % kFrameQueueDepth] = frame;
  // Release after the copy: a receiver that sees the new tail also sees the whole frame.
  state_->tail.store(tail + 1, std::memory_order_release);
  return true;
}

FrameReceiver::FrameReceiver(std::shared_ptr<FrameQueueState> state) : state_(std::move(state)) {}

FrameReceiver::~FrameReceiver() { close(); }

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

void FrameReceiver::close() {
  if (state_) state_->receiver_gone.store(true, std::memory_order_release);
  state_.reset();
}

FrameRecv FrameReceiver::try_recv(Frame& out) {
  if (!state_) return FrameRecv::Closed;
  // Read the closed mark before the fill so that frames sent just before closing still come out.
  const bool closed = state_->sender_gone.load(std::memory_order_acquire);
  const std::uint64_t head = state_->head.load(std::memory_order_relaxed);
  if (head == state_->tail.load(std::memory_order_acquire)) {
    return closed ? FrameRecv::Closed : FrameRecv::Empty;
  }
  out = state_->slots[head % kFrameQueueDepth];
  // The copy must come first, because this store lets the sender overwrite the slot.
  state_->head.store(head + 1, std::memory_order_release);
  return FrameRecv::Value;
}

std::pair<FrameSender, FrameReceiver> make_frame_queue() {
  auto state = std::make_shared<FrameQueueState>();
  return {FrameSender(state), FrameReceiver(state)};
}

}  // namespace velmora
