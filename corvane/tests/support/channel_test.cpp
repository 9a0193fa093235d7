#include "support/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Generous bound for anything that has to happen on another thread.
constexpr auto kBound = 10s;

struct Kind {
  const char* name;
  std::size_t capacity;  // 0: unbounded
};

std::pair<Sender<int>, Receiver<int>> make(const Kind& k) {
  return k.capacity == 0 ? make_channel<int>() : make_bounded_channel<int>(k.capacity);
}

const Kind kKinds[] = {{"unbounded", 0}, {"bounded", 4}};

TEST(ChannelTest, SendFailsOnceTheReceiverIsGone) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    auto [tx, rx] = make(k);
    Sender<int> copy = tx;
    EXPECT_TRUE(tx.send(1));
    EXPECT_FALSE(tx.is_closed());
    { Receiver<int> dropped = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_TRUE(copy.is_closed());
    EXPECT_FALSE(tx.send(2));
    EXPECT_FALSE(copy.try_send(3));
  }
}

TEST(ChannelTest, ReceiveTellsEmptyFromDisconnected) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    auto [tx, rx] = make(k);
    Sender<int> second = tx;
    EXPECT_EQ(rx.try_recv().status, RecvStatus::Empty);
    EXPECT_EQ(rx.recv_timeout(5ms).status, RecvStatus::Empty);

    ASSERT_TRUE(tx.send(10));
    ASSERT_TRUE(second.send(20));
    tx.reset();
    // One sender left: still only empty once drained.
    auto a = rx.try_recv();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a.value, 10);
    second = Sender<int>();
    // Every sender is gone, but what was queued is still delivered, in order.
    auto b = rx.recv_timeout(kBound);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b.value, 20);
    EXPECT_EQ(rx.try_recv().status, RecvStatus::Disconnected);
    EXPECT_EQ(rx.recv_timeout(kBound).status, RecvStatus::Disconnected);
    EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
  }
}

TEST(ChannelTest, BlockingReceiveWakesForAValueAndForTheLastSender) {
  auto [tx, rx] = make_channel<std::string>();
  std::thread producer([tx = std::move(tx)]() mutable {
    tx.send("bonjour");
    // Leaving the thread drops the last sender.
  });
  auto first = rx.recv_timeout(kBound);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first.value, "bonjour");
  EXPECT_EQ(rx.recv_timeout(kBound).status, RecvStatus::Disconnected);
  producer.join();
}

// A blocking send run on a thread of its own. The test waits for it with a bound;
// a send still blocked when the test ends is left behind (its thread detached),
// so a channel that never wakes its sender fails the test instead of hanging it.
class BackgroundSend {
 public:
  BackgroundSend(Sender<int> tx, int value) : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, tx = std::move(tx), value]() mutable {
      const bool ok = tx.send(value);
      std::lock_guard lock(state->mu);
      state->result = ok;
      state->done.notify_all();
    });
  }
  ~BackgroundSend() {
    if (wait(0ms)) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }
  // The send's result once it has returned within `bound`; nothing while it blocks.
  std::optional<bool> wait(std::chrono::milliseconds bound) {
    std::unique_lock lock(state_->mu);
    state_->done.wait_for(lock, bound, [&] { return state_->result.has_value(); });
    return state_->result;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable done;
    std::optional<bool> result;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

TEST(ChannelTest, BoundedSendWaitsForRoom) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  EXPECT_FALSE(tx.try_send(99));  // full

  BackgroundSend second(tx, 2);
  // However long we look, the send cannot finish while the channel stays full.
  EXPECT_FALSE(second.wait(50ms).has_value());

  auto one = rx.recv_timeout(kBound);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one.value, 1);
  EXPECT_EQ(second.wait(kBound), std::optional<bool>(true)) << "the send was not woken by room";
  auto two = rx.recv_timeout(kBound);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two.value, 2);
}

TEST(ChannelTest, BlockedSendIsReleasedWhenTheReceiverDrops) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  BackgroundSend blocked(tx, 2);
  EXPECT_FALSE(blocked.wait(20ms).has_value());
  rx.close();
  EXPECT_EQ(blocked.wait(kBound), std::optional<bool>(false)) << "the send was not released";
}

TEST(ChannelTest, ZeroCapacityStillCarriesValues) {
  auto [tx, rx] = make_bounded_channel<int>(0);
  ASSERT_TRUE(tx.try_send(7));
  auto v = rx.try_recv();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v.value, 7);
}

// A receiver that waits on more than its channel hears of every value sent, and
// of a sender's nudge, through its hook; nothing once it is gone.
TEST(ChannelTest, TheSendHookHearsEverySendAndNudge) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    auto [tx, rx] = make(k);
    auto calls = std::make_shared<std::atomic<int>>(0);
    tx.notify_receiver();  // no hook yet: nothing to call
    rx.set_send_hook([calls] { calls->fetch_add(1); });
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.try_send(2));
    Sender<int> other = tx;
    EXPECT_TRUE(other.send(3));
    EXPECT_EQ(calls->load(), 3);
    tx.notify_receiver();
    EXPECT_EQ(calls->load(), 4);
    EXPECT_EQ(rx.size(), 3u);  // a nudge carries no value
    rx.close();
    EXPECT_FALSE(tx.send(4));
    tx.notify_receiver();
    EXPECT_EQ(calls->load(), 4);
  }
}

TEST(ChannelTest, ABatchArrivesInOrderWithOneCallOfTheHookOnAnUnboundedChannel) {
  auto [tx, rx] = make_channel<int>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  rx.set_send_hook([calls] { calls->fetch_add(1); });
  std::vector<int> batch = {1, 2, 3, 4};
  EXPECT_TRUE(tx.send_batch(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(calls->load(), 1);
  EXPECT_TRUE(tx.send_batch(batch));  // nothing to send, nobody to wake
  EXPECT_EQ(calls->load(), 1);
  for (int want = 1; want <= 4; ++want) {
    auto got = rx.try_recv();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got.value, want);
  }
  rx.close();
  batch = {5};
  EXPECT_FALSE(tx.send_batch(batch));
  EXPECT_TRUE(batch.empty());
}

TEST(ChannelTest, ABatchLargerThanABoundedChannelWaitsForRoomAsItGoes) {
  auto [tx, rx] = make_bounded_channel<int>(2);
  std::vector<int> batch = {1, 2, 3, 4, 5};
  std::thread sender([&, tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send_batch(batch)); });
  std::vector<int> got;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (got.size() < 5 && std::chrono::steady_clock::now() < deadline) {
    auto r = rx.recv_timeout(100ms);
    if (r.has_value()) got.push_back(*r.value);
  }
  sender.join();
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ChannelTest, ManyProducersLoseNothing) {
  auto [tx, rx] = make_bounded_channel<int>(8);
  constexpr int kPerProducer = 1000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p) {
    producers.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < kPerProducer; ++i) tx.send(p * kPerProducer + i);
    });
  }
  tx.reset();
  long long sum = 0;
  int count = 0;
  std::vector<int> last(3, -1);
  for (;;) {
    auto r = rx.recv_timeout(kBound);
    if (r.status != RecvStatus::Value) {
      EXPECT_EQ(r.status, RecvStatus::Disconnected);
      break;
    }
    const int p = *r.value / kPerProducer;
    EXPECT_GT(*r.value, last[p]) << "values of one producer out of order";
    last[p] = *r.value;
    sum += *r.value;
    ++count;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(count, 3 * kPerProducer);
  EXPECT_EQ(sum, 3LL * kPerProducer * (3 * kPerProducer - 1) / 2);
}

}  // namespace
}  // namespace corvane
