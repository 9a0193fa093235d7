// The jitter buffer against scripted packet sequences on a scripted clock: the playout pulls
// 20 ms at a time (or the silence it is told to wait), packets arrive at chosen moments.
#include "jitter_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr std::int64_t kMs = 1000;
constexpr int kRate = 48000;

// One played 20 ms: what was done and which packet's bytes it used (the first byte carries
// the sequence number, the size its high bits), and when.
struct Played {
  PlayoutKind kind;
  std::int64_t seq;  // -1 for a concealment without data
  std::int64_t at_us;
  bool trimmed = false;
};

std::vector<std::uint8_t> payload_of(std::uint64_t seq) {
  return std::vector<std::uint8_t>(1 + seq / 256, static_cast<std::uint8_t>(seq));
}

std::int64_t seq_of(std::span<const std::uint8_t> payload) {
  return static_cast<std::int64_t>((payload.size() - 1) * 256 + payload[0]);
}

// Packets at their arrival times and a device that pulls on its own clock. `loud` tells which
// packets carry sound (the others a pause); a concealment sounds like the frame before it.
class Script {
 public:
  void arrive(std::int64_t at_us, std::uint64_t seq) { arrivals_.emplace(at_us, seq); }

  // Runs the device until `until_us`, delivering every packet due before each pull.
  void run_until(std::int64_t until_us) {
    while (play_clock_ < until_us) {
      deliver_until(play_clock_);
      const Playout p = buffer.next(play_clock_, kRate, 0, quiet_);
      if (p.kind == PlayoutKind::Silence) {
        quiet_ = true;
        silence_us += static_cast<std::int64_t>(p.silence_samples) * 1'000'000 / kRate;
        play_clock_ += std::max<std::int64_t>(
            1, static_cast<std::int64_t>(p.silence_samples) * 1'000'000 / kRate);
        continue;
      }
      const std::int64_t seq = p.payload.empty() ? -1 : seq_of(p.payload);
      if (p.kind == PlayoutKind::Decode) quiet_ = !loud(seq);
      // A trimmed frame starts playing part-way in: its start is as far before now.
      const std::int64_t trim_us = static_cast<std::int64_t>(p.trim_samples) * 1'000'000 / kRate;
      played.push_back({p.kind, seq, play_clock_ - trim_us, trim_us > 0});
      play_clock_ += kFrameMicros - trim_us;
    }
    deliver_until(until_us);
  }

  // The receiving node freezes: no pulls, no packets taken, until `until_us`.
  void freeze_until(std::int64_t until_us) { play_clock_ = std::max(play_clock_, until_us); }
  // The device asks for its next buffer this much late.
  void device_late(std::int64_t us) { play_clock_ += us; }

  // The same as the node itself sees it: the datagrams of that time wait in the socket and
  // are read in one go when it wakes (or `read_after_us` later, the device pulling first),
  // stamped then; the packet queue takes only the first `queue_depth` of them (the rest are
  // dropped).
  void freeze_and_read_at_wake(std::int64_t until_us, std::size_t queue_depth,
                               std::int64_t read_after_us = 0) {
    const std::int64_t read_at = until_us + read_after_us;
    std::vector<std::uint64_t> held;
    while (!arrivals_.empty() && arrivals_.begin()->first < read_at) {
      held.push_back(arrivals_.begin()->second);
      arrivals_.erase(arrivals_.begin());
    }
    if (held.size() > queue_depth) held.resize(queue_depth);
    // Read in the order they were sent, before anything that arrives at that moment.
    const auto after = arrivals_.lower_bound(read_at);
    for (std::uint64_t seq : held) arrivals_.emplace_hint(after, read_at, seq);
    freeze_until(until_us);
  }

  std::vector<std::int64_t> decoded_seqs() const {
    std::vector<std::int64_t> out;
    for (const Played& p : played) {
      if (p.kind == PlayoutKind::Decode) out.push_back(p.seq);
    }
    return out;
  }

  JitterBuffer buffer;
  std::function<bool(std::int64_t seq)> loud = [](std::int64_t) { return true; };
  std::vector<Played> played;
  std::vector<std::pair<std::uint64_t, PushResult>> results;

  std::vector<PushResult> result_of(std::uint64_t seq) const {
    std::vector<PushResult> out;
    for (const auto& [q, r] : results) {
      if (q == seq) out.push_back(r);
    }
    return out;
  }
  std::int64_t silence_us = 0;

 private:
  void deliver_until(std::int64_t t) {
    while (!arrivals_.empty() && arrivals_.begin()->first <= t) {
      const auto [at, seq] = *arrivals_.begin();
      arrivals_.erase(arrivals_.begin());
      results.emplace_back(seq, buffer.push(seq, payload_of(seq), at));
    }
  }

  std::multimap<std::int64_t, std::uint64_t> arrivals_;
  std::int64_t play_clock_ = 0;
  bool quiet_ = true;
};

// Speech: 1.5 s of sound, then a pause of half a second.
bool speech(std::int64_t seq) { return seq % 100 < 75; }

// Once settled, a frame starts at most this long after its packet came, on a quiet network.
constexpr std::int64_t kNearTarget = kJitterMarginMicros + 4 * kMs;

// The peer sends packet k at 20 ms * k; it arrives `base` later (plus whatever the test adds).
constexpr std::int64_t kBase = 1'000 * kMs;

TEST(JitterBuffer, OnTimePacketsPlayInOrderSoonAfterArrival) {
  Script s;
  for (std::uint64_t k = 0; k < 100; ++k) s.arrive(kBase + 20 * kMs * std::int64_t(k), k);
  s.run_until(kBase + 2'000 * kMs);

  std::vector<std::int64_t> expected(100);
  for (std::int64_t k = 0; k < 100; ++k) expected[std::size_t(k)] = k;
  EXPECT_EQ(s.decoded_seqs(), expected);
  EXPECT_EQ(s.buffer.stats().concealed, 0u);
  // Each frame is played the margin after its packet came, no more.
  for (const Played& p : s.played) {
    const std::int64_t waited = p.at_us - (kBase + 20 * kMs * p.seq);
    EXPECT_GE(waited, 0) << p.seq;
    EXPECT_LE(waited, kJitterMarginMicros + 1 * kMs) << p.seq;
  }
  EXPECT_EQ(s.buffer.target_delay_us(), kJitterMarginMicros);
}

TEST(JitterBuffer, DuplicatesReorderLateAndLostPackets) {
  Script s;
  // Every odd packet comes 30 ms late, after the even one that follows it: the depth grows
  // to cover that, and the order is put back.
  auto on_time = [](std::int64_t k) { return kBase + 20 * kMs * k + (k % 2 == 1 ? 30 * kMs : 0); };
  for (std::int64_t k = 0; k < 60; ++k) {
    switch (k) {
      case 30:  // twice
        s.arrive(on_time(k), 30);
        s.arrive(on_time(k) + 1 * kMs, 30);
        break;
      case 45:  // lost: 46 is already there at its turn, so its FEC data rebuilds it
        break;
      case 47:  // far too late: its turn has passed when it comes
        s.arrive(on_time(57), 47);
        break;
      case 52:  // lost together with 53: plain concealment for 52
      case 53:
        break;
      default:
        s.arrive(on_time(k), std::uint64_t(k));
    }
  }
  s.run_until(on_time(60) + 200 * kMs);
  EXPECT_GE(s.buffer.target_delay_us(), 30 * kMs);

  // After the first second (the depth has grown by then), every sequence number is played
  // once, in order: decoded, or concealed in its place.
  std::vector<std::int64_t> decoded;
  std::vector<std::pair<PlayoutKind, std::int64_t>> concealments;
  for (const Played& p : s.played) {
    if (p.at_us < kBase + 500 * kMs || p.at_us > on_time(59) + 10 * kMs) continue;
    if (p.kind == PlayoutKind::Decode) {
      decoded.push_back(p.seq);
    } else {
      concealments.emplace_back(p.kind, p.seq);
    }
  }
  std::vector<std::int64_t> expected;
  ASSERT_FALSE(decoded.empty());
  EXPECT_GE(decoded.back(), 57);
  for (std::int64_t k = decoded.front(); k <= decoded.back(); ++k) {
    if (k != 45 && k != 47 && k != 52 && k != 53) expected.push_back(k);
  }
  EXPECT_LE(decoded.front(), 28);
  EXPECT_EQ(decoded, expected);
  // Rebuilt from the next packet's FEC data: 45 from 46, 47 (late) from 48, 53 from 54. 52
  // is concealed without (53 is missing too). After the first loss the playout also waits
  // one frame more, so that the next packet is at hand when another one is lost.
  std::vector<std::int64_t> from_fec;
  int plain = 0;
  for (const auto& [kind, seq] : concealments) {
    if (kind == PlayoutKind::ConcealFec) from_fec.push_back(seq);
    if (kind == PlayoutKind::Conceal) ++plain;
  }
  EXPECT_EQ(from_fec, (std::vector<std::int64_t>{46, 48, 54}));
  EXPECT_GE(plain, 1);
  EXPECT_LE(plain, 2);
  EXPECT_GE(s.buffer.target_delay_us(), 50 * kMs);
  EXPECT_EQ(s.result_of(30), (std::vector{PushResult::Stored, PushResult::Duplicate}));
  EXPECT_EQ(s.result_of(47), std::vector{PushResult::Late});
}

TEST(JitterBuffer, DepthFollowsTheJitterAndComesBackWhenItEnds) {
  Script s;
  // Speech: the delay is given back in one of its pauses.
  s.loud = speech;
  std::mt19937 random(19);
  std::uniform_int_distribution<std::int64_t> jitter(0, 60 * kMs);
  // Ten seconds of 0-60 ms jitter, then ten seconds of a quiet network.
  for (std::int64_t k = 0; k < 1000; ++k) {
    const std::int64_t extra = k < 500 ? jitter(random) : 0;
    s.arrive(kBase + 20 * kMs * k + extra, std::uint64_t(k));
  }
  s.run_until(kBase + 10'000 * kMs);
  const JitterStats noisy = s.buffer.stats();
  EXPECT_GE(s.buffer.target_delay_us(), 50 * kMs);
  EXPECT_LE(s.buffer.target_delay_us(), kMaxTargetMicros);
  // Nearly every packet was in time: a few percent at most are concealed.
  EXPECT_LE(noisy.concealed, 25u) << "of 500";
  EXPECT_GE(noisy.played, 470u);

  s.run_until(kBase + 20'000 * kMs);
  EXPECT_EQ(s.buffer.target_delay_us(), kJitterMarginMicros);
  // The last second plays each packet just after it arrives again.
  for (const Played& p : s.played) {
    if (p.at_us < kBase + 19'000 * kMs || p.kind != PlayoutKind::Decode) continue;
    EXPECT_LE(p.at_us - (kBase + 20 * kMs * p.seq), kNearTarget) << p.seq;
  }
}

TEST(JitterBuffer, AfterAStallOfTheReceiverTheDelayComesBack) {
  Script s;
  for (std::int64_t k = 0; k < 500; ++k) s.arrive(kBase + 20 * kMs * k, std::uint64_t(k));
  s.run_until(kBase + 2'000 * kMs);
  // Frozen for two seconds: the packets of that time are all taken at once when it wakes.
  s.freeze_until(kBase + 4'000 * kMs);
  s.run_until(kBase + 10'000 * kMs);

  // Memory stayed bounded; the stale packets were skipped, not played late.
  EXPECT_GT(s.buffer.stats().skipped, 50u);
  // Within five seconds of waking, every frame plays at the normal delay again.
  for (const Played& p : s.played) {
    if (p.at_us < kBase + 9'000 * kMs) continue;
    ASSERT_EQ(p.kind, PlayoutKind::Decode);
    EXPECT_LE(p.at_us - (kBase + 20 * kMs * p.seq), kNearTarget) << p.seq;
  }
  EXPECT_EQ(s.buffer.target_delay_us(), kJitterMarginMicros);
}

// A stall as the node lives it: the backlog is stamped when it is read after waking, with or
// without the packet queue dropping part of it. The delay of those packets is the stall's,
// not the network's: the playout is back at once at the delay it had before, with the depth
// it had before, instead of adapting to two seconds of "jitter" and shrinking back slowly.
TEST(JitterBuffer, AStallOfTheReceiverIsNotTakenForJitter) {
  struct Case {
    const char* what;
    std::int64_t extra_jitter;  // 0-N ms on every packet
    std::size_t queue_depth;
    std::int64_t read_after;  // the device pulls first, the backlog comes this much later
  };
  for (const Case& c :
       {Case{"quiet path, whole backlog", 0, 1000, 0}, Case{"quiet path, queue keeps 32", 0, 32, 0},
        Case{"0-30 ms jitter, queue keeps 32", 30 * kMs, 32, 0},
        Case{"device first, whole backlog", 0, 1000, 1 * kMs},
        Case{"device first, 0-30 ms jitter", 30 * kMs, 32, 3 * kMs}}) {
    SCOPED_TRACE(c.what);
    Script s;
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int64_t> jitter(0, c.extra_jitter);
    for (std::int64_t k = 0; k < 500; ++k) {
      s.arrive(kBase + 20 * kMs * k + jitter(random), std::uint64_t(k));
    }
    s.run_until(kBase + 3'000 * kMs);
    const std::int64_t depth_before = s.buffer.target_delay_us();
    s.freeze_and_read_at_wake(kBase + 5'000 * kMs, c.queue_depth, c.read_after);
    s.run_until(kBase + 9'000 * kMs);

    EXPECT_GT(s.buffer.stats().skipped + s.buffer.stats().late, 50u);
    EXPECT_LE(s.buffer.target_delay_us(), depth_before);
    // From half a second after waking, every frame is decoded at the delay of before.
    std::size_t checked = 0;
    for (const Played& p : s.played) {
      if (p.at_us < kBase + 5'500 * kMs) continue;
      ASSERT_EQ(p.kind, PlayoutKind::Decode) << p.at_us;
      EXPECT_LE(p.at_us - (kBase + 20 * kMs * p.seq), depth_before + 1 * kMs) << p.seq;
      ++checked;
    }
    EXPECT_GT(checked, 150u);
    EXPECT_EQ(s.buffer.stats().restarts, 0u);
  }
}

// A busy system: the device asks late now and then, and the lateness adds up in the sound.
// The playout catches up with its schedule instead of letting the delay grow for seconds.
TEST(JitterBuffer, ADeviceLateLittleByLittleKeepsTheDelayBounded) {
  Script s;
  for (std::int64_t k = 0; k < 500; ++k) s.arrive(kBase + 20 * kMs * k, std::uint64_t(k));
  for (std::int64_t t = kBase + 1'000 * kMs; t < kBase + 9'000 * kMs; t += 200 * kMs) {
    s.run_until(t);
    s.device_late(15 * kMs);
  }
  s.run_until(kBase + 9'500 * kMs);

  std::int64_t worst = 0;
  for (const Played& p : s.played) {
    if (p.kind != PlayoutKind::Decode || p.at_us < kBase + 1'000 * kMs) continue;
    worst = std::max(worst, p.at_us - (kBase + 20 * kMs * p.seq));
  }
  // 75 ms more every second: caught up each time it reaches a frame or so beyond the room
  // that single hiccups are given.
  EXPECT_LE(worst, kJitterMarginMicros + 2 * kFrameMicros + 80 * kMs);
  EXPECT_GT(s.buffer.stats().skipped, 10u);
  EXPECT_EQ(s.buffer.target_delay_us(), kJitterMarginMicros);
}

// Hiccups of a busy machine: the device asks late now and then (never so late that it starts
// its timeline again). Each costs a little delay, given back seldom, not a jump in the sound
// every time: every packet is decoded, with at most two catch-ups over twelve seconds.
TEST(JitterBuffer, HiccupsOfTheDeviceCostDelayNotJumps) {
  for (const std::int64_t hiccup : {8 * kMs, 15 * kMs}) {
    Script s;
    for (std::int64_t k = 0; k < 700; ++k) s.arrive(kBase + 20 * kMs * k, std::uint64_t(k));
    for (std::int64_t t = kBase + 1'000 * kMs; t < kBase + 13'000 * kMs; t += 3'000 * kMs) {
      s.run_until(t);
      s.device_late(hiccup);
    }
    s.run_until(kBase + 13'000 * kMs);
    // A jump: a decoded frame that does not follow the one before, or starts part-way in.
    int jumps = 0;
    std::int64_t last = -1;
    for (const Played& p : s.played) {
      if (p.kind != PlayoutKind::Decode) continue;
      jumps += last >= 0 && (p.seq != last + 1 || p.trimmed);
      last = p.seq;
    }
    EXPECT_LE(jumps, 2) << hiccup;
    EXPECT_EQ(s.buffer.stats().concealed, 0u) << hiccup;
  }
}

// The playout left behind its schedule by a little (less than the frame beyond the room that
// a busy device is given): by the device asking late, or by the jitter calming down. Giving
// that delay back cuts into the sound, so it waits for a pause: a tone played throughout is
// never cut (on a clean path the sound stays the codec's own), speech is cut only in a pause,
// and soon, so that the delay is back to the usual within seconds.
TEST(JitterBuffer, DelayIsGivenBackInAPauseNeverInTheSound) {
  struct Case {
    const char* what;
    std::int64_t jitter_until;                 // 0-30 ms jitter on the packets before this
    std::vector<std::int64_t> device_late_at;  // the device asks 8 ms late at these moments
  };
  for (const Case& c : {Case{"device late once", 0, {3'000 * kMs}},
                        Case{"device late twice", 0, {3'000 * kMs, 3'300 * kMs}},
                        Case{"jitter calms down", 3'000 * kMs, {}}}) {
    for (const bool talk : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (talk ? ", speech" : ", a tone throughout"));
      Script s;
      if (talk) s.loud = speech;
      std::mt19937 random(23);
      std::uniform_int_distribution<std::int64_t> jitter(0, 30 * kMs);
      for (std::int64_t k = 0; k < 650; ++k) {
        const std::int64_t at = 20 * kMs * k;
        s.arrive(kBase + at + (at < c.jitter_until ? jitter(random) : 0), std::uint64_t(k));
      }
      for (const std::int64_t late : c.device_late_at) {
        s.run_until(kBase + late);
        s.device_late(8 * kMs);
      }
      s.run_until(kBase + 13'000 * kMs);

      // After the first second (the depth learnt the jitter): nothing concealed, and a jump (a
      // frame started part-way in, or frames left out) only where the frame before was quiet.
      std::int64_t last = -1;
      bool last_loud = false;
      int jumps = 0;
      for (const Played& p : s.played) {
        if (p.at_us < kBase + 1'000 * kMs) continue;
        EXPECT_EQ(p.kind, PlayoutKind::Decode) << p.at_us;
        if (p.kind != PlayoutKind::Decode) continue;
        if (last >= 0 && (p.trimmed || p.seq > last + 1)) {
          ++jumps;
          EXPECT_FALSE(last_loud) << "cut into the sound after " << last;
        }
        last = p.seq;
        last_loud = s.loud(p.seq);
      }
      if (!talk) {
        EXPECT_EQ(jumps, 0);
        continue;
      }
      EXPECT_GE(jumps, 1);
      // By seven seconds every frame is played just after its packet came again.
      for (const Played& p : s.played) {
        if (p.at_us < kBase + 7'000 * kMs || p.kind != PlayoutKind::Decode) continue;
        EXPECT_LE(p.at_us - (kBase + 20 * kMs * p.seq), kNearTarget) << p.seq;
      }
    }
  }
}

// A sound without any pause (a carrier, the hiss of a receiver): the delay a hiccup left is
// still given back, once, after half a minute.
TEST(JitterBuffer, WithoutAPauseTheDelayIsGivenBackAfterHalfAMinute) {
  Script s;
  for (std::int64_t k = 0; k < 2'500; ++k) s.arrive(kBase + 20 * kMs * k, std::uint64_t(k));
  s.run_until(kBase + 3'000 * kMs);
  s.device_late(8 * kMs);
  s.run_until(kBase + 32'000 * kMs);
  EXPECT_EQ(s.buffer.stats().trims + s.buffer.stats().skipped, 0u);
  s.run_until(kBase + 40'000 * kMs);
  EXPECT_EQ(s.buffer.stats().trims, 1u);
  EXPECT_EQ(s.buffer.stats().concealed, 0u);
  for (const Played& p : s.played) {
    if (p.at_us < kBase + 35'000 * kMs) continue;
    EXPECT_LE(p.at_us - (kBase + 20 * kMs * p.seq), kNearTarget) << p.seq;
  }
}

TEST(JitterBuffer, AFloodFromThePeerStaysWithinTheSlots) {
  JitterBuffer buffer;
  std::mt19937_64 random(7);
  std::int64_t now = kBase;
  for (int i = 0; i < 200'000; ++i) {
    // Any sequence number near the stream, many times per frame.
    const std::uint64_t seq = 1000 + random() % 64 * 2;
    buffer.push(seq, payload_of(seq), now);
    if (i % 100 == 0) {
      buffer.next(now, kRate);
      now += kFrameMicros;
    }
    ASSERT_LE(buffer.buffered(), kJitterSlots);
  }
  // Stray old numbers never pass for a new session of the peer.
  EXPECT_GT(buffer.stats().duplicates + buffer.stats().late, 199'000u);
  EXPECT_EQ(buffer.stats().restarts, 0u);
}

TEST(JitterBuffer, ANewSessionOfThePeerAndASilentPeerStartAfresh) {
  Script s;
  for (std::int64_t k = 0; k < 200; ++k) s.arrive(kBase + 20 * kMs * k, std::uint64_t(5000 + k));
  // The peer restarts: its numbering begins again at 0, right after.
  for (std::int64_t k = 0; k < 100; ++k)
    s.arrive(kBase + 4'000 * kMs + 20 * kMs * k, std::uint64_t(k));
  // Then falls silent for a second and comes back with a later number.
  for (std::int64_t k = 150; k < 200; ++k)
    s.arrive(kBase + 7'000 * kMs + 20 * kMs * k, std::uint64_t(k));
  s.run_until(kBase + 12'000 * kMs);

  EXPECT_EQ(s.buffer.stats().restarts, 1u);
  const std::vector<std::int64_t> decoded = s.decoded_seqs();
  // The first two packets of the new session only tell it apart from stray old ones.
  EXPECT_EQ(std::count_if(decoded.begin(), decoded.end(), [](std::int64_t q) { return q < 100; }),
            98);
  EXPECT_EQ(std::count_if(decoded.begin(), decoded.end(),
                          [](std::int64_t q) { return q >= 150 && q < 200; }),
            50);
  EXPECT_FALSE(s.buffer.playing());
}

// A stream whose numbers run faster than its packets (its sender lost frames before numbering
// them), or whose numbers jump: the playout must not end up ahead of it for good, dropping
// everything as late. Packets arrive `period` apart from kBase for 10 s (`slow_for` of them,
// then every 20 ms), the numbers `jump` higher from 3 s on.
TEST(JitterBuffer, AStreamLateThroughoutIsFollowedNotDropped) {
  struct Case {
    const char* what;
    std::int64_t period;
    std::int64_t slow_for;
    std::int64_t jump;
    double max_dropped;  // share of the packets never decoded
  };
  for (const Case& c : {Case{"a packet every 40 ms", 40 * kMs, 10'000 * kMs, 0, 0.10},
                        Case{"a packet every 60 ms", 60 * kMs, 10'000 * kMs, 0, 0.10},
                        Case{"40 ms for 4 s, then on time", 40 * kMs, 4'000 * kMs, 0, 0.10},
                        Case{"a jump of +200", 20 * kMs, 0, 200, 0.05}}) {
    SCOPED_TRACE(c.what);
    Script s;
    std::vector<std::int64_t> sent;
    std::int64_t t = kBase;
    for (std::int64_t k = 0; t < kBase + 10'000 * kMs; ++k) {
      const std::int64_t seq = k + (t >= kBase + 3'000 * kMs ? c.jump : 0);
      s.arrive(t, std::uint64_t(seq));
      sent.push_back(seq);
      t += t < kBase + c.slow_for ? c.period : 20 * kMs;
    }
    s.run_until(kBase + 10'100 * kMs);

    const std::vector<std::int64_t> decoded = s.decoded_seqs();
    std::vector<std::int64_t> distinct = decoded;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), decoded.size()) << "a packet played twice";
    EXPECT_TRUE(std::is_sorted(decoded.begin(), decoded.end()));
    const double dropped = 1.0 - static_cast<double>(distinct.size()) / sent.size();
    EXPECT_LE(dropped, c.max_dropped) << distinct.size() << " of " << sent.size();
    // Still decoding at the end: the packets of the last second, each soon after it came.
    const std::int64_t last = sent.back();
    std::size_t recent = 0;
    for (const Played& p : s.played) {
      if (p.kind != PlayoutKind::Decode || p.at_us < kBase + 9'000 * kMs) continue;
      ++recent;
    }
    EXPECT_GE(recent, 1'000 * kMs / (c.slow_for >= 10'000 * kMs ? c.period : 20 * kMs) - 2);
    ASSERT_FALSE(decoded.empty());
    EXPECT_GE(decoded.back(), last - 2);
  }
}

// Packets up to exactly one buffer (kJitterSlots frames) beyond the playout, read in one go
// while the device was held up: the oldest buffered packet makes room for the newest and is
// counted as skipped; the newest does not take the oldest one's slot unnoticed.
TEST(JitterBuffer, APacketOneBufferAheadSkipsTheOldest) {
  for (const std::uint64_t newest : {kJitterSlots, kJitterSlots + 1, kJitterSlots + 3}) {
    JitterBuffer buffer;
    buffer.push(0, payload_of(0), kBase);
    ASSERT_EQ(buffer.next(kBase + kJitterMarginMicros, kRate).kind, PlayoutKind::Decode);
    for (std::uint64_t k = 1; k <= newest; ++k) {
      EXPECT_EQ(buffer.push(k, payload_of(k), kBase + 20 * kMs * std::int64_t(k)),
                PushResult::Stored);
    }
    // The playout is at 1: packets 1 .. kJitterSlots fit, each one beyond makes room.
    EXPECT_EQ(buffer.stats().skipped, newest - kJitterSlots) << newest;
    EXPECT_EQ(buffer.buffered(), kJitterSlots) << newest;
  }
}

}  // namespace
}  // namespace velmora
