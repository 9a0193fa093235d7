// The receive side's jitter buffer: the peer's packets are put back in sequence order and
// played out on a schedule that follows the measured network jitter.
//
// Schedule. Every packet's transit is its arrival time minus its sequence number times 20 ms.
// The smallest transit seen over the last two seconds marks when a packet "could" have been
// played at the earliest; packet k is due at that moment plus a target delay. The target is
// the 98th percentile of the recent transits above that minimum plus a small margin, capped
// at four frames; one frame more while packets are being lost (so that the FEC data of the
// next packet is at hand); plus the playback device's buffer (a callback fills it whole,
// ahead of time). So a quiet network plays each frame a few milliseconds after it arrives,
// a jittery one waits just long enough for nearly every packet, and once a burst of lateness
// (a stall of either node) has left the window the schedule moves forward again.
//
// Packets: a duplicate, or one whose turn has passed, is dropped. A missing packet whose
// turn has come is concealed: with the in-band FEC data of the next packet when that one is
// already here, otherwise by the decoder's loss concealment. A playout far behind the
// schedule (a stall) skips to it at once; one behind by a frame or more for half a second (a
// device asking late on a busy system) catches up in one go; one a little behind catches up
// in the next pause of the sound (a cut in a tone or a word is heard, one in silence is not);
// one ahead of it waits for a packet that is not there yet. Everything is stored in slots made
// once: a flood from the peer cannot grow memory.
//
// Stalls. After a gap in the peer's packets, those read in one burst (this node, the peer or
// the path held them) are late by the gap: that is not jitter, and they are left out of the
// statistics, so the depth stays what it was and the playout is back at its usual delay as
// soon as it has skipped the stale frames. Frames missing right after such a skip are not
// counted as losses either.
//
// A stream slower than its numbers (its sender lost frames before numbering them, on a busy
// machine) runs behind any schedule on them: when every packet has come too late for more than
// a moment and nothing is left to play, the schedule starts again on the newest packets, and
// for as long as the stream keeps lagging a frame newer than any packet received is waited for
// instead of being taken for lost, so that the playout moves at the stream's own pace.
//
// Pure logic with the time handed in, so it is tested with a scripted clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "audio_packet.h"
#include "frame_queue.h"

namespace velmora {

inline constexpr std::int64_t kFrameMicros = 20'000;
// The largest Opus packet a datagram can carry.
inline constexpr std::size_t kMaxPayload = kRecvBufferSize - kPacketHeaderSize;
// 320 ms of packets ahead of the playout.
inline constexpr std::size_t kJitterSlots = 16;
// A packet's slot is its sequence number relative to the stream's first, which is negative
// for a stray packet from before it: converted to an unsigned number, it lands in the right
// slot only when the slot count divides 2^64.
static_assert((kJitterSlots & (kJitterSlots - 1)) == 0, "the slot count must be a power of two");
// Transits remembered for the schedule: two seconds of packets.
inline constexpr std::size_t kTransitWindow = 100;
// Safety beyond the measured jitter, for the scheduling of our own threads.
inline constexpr std::int64_t kJitterMarginMicros = 5'000;
// About four frames of buffering at most.
inline constexpr std::int64_t kMaxTargetMicros = 4 * kFrameMicros;
// Without a packet for this long the playout stops and starts afresh with the next one.
inline constexpr std::int64_t kIdleMicros = 400'000;
// A packet this many frames behind the newest one means the peer started a new session.
inline constexpr std::int64_t kRestartFrames = 50;

enum class PushResult { Stored, Duplicate, Late };

enum class PlayoutKind {
  Silence,     // nothing to play yet: `silence_samples` of silence
  Decode,      // decode `payload`
  ConcealFec,  // rebuild the missing frame from the FEC data in `payload` (the next packet)
  Conceal,     // the decoder's loss concealment
};

struct Playout {
  PlayoutKind kind = PlayoutKind::Silence;
  std::size_t silence_samples = 0;
  // Samples to leave out at the start of this 20 ms, to catch up with the schedule.
  std::size_t trim_samples = 0;
  std::span<const std::uint8_t> payload;  // valid until the next call
};

struct JitterStats {
  std::uint64_t played = 0;
  std::uint64_t concealed = 0;  // of them with FEC: `recovered`
  std::uint64_t recovered = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t late = 0;
  std::uint64_t skipped = 0;     // frames dropped to catch up with the schedule
  std::uint64_t overflowed = 0;  // of them: dropped because newer packets filled every slot
  std::uint64_t waited = 0;      // frames concealed while waiting for a packet not yet due
  std::uint64_t trims = 0;       // frames shortened to catch up with the schedule
  std::uint64_t restarts = 0;
  std::uint64_t resyncs = 0;  // schedules started again on a stream that came late throughout
};

class JitterBuffer {
 public:
  JitterBuffer();

  // A packet from the peer, with its arrival time in microseconds.
  PushResult push(std::uint64_t seq, std::span<const std::uint8_t> payload,
                  std::int64_t arrival_us);

  // What to play for the next 20 ms (or, while nothing is due, the next `silence_samples`
  // samples) from `now_us` on, for a device running at `sample_rate`. `block_us` is how far
  // ahead of real time the device asks: a callback fills its whole buffer at once, so a frame
  // that starts at its end must have arrived by its beginning. `quiet`: what was played last
  // is near silence, so a jump in the sound there is not heard.
  Playout next(std::int64_t now_us, int sample_rate, std::int64_t block_us = 0, bool quiet = false);

  // True while frames are being played out (from the first due packet until the peer has
  // been silent for kIdleMicros).
  bool playing() const { return playing_; }
  // The jitter part of the delay (without the device's block).
  std::int64_t target_delay_us() const { return target_us_; }
  std::size_t buffered() const;
  const JitterStats& stats() const { return stats_; }

 private:
  struct Slot {
    bool full = false;
    std::int64_t rel = 0;  // sequence number relative to the anchor
    std::uint16_t size = 0;
    std::array<std::uint8_t, kMaxPayload> data{};
  };

  void reset_stream(std::uint64_t anchor_seq);
  void resync(std::int64_t rel, std::int64_t transit, std::int64_t arrival_us);
  void record_transit(std::int64_t transit);
  void update_target();
  Slot& slot_for(std::int64_t rel) { return slots_[static_cast<std::size_t>(rel) % kJitterSlots]; }
  const Slot& slot_for(std::int64_t rel) const {
    return slots_[static_cast<std::size_t>(rel) % kJitterSlots];
  }
  // The moment the schedule counts from: packet k is due at base + k frames + the delay.
  std::int64_t base_us() const { return min_transit_ + shift_us_; }
  const Slot* find(std::int64_t rel) const;
  void drop_before(std::int64_t rel);
  std::int64_t due_seq(std::int64_t now_us) const;
  std::int64_t schedule_delay() const { return target_us_ + block_us_; }

  std::vector<Slot> slots_;
  bool anchored_ = false;
  std::uint64_t anchor_seq_ = 0;
  bool playing_ = false;
  std::int64_t next_rel_ = 0;
  std::int64_t highest_rel_ = 0;  // the newest packet of the stream so far
  int behind_pulls_ = 0;
  int frame_behind_pulls_ = 0;
  int restart_run_ = 0;
  int recent_losses_ = 0;  // frames left before the last loss is forgotten
  std::uint64_t restart_last_seq_ = 0;
  std::int64_t last_arrival_us_ = 0;
  // Until then, packets after a gap are checked for being a backlog.
  std::int64_t backlog_until_us_ = std::numeric_limits<std::int64_t>::min();
  bool after_stall_ = false;  // from a catch-up after a stall to the next decoded frame
  bool pulled_ = false;
  std::int64_t last_pull_us_ = 0;
  // When this node last came back from a stall of its own.
  std::int64_t resumed_us_ = std::numeric_limits<std::int64_t>::min();

  std::array<std::int64_t, kTransitWindow> transits_{};
  std::size_t transit_count_ = 0;
  std::size_t transit_head_ = 0;  // next write position
  std::int64_t min_transit_ = 0;
  std::int64_t target_us_ = kJitterMarginMicros;
  std::int64_t block_us_ = 0;

  // The current run of packets that all came after their turn: since when, and their
  // smallest transit.
  bool late_run_ = false;
  std::int64_t late_since_us_ = 0;
  std::int64_t late_run_min_transit_ = 0;
  // Until then the playout follows a stream slower than its numbers, and how far its
  // schedule has moved with it since the smallest transit was last raised.
  std::int64_t follow_until_us_ = std::numeric_limits<std::int64_t>::min();
  std::int64_t shift_us_ = 0;

  JitterStats stats_;
};

}  // namespace velmora
