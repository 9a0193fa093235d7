// A client whose program stops reading is dropped, and the transmitter released,
// whatever receive buffer its system holds for it; a client that reads slowly and
// unevenly is kept. Real sockets on loopback, the streams a transmitting radio sends.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "comm_network/tcp_message.h"
#include "loopback.h"
#include "server_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ServerHarness;

// A stalled client keeps the radio keyed no longer than this.
constexpr auto kLimit = 10s;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// What the server has to send a client while its radio transmits.
struct Stream {
  const char* name;
  Clock::duration period;
  RadioEvent event;
};
// The scope at full speed: 80 sweeps of 475 points a second.
const Stream kSweeps{"80 sweeps/s", 12'500us,
                     ev::ScopeWaveform{std::vector<std::uint8_t>(475, 0x21)}};
// Scope off: the meters a transmitting radio reports, a few hundred bytes a second.
const Stream kMeters{"meters", 33ms, ev::Meter{0x02, 0x40}};

// Feeds the server the stream until it ends.
class Feed {
 public:
  Feed(Sender<RadioEvent> events, const Stream& stream)
      : thread_([this, events = std::move(events), stream]() mutable {
          auto next = Clock::now();
          while (!done_) {
            (void)events.send(stream.event);
            next += stream.period;
            std::this_thread::sleep_until(next);
            if (Clock::now() > next + 1s) next = Clock::now();
          }
        }) {}
  ~Feed() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

int queued_here(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

bool keyed(ServerHarness& server, const tcp::Socket& client) {
  if (!testing::send_bytes(client.fd(), testing::framed(tcp::encode_command(cmd::SetPtt{true})))) {
    return false;
  }
  auto c = server.commands.recv_timeout(5s);
  return c.has_value() && *c.value == RadioCommand{cmd::SetPtt{true}};
}

struct Stall {
  int receive_buffer;
  const Stream* stream;
  // Its program first reads everything that arrives for this long.
  Clock::duration reads_for{};
};

struct StallOutcome {
  bool started = false;
  bool dropped = false;
  double after_stop_s = 0;  // from the moment its program stopped reading
  bool released = false;    // a PTT release reached the command queue after the drop
  int queued_bytes = 0;     // what the client's system held when it was dropped
  bool dropped_while_reading = false;
};

// One client keys the radio, then its program reads nothing more.
StallOutcome stall(Stall c) {
  StallOutcome out;
  ServerHarness server;
  if (server.port() == 0) return out;
  auto client = testing::connect_loopback(server.port(), c.receive_buffer);
  if (!client.is_open() || !testing::eventually([&] { return server.connected->load(); })) {
    return out;
  }
  if (!keyed(server, client)) return out;
  out.started = true;
  Feed feed(server.events, *c.stream);
  std::vector<std::uint8_t> all(8 * 1024 * 1024);
  const auto reading_since = Clock::now();
  while (Clock::now() < reading_since + c.reads_for) {
    if (!server.connected->load()) {
      out.dropped_while_reading = true;
      return out;
    }
    if (::recv(client.fd(), all.data(), all.size(), MSG_DONTWAIT) == 0) return out;
    std::this_thread::sleep_for(20ms);
  }
  const auto stopped = Clock::now();
  // Bounded: the limit three times.
  while (Clock::now() < stopped + 3 * kLimit && server.connected->load()) {
    out.queued_bytes = queued_here(client.fd());
    std::this_thread::sleep_for(10ms);
  }
  out.dropped = !server.connected->load();
  out.after_stop_s = seconds_between(stopped, Clock::now());
  for (;;) {
    auto command = server.commands.recv_timeout(out.dropped ? 2s : 0ms);
    if (!command.has_value()) break;
    out.released = *command.value == RadioCommand{cmd::SetPtt{false}};
  }
  return out;
}

// A client that takes the stream, but little at a time and with the processor
// taken from it now and then, as on a loaded machine. True when it is still
// served after `how_long`.
struct LiveReader {
  int receive_buffer;
  const Stream* stream;
  std::size_t chunk;  // bytes taken by one read
  Clock::duration between_reads;
  int reads_between_absences;
  Clock::duration absence;
};

// A read that takes all that waits, and a reader never away.
constexpr std::size_t kAll = 8 * 1024 * 1024;
constexpr int kNever = 1 << 30;

bool kept(LiveReader r, Clock::duration how_long) {
  ServerHarness server;
  if (server.port() == 0) return false;
  auto client = testing::connect_loopback(server.port(), r.receive_buffer);
  if (!client.is_open() || !testing::eventually([&] { return server.connected->load(); })) {
    return false;
  }
  if (!keyed(server, client)) return false;
  Feed feed(server.events, *r.stream);
  const auto start = Clock::now();
  std::vector<std::uint8_t> chunk(r.chunk);
  int reads = 0;
  while (Clock::now() - start < how_long && server.connected->load()) {
    if (::recv(client.fd(), chunk.data(), chunk.size(), MSG_DONTWAIT) == 0) return false;
    std::this_thread::sleep_for(++reads % r.reads_between_absences == 0 ? r.absence
                                                                        : r.between_reads);
  }
  return server.connected->load() && server.console->count_containing("sans réponse") == 0 &&
         server.console->count_containing("Erreur d'écriture") == 0;
}

TEST(TcpServerStall, AClientThatStopsReadingIsDroppedAndTheTransmitterReleasedWithinTheLimit) {
  // Receive buffers as set before connecting (the system doubles the figure).
  constexpr int kMiB = 1024 * 1024;
  const std::vector<Stall> stalls = {
      {4 * 1024, &kMeters},
      {64 * 1024, &kMeters},
      {128 * 1024, &kMeters},
      {4 * 1024, &kSweeps},
      {64 * 1024, &kSweeps},
      {128 * 1024, &kSweeps},
      {kMiB, &kSweeps},
      {4 * kMiB, &kSweeps},
      // Large buffers whose program read everything for a while first.
      {kMiB, &kSweeps, 3s},
      {4 * kMiB, &kSweeps, 3s},
  };
  const std::vector<LiveReader> live = {
      // 2 KiB every 20 ms, 2.7 times the stream, and away 1.5 s every 40 reads.
      {64 * 1024, &kSweeps, 2048, 20ms, 40, 1500ms},
      // The same on the system's default buffer, which grows by itself.
      {0, &kSweeps, 2048, 20ms, 40, 1500ms},
      // A program that looks at its socket every 2 s.
      {4 * 1024, &kMeters, 4096, 2s, 1, 2s},
      // Fixed large buffers, everything waiting taken at once every 20 ms: the
      // room such a system announces first is larger than what it keeps.
      {kMiB, &kSweeps, kAll, 20ms, kNever, 0ms},
      {2 * kMiB, &kSweeps, kAll, 20ms, kNever, 0ms},
      {4 * kMiB, &kSweeps, kAll, 20ms, kNever, 0ms},
      {256 * 1024, &kMeters, kAll, 20ms, kNever, 0ms},
      {4 * kMiB, &kMeters, kAll, 20ms, kNever, 0ms},
      // The same, away 1.5 s every 40 reads.
      {kMiB, &kSweeps, kAll, 20ms, 40, 1500ms},
      {4 * kMiB, &kSweeps, kAll, 20ms, 40, 1500ms},
  };
  std::vector<std::future<StallOutcome>> stalled;
  for (const auto& c : stalls) stalled.push_back(std::async(std::launch::async, stall, c));
  std::vector<std::future<bool>> readers;
  for (const auto& r : live) readers.push_back(std::async(std::launch::async, kept, r, 2 * kLimit));

  for (std::size_t i = 0; i < stalls.size(); ++i) {
    const Stall& c = stalls[i];
    SCOPED_TRACE(std::to_string(c.receive_buffer) + " bytes asked, " + c.stream->name +
                 (c.reads_for > 0s ? ", read at first" : ""));
    const StallOutcome o = stalled[i].get();
    ASSERT_TRUE(o.started);
    ASSERT_FALSE(o.dropped_while_reading) << "dropped while its program still read";
    std::printf(
        "[ figure ] receive buffer %7d, %-11s, read for %.0f s: %s %.1f s after it stopped "
        "reading (%d bytes held)\n",
        c.receive_buffer, c.stream->name, std::chrono::duration<double>(c.reads_for).count(),
        o.dropped ? "dropped" : "still served", o.after_stop_s, o.queued_bytes);
    EXPECT_TRUE(o.dropped);
    // Behind a large buffer that its program emptied until it stopped, the
    // system goes on announcing room for about a hundred kilobytes more, and
    // the watch allows the room's lowering on top: twice the limit there.
    const auto limit = c.reads_for > 0s ? 2 * kLimit : kLimit;
    EXPECT_LE(o.after_stop_s, std::chrono::duration<double>(limit).count());
    EXPECT_TRUE(o.released);
  }
  for (std::size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE("live reader " + std::to_string(i) + ", receive buffer " +
                 std::to_string(live[i].receive_buffer) + ", " + live[i].stream->name);
    EXPECT_TRUE(readers[i].get()) << "a slow but live reader was dropped";
  }
}

}  // namespace
}  // namespace corvane
