// Telling a client that no longer takes its events (or whose connection died)
// from one that is only quiet or slow, from what the system reports.
#include "comm_network/peer_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace corvane::tcp {
namespace {

constexpr Duration kStep = milliseconds(50);

struct Sample {
  SendProgress progress;
  bool wrote = true;
};
using Script = std::function<Sample(Duration)>;

// Feeds one look per 50 ms for `total`; returns when the watch first said
// stalled, from the start, or nothing.
std::optional<Duration> first_stall(const Script& script, Duration total) {
  PeerStallWatch watch;
  const Instant t0 = Instant{} + seconds(100);
  for (Duration t{}; t <= total; t += kStep) {
    const Sample s = script(t);
    if (watch.stalled(t0 + t, s.progress, s.wrote)) return t;
  }
  return std::nullopt;
}

std::uint64_t ms(Duration d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(d).count());
}

// A client's end of the connection, step by step: the server writes `written`
// bytes each step; the client's system takes what fits in its receive room and
// acknowledges it; its program reads a share of what waits there, or nothing
// while it is not scheduled. The room announced is down by `shown_share` of
// what waits (Linux announces a share of its free memory), and every
// `give_back_every` the system compacts what it holds and announces
// `give_back` bytes more. With `keeps` set, the system behaves as Linux does
// with a large buffer: it first announces its whole room, then never more than
// `keeps` of it, and never takes back room it announced (its edge stands still
// until the bytes in flight have used up the difference).
struct Peer {
  std::function<std::uint32_t(Duration)> written;  // per step
  double read_share = 1.0;                         // of what waits in the receive room, per step
  std::function<bool(Duration)> asleep = [](Duration) { return false; };
  std::uint32_t room = 32 * 1024;
  double shown_share = 1.0;
  Duration give_back_every = seconds(0);
  std::uint32_t give_back = 0;
  std::function<std::uint32_t(Duration)> keeps = nullptr;

  std::uint64_t sent = 0;
  std::uint64_t acked = 0;
  std::uint64_t buffered = 0;
  std::uint64_t given_back = 0;

  std::optional<std::uint64_t> announced_edge = std::nullopt;

  Sample step(Duration t) {
    if (keeps) return step_keeping_its_word(t);
    const std::uint32_t now_written = written(t);
    sent += now_written;
    const std::uint64_t fits = std::min<std::uint64_t>(sent - acked, room - buffered);
    acked += fits;
    buffered += fits;
    if (!asleep(t))
      buffered -= static_cast<std::uint64_t>(static_cast<double>(buffered) * read_share);
    if (give_back_every.count() > 0 && t.count() > 0 && t % give_back_every == Duration{}) {
      given_back += give_back;
    }
    const auto shown = static_cast<std::uint64_t>(static_cast<double>(buffered) * shown_share);
    const auto window = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(room, room - std::min<std::uint64_t>(room, shown) + given_back));
    return {{acked, static_cast<std::uint32_t>(sent - acked), window}, now_written > 0};
  }

  Sample step_keeping_its_word(Duration t) {
    if (!announced_edge) announced_edge = room;
    const std::uint32_t now_written = written(t);
    sent += now_written;
    const std::uint64_t fits = std::min<std::uint64_t>(sent - acked, *announced_edge - acked);
    acked += fits;
    buffered += fits;
    if (!asleep(t))
      buffered -= static_cast<std::uint64_t>(static_cast<double>(buffered) * read_share);
    const auto shown = static_cast<std::uint64_t>(static_cast<double>(buffered) * shown_share);
    const std::uint64_t free = room - std::min<std::uint64_t>(room, shown);
    const std::uint64_t offer = std::min<std::uint64_t>(free, keeps(t));
    announced_edge = std::max(*announced_edge, acked + offer);
    const auto window = static_cast<std::uint32_t>(*announced_edge - acked);
    return {{acked, static_cast<std::uint32_t>(sent - acked), window}, now_written > 0};
  }
};

Script run(Peer peer) {
  return [peer](Duration t) mutable { return peer.step(t); };
}

std::function<std::uint32_t(Duration)> steady(std::uint32_t bytes) {
  return [bytes](Duration) { return bytes; };
}

TEST(PeerStallWatch, StalledOnlyWhenThePeerTakesNothing) {
  struct Case {
    const char* name;
    Script script;
    std::optional<Duration> earliest;  // nothing: never stalled
    Duration latest{};
  };
  // 80 sweeps a second of about 600 bytes: 2 400 bytes per 50 ms step; a
  // transmitting radio's meters: about 350 bytes a second.
  const auto sweeps = steady(2400);
  const auto meters = steady(18);
  const std::vector<Case> cases = {
      {"a client that reads everything", run(Peer{sweeps, 1.0}), std::nullopt},
      {"a slow but steady reader: a fifth of what waits, each step", run(Peer{sweeps, 0.2}),
       std::nullopt},
      {"a slow reader on a loaded machine: not scheduled for 1.5 s out of every 4",
       run(Peer{sweeps, 0.3, [](Duration t) { return ms(t) % 4000 >= 2500; }}), std::nullopt},
      {"a client whose program stops reading after 2 s",
       run(Peer{sweeps, 1.0, [](Duration t) { return t >= seconds(2); }}), seconds(5),
       seconds(5) + kStep},
      {"a client that never reads", run(Peer{sweeps, 0.0}), seconds(3), seconds(3) + kStep},
      {"a client that stops reading a slow stream of meters",
       run(Peer{meters, 1.0, [](Duration t) { return t >= seconds(1); }}), seconds(5), seconds(8)},
      {"a client that stops reading meters, its system announcing four fifths of what it holds",
       run(Peer{.written = meters,
                .asleep = [](Duration t) { return t >= seconds(1); },
                .shown_share = 0.8}),
       seconds(5), seconds(9)},
      {"a client that never reads sweeps, its system announcing four fifths of what it holds",
       run(Peer{.written = sweeps, .read_share = 0.0, .room = 1024 * 1024, .shown_share = 0.8}),
       seconds(3), seconds(3) + kStep},
      {"the same, its system giving back 2 KiB of room every second as it compacts",
       run(Peer{.written = sweeps,
                .read_share = 0.0,
                .room = 1024 * 1024,
                .shown_share = 0.8,
                .give_back_every = seconds(1),
                .give_back = 2048}),
       seconds(3), seconds(3) + kStep},
      {"a slow steady reader on a system announcing four fifths",
       run(Peer{.written = sweeps, .read_share = 0.2, .shown_share = 0.8}), std::nullopt},
      {"a reader away 1.5 s out of every 4, on a system announcing four fifths",
       run(Peer{.written = sweeps,
                .read_share = 0.3,
                .asleep = [](Duration t) { return ms(t) % 4000 >= 2500; },
                .shown_share = 0.8}),
       std::nullopt},
      {"a last burst left unread, then nothing more to send",
       run(Peer{[](Duration t) { return t < seconds(1) ? 100u : 0u; }, 0.0}), std::nullopt},
      {"a dead peer: what is written is never acknowledged",
       [](Duration t) {
         return Sample{{1000, static_cast<std::uint32_t>(10 + ms(t) / 10), 32768}, true};
       },
       seconds(3), seconds(3) + kStep},
      {"a dead peer with nothing more to write: the same bytes wait unacknowledged",
       [](Duration) {
         return Sample{{1000, 600, 32768}, false};
       },
       seconds(3), seconds(3) + kStep},
      {"a slow route: bytes always in flight, acknowledged steadily",
       [](Duration t) {
         return Sample{{ms(t) * 35 / 100, 400, 32768}, true};
       },
       std::nullopt},
      {"no window reported (an old system): only acknowledgements count",
       [](Duration t) {
         return Sample{{ms(t) * 35 / 100, 10, 0}, true};
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stall = first_stall(c.script, seconds(30));
    if (!c.earliest) {
      EXPECT_FALSE(stall.has_value()) << "stalled at " << ms(*stall) << " ms";
      continue;
    }
    ASSERT_TRUE(stall.has_value());
    EXPECT_GE(*stall, *c.earliest);
    EXPECT_LE(*stall, c.latest);
  }
}

// Large receive buffers on Linux: the room is first announced whole, then never
// more than about one loopback segment (64 KiB) less, and room once announced is
// never taken back, so the edge stands still for a while even behind a program
// that reads everything. Such a client is kept; one that stops is still dropped.
TEST(PeerStallWatch, AReaderBehindALargeRoomIsKeptAndOneThatStopsIsDropped) {
  struct Case {
    const char* name;
    Peer peer;
    std::optional<Duration> earliest;  // nothing: never stalled
    Duration latest{};
  };
  // The scope at full speed: 80 sweeps a second of about 480 bytes, 1 920 bytes
  // per 50 ms step; a transmitting radio's meters, about 350 bytes a second.
  const auto scope = steady(1920);
  const auto meters = steady(18);
  constexpr std::uint32_t kMiB = 1024 * 1024;
  const auto lowered = [](std::uint32_t room) {
    return [room](Duration) { return room - 64 * 1024; };
  };
  const auto never = [](Duration) { return true; };
  const auto from = [](Duration when) { return [when](Duration t) { return t >= when; }; };
  const std::vector<Case> cases = {
      {"reads everything, 1 MiB room",
       {.written = scope, .room = kMiB, .keeps = lowered(kMiB)},
       std::nullopt},
      {"reads everything, 4 MiB room",
       {.written = scope, .room = 4 * kMiB, .keeps = lowered(4 * kMiB)},
       std::nullopt},
      {"reads the meters, 256 KiB room",
       {.written = meters, .room = 256 * 1024, .keeps = lowered(256 * 1024)},
       std::nullopt},
      {"reads everything, away 1.5 s out of every 4, 1 MiB room",
       {.written = scope,
        .asleep = [](Duration t) { return ms(t) % 4000 >= 2500; },
        .room = kMiB,
        .keeps = lowered(kMiB)},
       std::nullopt},
      {"reads the meters, then the scope comes on and the room kept drops by 64 KiB",
       {.written = [](Duration t) { return t < seconds(4) ? 18u : 1920u; },
        .room = kMiB,
        .keeps = [](Duration t) { return t < seconds(4) ? kMiB : kMiB - 64 * 1024; }},
       std::nullopt},
      {"never reads, 1 MiB room",
       {.written = scope, .read_share = 0.0, .room = kMiB, .keeps = lowered(kMiB)},
       seconds(3),
       seconds(3) + 2 * kStep},
      {"never reads, 4 MiB room",
       {.written = scope, .read_share = 0.0, .room = 4 * kMiB, .keeps = lowered(4 * kMiB)},
       seconds(3),
       seconds(3) + 2 * kStep},
      {"stops reading after 5 s, 1 MiB room announcing four fifths of what it holds",
       {.written = scope,
        .asleep = from(seconds(5)),
        .room = kMiB,
        .shown_share = 0.8,
        .keeps = lowered(kMiB)},
       seconds(8),
       seconds(12)},
      {"stops reading after 5 s, 4 MiB room that announces no less while it has room",
       {.written = scope, .asleep = from(seconds(5)), .room = 4 * kMiB, .keeps = lowered(4 * kMiB)},
       seconds(8),
       seconds(12)},
      {"never reads the meters, 128 KiB room announced as it is kept",
       {.written = meters,
        .read_share = 0.0,
        .asleep = never,
        .room = 128 * 1024,
        .keeps = [](Duration) { return 128u * 1024; }},
       seconds(5),
       seconds(8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stall = first_stall(run(c.peer), seconds(30));
    if (!c.earliest) {
      EXPECT_FALSE(stall.has_value()) << "stalled at " << ms(*stall) << " ms";
      continue;
    }
    ASSERT_TRUE(stall.has_value());
    EXPECT_GE(*stall, *c.earliest);
    EXPECT_LE(*stall, c.latest);
  }
}

}  // namespace
}  // namespace corvane::tcp
