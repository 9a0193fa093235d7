/*
 * Exercises the two bounded queues that carry packets and audio frames between threads, each split
 * into a sending and a receiving end. The packet queue is read in two steps, front() to look and
 * pop() to release, and is tried around its wrap, at its limits and with two real threads. The
 * frame queue is filled to its depth, then each end is destroyed in turn to see what the other is
 * told.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "frame_queue.h"
#include "packet_queue.h"

namespace velmora {
namespace {

// Every byte is the low byte of `seq`, so a payload can be checked from its number alone; the
// pattern repeats every 256 packets.
std::vector<std::uint8_t> bytes_of(std::uint64_t seq, std::size_t size) {
  return std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(seq));
}

TEST(PacketQueue, KeepsOrderAcrossTheWrapAndYieldsNothingWhenEmpty) {
  auto [producer, consumer] = make_packet_queue(4);
  EXPECT_EQ(consumer.front(), nullptr);
  std::uint64_t next_in = 0;
  std::uint64_t next_out = 0;
  // Many laps around a small queue, with the fill going up and down.
  for (int lap = 0; lap < 50; ++lap) {
    // Laps bring 1, 2, 3, then 4 packets, the last filling all four slots. Four laps move 10
    // packets, which is not a multiple of 4, so later laps start at another slot.
    const int in = 1 + lap % 4;
    for (int i = 0; i < in; ++i, ++next_in) {
      ASSERT_TRUE(producer.push(next_in, static_cast<std::int64_t>(next_in) * 10,
                                bytes_of(next_in, 1 + next_in % 7)));
    }
    for (int i = 0; i < in; ++i, ++next_out) {
      const QueuedPacket* packet = consumer.front();
      ASSERT_NE(packet, nullptr);
      EXPECT_EQ(packet->seq, next_out);
      EXPECT_EQ(packet->arrival_us, static_cast<std::int64_t>(next_out) * 10);
      const std::vector<std::uint8_t> payload(packet->payload().begin(), packet->payload().end());
      EXPECT_EQ(payload, bytes_of(next_out, 1 + next_out % 7));
      consumer.pop();
    }
    EXPECT_EQ(consumer.front(), nullptr);
  }
}

TEST(PacketQueue, FullQueueAndOversizedPacketsAreRefused) {
  auto [producer, consumer] = make_packet_queue();
  for (std::uint64_t i = 0; i < kPacketQueueDepth; ++i) {
    ASSERT_TRUE(producer.push(i, 0, bytes_of(i, 40)));
  }
  EXPECT_FALSE(producer.push(99, 0, bytes_of(99, 40)));
  consumer.pop();
  // One slot is free after the pop, so this refusal comes from the size alone, and it must leave
  // that slot unused for the next push.
  EXPECT_FALSE(producer.push(100, 0, bytes_of(100, kMaxPayload + 1)));
  EXPECT_TRUE(producer.push(101, 0, bytes_of(101, kMaxPayload)));  // room for exactly one again
  EXPECT_FALSE(producer.push(102, 0, bytes_of(102, 1)));
  // Starts at 1 because packet 0 was popped above; the refused 99 and 100 must not show up in
  // between.
  for (std::uint64_t i = 1; i < kPacketQueueDepth; ++i) {
    ASSERT_EQ(consumer.front()->seq, i);
    consumer.pop();
  }
  EXPECT_EQ(consumer.front()->seq, 101u);
  EXPECT_EQ(consumer.front()->size, kMaxPayload);
}

TEST(PacketQueue, TwoThreadsSeeEveryPacketInOrder) {
  auto [producer, consumer] = make_packet_queue(8);
  constexpr std::uint64_t kCount = 100000;
  std::thread writer([&producer] {
    for (std::uint64_t i = 0; i < kCount;) {
      // A full queue refuses the push and the same number is tried again, so nothing is skipped.
      if (producer.push(i, 0, bytes_of(i, 1 + i % 50))) ++i;
    }
  });
  std::uint64_t expected = 0;
  while (expected < kCount) {
    if (const QueuedPacket* packet = consumer.front()) {
      ASSERT_EQ(packet->seq, expected);
      ASSERT_EQ(packet->size, 1 + expected % 50);
      // The last byte shows that the whole payload is visible to this thread, not only the
      // sequence number. All checks come before pop(), which gives the slot back to the writer.
      ASSERT_EQ(packet->data[packet->size - 1], static_cast<std::uint8_t>(expected));
      consumer.pop();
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

TEST(FrameQueue, HoldsTwoSecondsThenDrops) {
  auto [sender, receiver] = make_frame_queue();
  constexpr int kDepth = static_cast<int>(kFrameQueueDepth);
  // Two seconds at 48 kHz are 96000 samples, so a smaller depth stops the build.
  static_assert(kDepth * kFrameSamples >= 2 * 48000);
  for (int i = 0; i < kDepth; ++i) ASSERT_TRUE(sender.try_send(frame_of(static_cast<float>(i))));
  EXPECT_FALSE(sender.try_send(frame_of(99.0f)));
  Frame out{};
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(receiver.try_recv(out), FrameRecv::Value);
    EXPECT_EQ(out.front(), static_cast<float>(i));
    EXPECT_EQ(out.back(), static_cast<float>(i));
  }
  EXPECT_EQ(receiver.try_recv(out), FrameRecv::Empty);
}

TEST(FrameQueue, ClosingTellsEachSide) {
  {
    // An end is closed by destroying it: the inner block takes it over by move and drops it at its
    // closing brace.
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
