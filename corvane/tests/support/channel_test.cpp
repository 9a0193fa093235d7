#include "support/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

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

TEST(ChannelTest, BoundedSendWaitsForRoom) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  EXPECT_FALSE(tx.try_send(99));  // full

  std::atomic<bool> sent{false};
  auto second = std::async(std::launch::async, [&sent, tx = tx]() mutable {
    const bool ok = tx.send(2);
    sent = true;
    return ok;
  });
  // However long we look, the send cannot finish while the channel stays full.
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  EXPECT_FALSE(sent.load());

  auto one = rx.recv_timeout(kBound);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one.value, 1);
  ASSERT_EQ(second.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(second.get());
  auto two = rx.recv_timeout(kBound);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two.value, 2);
}

TEST(ChannelTest, BlockedSendIsReleasedWhenTheReceiverDrops) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  auto blocked = std::async(std::launch::async, [tx = tx]() mutable { return tx.send(2); });
  EXPECT_EQ(blocked.wait_for(20ms), std::future_status::timeout);
  rx.close();
  ASSERT_EQ(blocked.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(blocked.get());
}

TEST(ChannelTest, ZeroCapacityStillCarriesValues) {
  auto [tx, rx] = make_bounded_channel<int>(0);
  ASSERT_TRUE(tx.try_send(7));
  auto v = rx.try_recv();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v.value, 7);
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
