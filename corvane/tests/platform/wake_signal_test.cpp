#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

struct Kind {
  const char* name;
  WakeSignalPtr (*make)();
  bool has_handle;
};

const Kind kKinds[] = {{"system", make_wake_signal, true},
                       {"local", make_local_wake_signal, false}};

TEST(WakeSignal, StaysRaisedUntilTakenHoweverOftenRaised) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    WakeSignalPtr w = k.make();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->wait_handle() != kNoWaitHandle, k.has_handle);
    EXPECT_FALSE(w->raised());
    EXPECT_FALSE(w->take());
    EXPECT_FALSE(w->wait_for(0ms));
    EXPECT_FALSE(w->wait_for(2ms));
    for (int i = 0; i < 3; ++i) w->raise();
    EXPECT_TRUE(w->raised());
    EXPECT_TRUE(w->wait_for(0ms));
    EXPECT_TRUE(w->raised());  // looking does not clear it
    EXPECT_TRUE(w->take());
    EXPECT_FALSE(w->raised());
    EXPECT_FALSE(w->take());
    // A full pipe's worth of raises is still one raise, taken whole.
    for (int i = 0; i < 100'000; ++i) w->raise();
    EXPECT_TRUE(w->take());
    EXPECT_FALSE(w->raised());
  }
}

TEST(WakeSignal, ARaiseFromAnotherThreadEndsAWait) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    WakeSignalPtr w = k.make();
    std::thread raiser([w] {
      std::this_thread::sleep_for(20ms);
      w->raise();
    });
    // Bounded far beyond the raise: a wait the raise did not end fails here.
    EXPECT_TRUE(w->wait_for(30s));
    raiser.join();
    EXPECT_TRUE(w->take());
  }
}

}  // namespace
}  // namespace corvane
