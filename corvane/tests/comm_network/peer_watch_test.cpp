// Telling a client that no longer takes its events (or whose connection died)
// from one that is only quiet or slow, from what the system reports.
#include "comm_network/peer_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace corvane::tcp {
namespace {

constexpr Duration kStep = milliseconds(50);

struct Sample {
  SendProgress progress;
  bool wrote = true;
};

// Feeds one sample per 50 ms for `total`; returns when the watch first said
// stalled, from the start, or nothing.
std::optional<Duration> first_stall(const std::function<Sample(Duration)>& script, Duration total) {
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

TEST(PeerStallWatch, StalledOnlyWhenThePeerTakesNothing) {
  struct Case {
    const char* name;
    std::function<Sample(Duration)> script;
    std::optional<Duration> earliest;  // nothing: never stalled
    Duration latest{};
  };
  // 350 bytes a second of events, as a transmitting radio's meters give.
  const std::vector<Case> cases = {
      {"a reading client: its room dips and comes back",
       [](Duration t) {
         const std::uint64_t sent = ms(t) * 35 / 100;
         const std::uint32_t dip = (ms(t) / 50) % 3 == 0 ? 0 : 300;
         return Sample{{sent, 10, 32768 - dip}, true};
       },
       std::nullopt},
      {"a client that stops reading: its room shrinks as we write",
       [](Duration t) {
         const std::uint64_t sent = ms(t) * 35 / 100;
         return Sample{{sent, 10, static_cast<std::uint32_t>(32768 - sent)}, true};
       },
       seconds(5), seconds(7)},
      {"a client that read a last burst, then nothing more to send",
       [](Duration t) {
         const bool burst = t < seconds(1);
         return Sample{{5000, 0, 32768 - 2000}, burst};
       },
       std::nullopt},
      {"a dead peer: what is written is never acknowledged",
       [](Duration t) {
         return Sample{{1000, static_cast<std::uint32_t>(10 + ms(t) / 10), 32768}, true};
       },
       seconds(3), seconds(3) + kStep},
      {"a slow route: bytes always in flight, acknowledged steadily",
       [](Duration t) {
         return Sample{{ms(t) * 35 / 100, 400, 32768}, true};
       },
       std::nullopt},
      {"a full receive room: the peer acknowledges nothing more",
       [](Duration t) {
         const std::uint64_t acked = std::min<std::uint64_t>(ms(t) * 35 / 100, 4000);
         const std::uint32_t waiting =
             static_cast<std::uint32_t>(ms(t) * 35 / 100 > 4000 ? ms(t) * 35 / 100 - 4000 : 0);
         return Sample{{acked, waiting,
                        static_cast<std::uint32_t>(4096 - std::min<std::uint64_t>(acked, 4096))},
                       true};
       },
       seconds(3), seconds(15)},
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

}  // namespace
}  // namespace corvane::tcp
