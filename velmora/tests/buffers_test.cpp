#include <gtest/gtest.h>

#include <thread>

#include "frame_queue.h"
#include "sample_ring.h"

namespace velmora {
namespace {

TEST(SampleRing, KeepsOrderAcrossTheWrapAndYieldsNothingWhenEmpty) {
  auto [producer, consumer] = make_sample_ring(4);
  EXPECT_FALSE(consumer.pop().has_value());
  float next_in = 0.0f;
  float next_out = 0.0f;
  // Many laps around a small ring, with the fill going up and down.
  for (int lap = 0; lap < 50; ++lap) {
    const int in = 1 + lap % 4;
    for (int i = 0; i < in; ++i) ASSERT_TRUE(producer.push(next_in++));
    for (int i = 0; i < in; ++i) {
      auto sample = consumer.pop();
      ASSERT_TRUE(sample.has_value());
      EXPECT_EQ(*sample, next_out++);
    }
    EXPECT_FALSE(consumer.pop().has_value());
  }
}

TEST(SampleRing, FullRingRefusesNewSamplesAndKeepsTheOlder) {
  auto [producer, consumer] = make_sample_ring();
  for (std::size_t i = 0; i < kPlaybackRingCapacity; ++i) {
    ASSERT_TRUE(producer.push(static_cast<float>(i)));
  }
  EXPECT_FALSE(producer.push(-1.0f));
  EXPECT_EQ(consumer.pop(), 0.0f);
  EXPECT_TRUE(producer.push(-2.0f));  // room for exactly one again
  EXPECT_FALSE(producer.push(-3.0f));
  for (std::size_t i = 1; i < kPlaybackRingCapacity; ++i) {
    ASSERT_EQ(consumer.pop(), static_cast<float>(i));
  }
  EXPECT_EQ(consumer.pop(), -2.0f);
  EXPECT_FALSE(consumer.pop().has_value());
}

TEST(SampleRing, TwoThreadsSeeEverySampleInOrder) {
  auto [producer, consumer] = make_sample_ring(64);
  constexpr int kCount = 200000;
  std::thread writer([&producer] {
    for (int i = 0; i < kCount;) {
      if (producer.push(static_cast<float>(i))) ++i;
    }
  });
  int expected = 0;
  while (expected < kCount) {
    if (auto sample = consumer.pop()) {
      ASSERT_EQ(*sample, static_cast<float>(expected));
      ++expected;
    }
  }
  writer.join();
}

Frame frame_of(float value) {
  Frame frame;
  frame.fill(value);
  return frame;
}

TEST(FrameQueue, HoldsTenFramesThenDrops) {
  auto [sender, receiver] = make_frame_queue();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(sender.try_send(frame_of(static_cast<float>(i))));
  EXPECT_FALSE(sender.try_send(frame_of(99.0f)));
  Frame out{};
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(receiver.try_recv(out), FrameRecv::Value);
    EXPECT_EQ(out.front(), static_cast<float>(i));
    EXPECT_EQ(out.back(), static_cast<float>(i));
  }
  EXPECT_EQ(receiver.try_recv(out), FrameRecv::Empty);
}

TEST(FrameQueue, ClosingTellsEachSide) {
  {
    auto [sender, receiver] = make_frame_queue();
    ASSERT_TRUE(sender.try_send(frame_of(1.0f)));
    { FrameSender gone = std::move(sender); }
    Frame out{};
    // What was sent before the close still comes out, then the queue reads closed.
    EXPECT_EQ(receiver.try_recv(out), FrameRecv::Value);
    EXPECT_EQ(receiver.try_recv(out), FrameRecv::Closed);
  }
  {
    auto [sender, receiver] = make_frame_queue();
    { FrameReceiver gone = std::move(receiver); }
    EXPECT_FALSE(sender.try_send(frame_of(1.0f)));
  }
}

}  // namespace
}  // namespace velmora
