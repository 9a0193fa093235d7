#include "jitter_buffer.h"

#include <algorithm>
#include <limits>

namespace velmora {
namespace {

// Sequence numbers further than this from the playout are a new stream, whatever they are:
// it also keeps every product with the frame length far from overflowing.
constexpr std::int64_t kMaxRelativeSeq = std::int64_t{1} << 40;
// Transits of the last half second that all lie this far above the window's minimum mean
// the path (or the peer's pace) changed for good: the older ones are forgotten.
constexpr std::size_t kRecentTransits = 25;
// How far behind its schedule the playout may run for a while without catching up: a device
// or a thread of this node woken late (a busy machine) costs some delay until it passes, not
// a jump in the sound. On a quiet machine the playout never gets there and keeps its delay.
constexpr std::int64_t kRoomMicros = 2 * kFrameMicros;
// A catch-up cuts into the sound: in a pause (the frame just played was quiet) nobody hears
// it, in a tone or a word everybody does. So the delay a hiccup left (the playout behind its
// schedule by kTrimMicros or more) is given back at the first pause after half a second of
// it; without any pause, only after half a minute.
constexpr int kQuietBehindPulls = 25;
constexpr int kLoudBehindPulls = 1'500;
// Pulls in a row behind by a whole frame beyond the room (the device was late, a little at a
// time, as on a busy system) before catching up: the delay stays bounded.
constexpr int kFrameBehindPulls = 25;
// So far behind that it can only be a stall: caught up at once.
constexpr std::int64_t kStallMicros = 200'000;
constexpr std::int64_t kTrimMicros = 4'000;
// Frames over which losses are remembered.
constexpr int kLossMemoryFrames = 250;
// Consecutive packets of a new numbering before the stream follows it.
constexpr int kRestartRun = 3;
// Nothing from the peer for this long, or no pull from the device, can only be a stall (of
// either node, or of the path): what is then read in one go is a backlog, not jitter.
constexpr std::int64_t kGapMicros = 100'000;
// How long after such a gap late packets may still be backlog.
constexpr std::int64_t kBacklogMicros = 1'000'000;
// Every packet late for this long with nothing left to play: the schedule is wrong, not the
// packets (the stream is slower than its numbers, or its delay grew for good).
constexpr std::int64_t kLateResyncMicros = 200'000;
// How long the playout keeps following a lagging stream after it last had to wait for it.
constexpr std::int64_t kFollowMicros = 1'000'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

JitterBuffer::JitterBuffer() : slots_(kJitterSlots) {}

void JitterBuffer::reset_stream(std::uint64_t anchor_seq) {
  for (Slot& s : slots_) s.full = false;
  anchored_ = true;
  anchor_seq_ = anchor_seq;
  playing_ = false;
  next_rel_ = 0;
  highest_rel_ = 0;
  behind_pulls_ = 0;
  frame_behind_pulls_ = 0;
  restart_run_ = 0;
  recent_losses_ = 0;
  backlog_until_us_ = std::numeric_limits<std::int64_t>::min();
  after_stall_ = false;
  transit_count_ = 0;
  transit_head_ = 0;
  min_transit_ = 0;
  target_us_ = kJitterMarginMicros;
  late_run_ = false;
  follow_until_us_ = std::numeric_limits<std::int64_t>::min();
  shift_us_ = 0;
}

void JitterBuffer::resync(std::int64_t rel, std::int64_t transit, std::int64_t arrival_us) {
  ++stats_.resyncs;
  // The newest packets set the schedule again: their smallest transit is the new base, and
  // their spread the depth until more is known.
  transit_count_ = 0;
  transit_head_ = 0;
  record_transit(late_run_min_transit_);
  record_transit(transit);
  shift_us_ = 0;
  for (Slot& s : slots_) s.full = false;
  next_rel_ = rel;
  highest_rel_ = std::max(highest_rel_, rel);
  late_run_ = false;
  // Frames missing right after are the stream's pace, not losses.
  after_stall_ = true;
  follow_until_us_ = arrival_us + kFollowMicros;
}

void JitterBuffer::record_transit(std::int64_t transit) {
  transits_[transit_head_] = transit;
  transit_head_ = (transit_head_ + 1) % kTransitWindow;
  transit_count_ = std::min(transit_count_ + 1, kTransitWindow);

  auto at = [&](std::size_t age) {  // age 0: the newest
    return transits_[(transit_head_ + kTransitWindow - 1 - age) % kTransitWindow];
  };
  std::int64_t window_min = std::numeric_limits<std::int64_t>::max();
  std::int64_t recent_min = std::numeric_limits<std::int64_t>::max();
  for (std::size_t age = 0; age < transit_count_; ++age) {
    window_min = std::min(window_min, at(age));
    if (age < kRecentTransits) recent_min = std::min(recent_min, at(age));
  }
  if (transit_count_ >= kRecentTransits && recent_min - window_min > kMaxTargetMicros) {
    transit_count_ = kRecentTransits;
    window_min = recent_min;
  }
  // A schedule moved with a lagging stream keeps its place while its base catches up.
  if (transit_count_ > 1 && window_min > min_transit_) {
    shift_us_ = std::max<std::int64_t>(0, shift_us_ - (window_min - min_transit_));
  }
  min_transit_ = window_min;
  update_target();
}

void JitterBuffer::update_target() {
  if (transit_count_ == 0) return;
  std::array<std::int64_t, kTransitWindow> sorted{};
  for (std::size_t age = 0; age < transit_count_; ++age) {
    sorted[age] = transits_[(transit_head_ + kTransitWindow - 1 - age) % kTransitWindow];
  }
  const std::size_t rank = (transit_count_ - 1) * 98 / 100;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank),
                   sorted.begin() + static_cast<std::ptrdiff_t>(transit_count_));
  const std::int64_t jitter = sorted[rank] - min_transit_;
  // While packets are being lost, one frame more: the next packet is then here when a lost
  // one's turn comes, and its FEC data rebuilds the lost frame instead of a guess.
  const std::int64_t fec = recent_losses_ > 0 ? kFrameMicros : 0;
  target_us_ =
      std::clamp(jitter + kJitterMarginMicros, kJitterMarginMicros, kMaxTargetMicros) + fec;
}

PushResult JitterBuffer::push(std::uint64_t seq, std::span<const std::uint8_t> payload,
                              std::int64_t arrival_us) {
  if (payload.size() > kMaxPayload) return PushResult::Late;
  if (!anchored_) reset_stream(seq);
  auto rel = static_cast<std::int64_t>(seq - anchor_seq_);
  const bool far = rel > kMaxRelativeSeq || rel < -kMaxRelativeSeq;
  const bool behind = far || (playing_ && rel < highest_rel_ - kRestartFrames);
  // A new session of the peer counts again from 0: a few packets in a row, in order, far
  // behind the newest packet it sent (stray old packets alone do not restart the stream). The
  // playout is no measure of that: after a stall of this node it runs ahead of a backlog of
  // packets that are all newer than any before.
  restart_run_ = behind && restart_run_ > 0 && seq == restart_last_seq_ + 1 ? restart_run_ + 1
                 : behind                                                   ? 1
                                                                            : 0;
  restart_last_seq_ = seq;
  if (far || restart_run_ >= kRestartRun) {
    reset_stream(seq);
    ++stats_.restarts;
    rel = 0;
  }
  highest_rel_ = std::max(highest_rel_, rel);
  const std::int64_t transit = arrival_us - rel * kFrameMicros;
  // After a gap, the packets read in a burst (this node was stalled, or the peer, or the
  // path held them) arrive late by the length of the gap. That delay is over: counting it
  // as jitter would keep the playout seconds behind. They are left out of the statistics
  // until one arrives on time again (or, if the path itself became slower, for a second).
  if (transit_count_ > 0 && arrival_us - last_arrival_us_ >= kGapMicros) {
    backlog_until_us_ = arrival_us + kBacklogMicros;
  }
  bool backlog = false;
  if (arrival_us < backlog_until_us_) {
    backlog = transit > base_us() + target_us_ + kFrameMicros;
    if (!backlog) backlog_until_us_ = arrival_us;
  }
  last_arrival_us_ = arrival_us;
  if (!backlog) record_transit(transit);

  if (playing_ && rel < next_rel_) {
    if (!late_run_) {
      late_run_ = true;
      late_since_us_ = arrival_us;
      late_run_min_transit_ = transit;
    }
    late_run_min_transit_ = std::min(late_run_min_transit_, transit);
    if (arrival_us - late_since_us_ < kLateResyncMicros || buffered() > 0) {
      ++stats_.late;
      return PushResult::Late;
    }
    resync(rel, transit, arrival_us);
  } else {
    late_run_ = false;
  }
  Slot& slot = slot_for(rel);
  if (slot.full && slot.rel == rel) {
    ++stats_.duplicates;
    return PushResult::Duplicate;
  }
  if (playing_ && rel >= next_rel_ + static_cast<std::int64_t>(kJitterSlots)) {
    // Far ahead of the playout (this node was stalled): keep the newest packets.
    const std::int64_t first_kept = rel - static_cast<std::int64_t>(kJitterSlots) + 1;
    stats_.skipped += static_cast<std::uint64_t>(first_kept - next_rel_);
    stats_.overflowed += static_cast<std::uint64_t>(first_kept - next_rel_);
    drop_before(first_kept);
    next_rel_ = first_kept;
  }
  if (slot.full && slot.rel > rel) {
    // Before the playout starts, a slot may hold a packet a whole buffer newer.
    ++stats_.late;
    return PushResult::Late;
  }
  slot.full = true;
  slot.rel = rel;
  slot.size = static_cast<std::uint16_t>(payload.size());
  std::copy(payload.begin(), payload.end(), slot.data.begin());
  return PushResult::Stored;
}

const JitterBuffer::Slot* JitterBuffer::find(std::int64_t rel) const {
  const Slot& slot = slot_for(rel);
  return slot.full && slot.rel == rel ? &slot : nullptr;
}

void JitterBuffer::drop_before(std::int64_t rel) {
  for (Slot& s : slots_) {
    if (s.full && s.rel < rel) s.full = false;
  }
}

std::size_t JitterBuffer::buffered() const {
  std::size_t count = 0;
  for (const Slot& s : slots_) {
    if (s.full && (!playing_ || s.rel >= next_rel_)) ++count;
  }
  return count;
}

std::int64_t JitterBuffer::due_seq(std::int64_t now_us) const {
  return floor_div(now_us - base_us() - schedule_delay(), kFrameMicros);
}

Playout JitterBuffer::next(std::int64_t now_us, int sample_rate, std::int64_t block_us,
                           bool quiet) {
  block_us_ = std::clamp<std::int64_t>(block_us, 0, 1'000'000);
  Playout out;
  out.silence_samples = kFrameSamples;
  if (pulled_ && now_us - last_pull_us_ >= kGapMicros) {
    // This node was stalled: the peer's silence is counted from now, not from its last
    // packet before the stall.
    resumed_us_ = now_us;
  }
  pulled_ = true;
  last_pull_us_ = now_us;
  if (anchored_ && buffered() == 0 &&
      now_us - std::max(last_arrival_us_, resumed_us_) > kIdleMicros) {
    // The peer fell silent: the next packet starts a new schedule.
    anchored_ = false;
    playing_ = false;
  }
  if (!anchored_) return out;

  if (!playing_) {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    for (const Slot& s : slots_) {
      if (s.full) first = std::min(first, s.rel);
    }
    if (first == std::numeric_limits<std::int64_t>::max()) return out;
    const std::int64_t due_at = first * kFrameMicros + base_us() + schedule_delay();
    if (now_us < due_at) {
      // Wait to the sample: the first frame then starts exactly on schedule.
      const std::int64_t wait = (due_at - now_us) * std::max(sample_rate, 1);
      const std::int64_t samples = (wait + 999'999) / 1'000'000;
      out.silence_samples =
          static_cast<std::size_t>(std::clamp<std::int64_t>(samples, 1, kFrameSamples));
      return out;
    }
    playing_ = true;
    next_rel_ = std::max(first, due_seq(now_us));
    drop_before(next_rel_);
  }

  const std::int64_t due = due_seq(now_us);
  // How late this frame starts against its moment on the schedule. Far behind (a stall):
  // skip to the schedule at once. Behind for a while (the jitter calmed down, the schedule
  // moved, the device asked late): skip whole frames, then trim the rest off the start of this
  // one, in a pause. Every catch-up is a jump in the sound, so it is done in one go.
  const std::int64_t slack = now_us - (next_rel_ * kFrameMicros + base_us() + schedule_delay());
  if (next_rel_ > highest_rel_ && now_us < follow_until_us_ && find(next_rel_) == nullptr &&
      slack >= 0) {
    // A lagging stream: this frame has not been sent yet, it is not lost. Wait for it, and
    // move the schedule with the stream so that it is due at the end of this wait.
    shift_us_ += slack + kFrameMicros;
    follow_until_us_ = now_us + kFollowMicros;
    behind_pulls_ = 0;
    frame_behind_pulls_ = 0;
    out.kind = PlayoutKind::Conceal;
    ++stats_.waited;
    return out;
  }
  behind_pulls_ = slack >= kTrimMicros ? behind_pulls_ + 1 : 0;
  frame_behind_pulls_ = slack >= kRoomMicros + kFrameMicros ? frame_behind_pulls_ + 1 : 0;
  if (slack >= kStallMicros) after_stall_ = true;
  const bool give_back = behind_pulls_ >= (quiet ? kQuietBehindPulls : kLoudBehindPulls);
  if (slack >= kStallMicros || give_back || frame_behind_pulls_ >= kFrameBehindPulls) {
    const std::int64_t frames = slack / kFrameMicros;
    stats_.skipped += static_cast<std::uint64_t>(frames);
    next_rel_ += frames;
    drop_before(next_rel_);
    const std::int64_t rest = slack - frames * kFrameMicros;
    if (rest >= kTrimMicros) {
      out.trim_samples = static_cast<std::size_t>(
          std::min<std::int64_t>(rest * std::max(sample_rate, 1) / 1'000'000, kFrameSamples - 1));
      ++stats_.trims;
    }
    behind_pulls_ = 0;
    frame_behind_pulls_ = 0;
  }
  if (const Slot* slot = find(next_rel_)) {
    if (recent_losses_ > 0 && --recent_losses_ == 0) update_target();
    after_stall_ = false;
    out.kind = PlayoutKind::Decode;
    out.payload = std::span(slot->data.data(), slot->size);
    ++next_rel_;
    ++stats_.played;
    return out;
  }
  if (next_rel_ > due) {
    out.trim_samples = 0;
    // Not due yet: its packet may still come. Conceal without moving on.
    out.kind = PlayoutKind::Conceal;
    ++stats_.waited;
    return out;
  }
  // Its turn has come and it is not here: lost (or too late to matter).
  ++stats_.concealed;
  // Frames missing right after a stall were never in time to be played: not a lossy path.
  if (!after_stall_) {
    recent_losses_ = kLossMemoryFrames;
    update_target();
  }
  if (const Slot* following = find(next_rel_ + 1); following != nullptr && following->size > 0) {
    out.kind = PlayoutKind::ConcealFec;
    out.payload = std::span(following->data.data(), following->size);
    ++stats_.recovered;
  } else {
    out.kind = PlayoutKind::Conceal;
  }
  ++next_rel_;
  return out;
}

}  // namespace velmora
