// The knob thread against a scripted knob: attach, serve, unplug, replug, end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "comm_rc28/rc28.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

constexpr auto kWait = std::chrono::seconds(5);

Bytes report_bytes(Rc28LedWord word) {
  const auto r = rc28_output_report(word);
  return Bytes(r.begin(), r.end());
}

// One physical knob: reports it will send, reports written to it.
class FakeKnob {
 public:
  void push_report(Bytes report) {
    std::lock_guard lock(mu_);
    reports_.push_back(std::move(report));
    cv_.notify_all();
  }
  void unplug() {
    std::lock_guard lock(mu_);
    unplugged_ = true;
    cv_.notify_all();
  }
  void fail_next_writes(int n) {
    std::lock_guard lock(mu_);
    failing_writes_ = n;
  }
  // Waits until `n` reports were written; returns them all.
  std::vector<Bytes> wait_writes(std::size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, kWait, [&] { return written_.size() >= n; });
    return written_;
  }
  std::vector<Bytes> writes() {
    std::lock_guard lock(mu_);
    return written_;
  }
  int closes() {
    std::lock_guard lock(mu_);
    return closes_;
  }

  Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout_ms) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, milliseconds(timeout_ms), [&] { return unplugged_ || !reports_.empty(); });
    if (unplugged_) return make_error("device disconnected");
    if (reports_.empty()) return std::size_t{0};
    Bytes r = std::move(reports_.front());
    reports_.pop_front();
    const std::size_t n = std::min(r.size(), buffer.size());
    std::copy_n(r.begin(), n, buffer.begin());
    return n;
  }
  Status write(std::span<const std::uint8_t> report) {
    std::lock_guard lock(mu_);
    if (unplugged_) return make_error("device disconnected");
    if (failing_writes_ > 0) {
      --failing_writes_;
      return make_error("write refused");
    }
    written_.emplace_back(report.begin(), report.end());
    cv_.notify_all();
    return ok_status();
  }
  void close() {
    std::lock_guard lock(mu_);
    ++closes_;
  }
  bool unplugged() {
    std::lock_guard lock(mu_);
    return unplugged_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Bytes> reports_;
  std::vector<Bytes> written_;
  int failing_writes_ = 0;
  int closes_ = 0;
  bool unplugged_ = false;
};

class FakeDevice final : public Rc28Device {
 public:
  explicit FakeDevice(std::shared_ptr<FakeKnob> knob) : knob_(std::move(knob)) {}
  Result<std::size_t> read_timeout(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return knob_->read(buffer, timeout_ms);
  }
  Status write(std::span<const std::uint8_t> report) override { return knob_->write(report); }
  void close() override { knob_->close(); }

 private:
  std::shared_ptr<FakeKnob> knob_;
};

class FakeBackend final : public Rc28Backend {
 public:
  explicit FakeBackend(std::shared_ptr<Clock> clock, int init_failures = 0)
      : clock_(std::move(clock)), init_failures_(init_failures) {}

  std::shared_ptr<FakeKnob> plug() {
    auto knob = std::make_shared<FakeKnob>();
    std::lock_guard lock(mu_);
    plugged_ = knob;
    cv_.notify_all();
    return knob;
  }
  void unplug() {
    std::shared_ptr<FakeKnob> knob;
    {
      std::lock_guard lock(mu_);
      knob = std::move(plugged_);
    }
    if (knob) knob->unplug();
  }

  Status init() override {
    std::lock_guard lock(mu_);
    ++init_calls_;
    if (init_failures_ > 0) {
      --init_failures_;
      return make_error("no HID layer");
    }
    return ok_status();
  }
  void enumerate() override {
    std::lock_guard lock(mu_);
    ++enumerations_;
  }
  Result<std::unique_ptr<Rc28Device>> open() override {
    std::shared_ptr<FakeKnob> knob;
    {
      std::lock_guard lock(mu_);
      attempts_.push_back(clock_->now());
      cv_.notify_all();
      knob = plugged_;
    }
    if (!knob) {
      // The thread's one-second pause is free on the fake clock; keep the search
      // from spinning a core.
      std::this_thread::sleep_for(milliseconds(1));
      return make_error("no knob");
    }
    return std::unique_ptr<Rc28Device>(std::make_unique<FakeDevice>(knob));
  }

  // Waits until at least `n` open attempts were made; returns their instants.
  std::vector<Instant> wait_attempts(std::size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, kWait, [&] { return attempts_.size() >= n; });
    return attempts_;
  }
  int init_calls() {
    std::lock_guard lock(mu_);
    return init_calls_;
  }
  int enumerations() {
    std::lock_guard lock(mu_);
    return enumerations_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<FakeKnob> plugged_;
  std::vector<Instant> attempts_;
  int init_failures_;
  int init_calls_ = 0;
  int enumerations_ = 0;
};

// Runs rc28_thread on a thread of its own and makes sure it ends with the test.
class Rc28Run {
 public:
  explicit Rc28Run(int init_failures = 0)
      : clock(std::make_shared<FakeClock>()),
        waker(std::make_shared<CountingWaker>()),
        backend(std::make_shared<FakeBackend>(clock, init_failures)) {}

  void start() {
    auto [event_tx, event_rx] = make_channel<Rc28Event>();
    auto [led_tx, led_rx] = make_channel<Rc28LedWord>();
    events = std::move(event_rx);
    leds = std::move(led_tx);
    Rc28Params params;
    params.events = std::move(event_tx);
    params.leds = std::move(led_rx);
    params.waker = waker;
    params.backend = backend;
    params.clock = clock;
    params.console = std::make_shared<MemoryConsole>();
    params.stop = stop;
    auto done_flag = done;
    thread_ = std::thread([params = std::move(params), done_flag]() mutable {
      rc28_thread(std::move(params));
      done_flag->store(true);
    });
  }

  std::optional<Rc28Event> next_event() {
    auto r = events.recv_timeout(kWait);
    if (!r.has_value()) return std::nullopt;
    return *r.value;
  }

  bool wait_done() {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!done->load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(2));
    }
    return done->load();
  }

  ~Rc28Run() {
    if (!thread_.joinable()) return;
    // The thread only ends with a knob open and its LED channel closed.
    leds.reset();
    backend->plug();
    if (wait_done()) {
      thread_.join();
    } else {
      ADD_FAILURE() << "the knob thread did not end";
      thread_.detach();  // it owns shared copies of everything it touches
    }
  }

  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<CountingWaker> waker;
  std::shared_ptr<FakeBackend> backend;
  Receiver<Rc28Event> events;
  Sender<Rc28LedWord> leds;
  StopFlag stop = make_stop_flag();
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);

 private:
  std::thread thread_;
};

TEST(Rc28Thread, OpeningSendsTheLinkWordAndLightsTheInitialLeds) {
  Rc28Run run;
  auto knob = run.backend->plug();
  run.start();

  EXPECT_EQ(run.next_event(), kRc28KnobOpened);
  const auto writes = knob->wait_writes(1);
  ASSERT_GE(writes.size(), 1u);
  EXPECT_EQ(writes[0], report_bytes(kRc28InitialLeds));
  EXPECT_EQ(writes[0][1], 0x07);
  EXPECT_GE(run.waker->count.load(), 1u);
}

TEST(Rc28Thread, InputReportsAndLedWordsFlowWhileOpen) {
  Rc28Run run;
  auto knob = run.backend->plug();
  run.start();
  ASSERT_EQ(run.next_event(), kRc28KnobOpened);

  knob->push_report({0x01, 0x03, 0x00, 0x01, 0x00, 0xFF});
  EXPECT_EQ(run.next_event(), 0x00030001u);
  knob->push_report({0x01, 0x00, 0x00, 0x01, 0x00, 0xFE});
  EXPECT_EQ(run.next_event(), 0x00000102u);
  // The same buttons again say nothing: the next word is the steps that follow.
  knob->push_report({0x01, 0x00, 0x00, 0x01, 0x00, 0xFE});
  knob->push_report({0x02, 0x03, 0x00, 0x01, 0x00, 0xFF});
  knob->push_report({0x01, 0x03, 0x00, 0x02, 0x00, 0xFE});
  EXPECT_EQ(run.next_event(), 0xFFFD0001u);
  knob->push_report({0x01, 0x00, 0x00, 0x00, 0x00, 0xFF});
  EXPECT_EQ(run.next_event(), 0x00000002u);

  run.leds.send(0x01000001);
  run.leds.send(0x00000000);
  const auto writes = knob->wait_writes(3);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1], report_bytes(0x01000001));
  EXPECT_EQ(writes[2], report_bytes(0x00000000));
  // One redraw per word (the LED step comes after the last one).
  EXPECT_EQ(run.waker->count.load(), 5u);
}

TEST(Rc28Thread, SearchRetriesEverySecondUntilTheHidLayerAndAKnobAreThere) {
  Rc28Run run(/*init_failures=*/2);
  run.start();

  const auto attempts = run.backend->wait_attempts(4);
  ASSERT_GE(attempts.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(attempts[i] - attempts[i - 1], std::chrono::seconds(1)) << i;
  }
  // The HID layer is set up once: two refusals, one success, never again.
  EXPECT_EQ(run.backend->init_calls(), 3);
  EXPECT_GE(run.backend->enumerations(), 4);
  // Nothing reaches the GUI while no knob is found.
  EXPECT_EQ(run.events.size(), 0u);

  auto knob = run.backend->plug();
  EXPECT_EQ(run.next_event(), kRc28KnobOpened);
}

TEST(Rc28Thread, UnplugSendsOneLostWordAndReplugRestoresTheLastLedWord) {
  Rc28Run run;
  auto first = run.backend->plug();
  run.start();
  ASSERT_EQ(run.next_event(), kRc28KnobOpened);
  run.leds.send(0x01000001);
  ASSERT_EQ(first->wait_writes(2).size(), 2u);

  const std::size_t attempts_before = run.backend->wait_attempts(1).size();
  const Instant unplugged_at = run.clock->now();
  run.backend->unplug();
  EXPECT_EQ(run.next_event(), kRc28KnobLost);

  // Searching again, one second after the loss; the lost knob was closed.
  const auto attempts = run.backend->wait_attempts(attempts_before + 2);
  ASSERT_GE(attempts.size(), attempts_before + 2);
  EXPECT_GE(attempts[attempts_before] - unplugged_at, std::chrono::seconds(1));
  EXPECT_EQ(first->closes(), 1);

  // A word sent while no knob is there waits and is the one shown after the replug.
  run.leds.send(0x01010000);
  auto second = run.backend->plug();
  EXPECT_EQ(run.next_event(), kRc28KnobOpened);  // no second "lost" word before it
  const auto writes = second->wait_writes(2);
  ASSERT_GE(writes.size(), 1u);
  EXPECT_EQ(writes[0], report_bytes(0x01000001));  // the last word applied
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1], report_bytes(0x01010000));  // then the queued one
}

TEST(Rc28Thread, FailedLedWriteKeepsTheWordsThatFollow) {
  Rc28Run run;
  auto knob = run.backend->plug();
  run.start();
  ASSERT_EQ(run.next_event(), kRc28KnobOpened);
  ASSERT_EQ(knob->wait_writes(1).size(), 1u);

  knob->fail_next_writes(1);
  run.leds.send(0x00000001);
  run.leds.send(0x00000101);
  const auto writes = knob->wait_writes(2);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1], report_bytes(0x00000101));
}

TEST(Rc28Thread, ClosedLedChannelEndsTheThreadOnlyWhileAKnobIsOpen) {
  Rc28Run run;
  run.start();
  run.leds.send(0x00000001);
  run.leds.reset();

  // No knob: the thread keeps searching with its LED channel closed.
  const std::size_t seen = run.backend->wait_attempts(3).size();
  ASSERT_GE(seen, 3u);
  EXPECT_FALSE(run.done->load());

  auto knob = run.backend->plug();
  EXPECT_EQ(run.next_event(), kRc28KnobOpened);
  EXPECT_TRUE(run.wait_done());
  // The queued word was applied before the end, and the knob was closed.
  const auto writes = knob->writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1], report_bytes(0x00000001));
  EXPECT_EQ(knob->closes(), 1);
}

// Its owner's stop ends the thread whatever it is doing: searching for a knob
// (the LED channel still open) or serving one, which it then closes.
TEST(Rc28Thread, AStopEndsTheThreadWithOrWithoutAKnob) {
  for (const bool with_knob : {false, true}) {
    SCOPED_TRACE(with_knob);
    Rc28Run run;
    std::shared_ptr<FakeKnob> knob;
    if (with_knob) knob = run.backend->plug();
    run.start();
    if (with_knob) {
      ASSERT_EQ(run.next_event(), kRc28KnobOpened);
    } else {
      ASSERT_GE(run.backend->wait_attempts(2).size(), 2u);
    }
    run.stop->store(true);
    EXPECT_TRUE(run.wait_done());
    if (with_knob) {
      EXPECT_EQ(knob->closes(), 1);
    }
  }
}

// The real clock, counting its sleeps.
class CountingClock final : public Clock {
 public:
  Instant now() const override { return system_clock()->now(); }
  void sleep_for(Duration d) override {
    ++sleeps;
    std::this_thread::sleep_for(d);
  }
  std::atomic<int> sleeps{0};
};

// Started by its owner, the thread searching for a knob rests between two
// looks in one wait that the owner's stop ends, not in slices that wake it
// twenty times a second.
TEST(Rc28Thread, TheSearchRestsInOneWaitThatTheStopEnds) {
  auto clock = std::make_shared<CountingClock>();
  auto backend = std::make_shared<FakeBackend>(clock);
  auto [event_tx, event_rx] = make_channel<Rc28Event>();
  auto [led_tx, led_rx] = make_channel<Rc28LedWord>();
  Rc28Params params;
  params.events = std::move(event_tx);
  params.leds = std::move(led_rx);
  params.backend = backend;
  params.clock = clock;
  params.console = std::make_shared<MemoryConsole>();
  Result<WorkerThread> thread = start_rc28_thread(std::move(params));
  ASSERT_TRUE(thread.ok()) << thread.error();
  ASSERT_GE(backend->wait_attempts(2).size(), 2u) << "the search stopped looking";
  EXPECT_EQ(clock->sleeps.load(), 0) << "the pause was slept in slices";
  thread->request_stop();
  EXPECT_TRUE(thread->join_for(std::chrono::milliseconds(5000))) << "the stop did not end the wait";
}

}  // namespace
}  // namespace corvane
