// Virtual CAT port bridge: answers other station programs as if it were the radio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/link_services.h"
#include "comm/radio_messages.h"
#include "platform/serial_port.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/result.h"
#include "support/stop_flag.h"
#include "support/worker_thread.h"

namespace corvane {

// Port names separated by ';' or ',', trimmed, empty names skipped.
std::vector<std::string> split_port_list(std::string_view list);

// Largest CI-V receive buffer a bridge keeps while no frame completes.
inline constexpr std::size_t kCatReceiveBufferLimit = 1024;

// Reports older than a forwarded set reach the bridge within the link's round trip
// and the command queue's pace behind the set (over the TCP link, some tens of
// milliseconds); the hold leaves room for a slow route.
inline constexpr Duration kForwardedFrequencyHold = seconds(1);

// What the bridge reports before the radio has said anything.
struct CatCache {
  std::uint64_t frequency = 14'074'000;
  std::uint8_t mode_code = 0x01;  // USB
  std::uint8_t filter = 1;
  bool data_mode = false;
};

// A CAT program that polls is judged gone when it stays silent this many times
// its own longest recent interval between polls, and never sooner than
// kCatSilenceFloor. Its polls are counted once it has polled kCatRhythmPolls
// times: before that it has no rhythm to go by.
inline constexpr int kCatSilenceFactor = 4;
inline constexpr Duration kCatSilenceFloor = seconds(2);
inline constexpr std::size_t kCatRhythmPolls = 4;
// Requests closer than this to the one before belong to the same poll (a
// program asks frequency, mode and PTT back to back).
inline constexpr Duration kCatPollBurst = milliseconds(250);
// Intervals between polls kept for the rhythm.
inline constexpr std::size_t kCatRhythmWindow = 8;

// The bridge without its port: frames the requests of a CAT program, answers them
// as the radio would and collects the commands to forward. Not thread-safe; owned
// by one bridge thread (or a test).
class CatBridge {
 public:
  CatBridge(std::uint8_t radio_address, std::uint8_t model);

  // The radio link's events: what the radio was last told or reported, by
  // whoever told it (the session tells what it writes as it writes it).
  // Frequency and Mode update the cache of the current VFO, ActiveVfo selects
  // which VFO that is, Transmit the transmit state; a Status says the radio
  // cannot be reached (a Server-mode station without a client, a radio off or
  // lost) until another event comes from it. For kForwardedFrequencyHold after a
  // frequency set was forwarded, a report of a frequency the bridge answered
  // before that set is not taken: the radio sent it before the set reached it
  // (the answer to a poll that crossed the set), and it would undo the set for
  // the CAT program until the next report. Any other frequency (a set from the
  // station's own window, a remote client, the radio's knob) is taken.
  void apply_event(const RadioEvent& event, Instant now);

  // A frequency set forwarded to the radio: what the bridge answers from now on.
  void forwarded_frequency(std::uint64_t hz, Instant now);

  // A PTT command forwarded to the radio for the CAT program: from a PTT on
  // until its release, the bridge owes the radio a release if the program goes.
  void forwarded_ptt(bool transmit);

  // Appends bytes read from the port, answers every complete request among them.
  // Each reply is one frame from the radio to E0 (one write each): 03, 04 and
  // the 1C 00 read from the cache; 05 within the model's range and 1C 00 00/01
  // forwarded, then FB; anything the bridge does not carry out FA, as a radio
  // refuses it (a PTT on among them while the radio cannot be reached). Frames
  // for another address or from another source get no reply. `now` times the
  // program's polls.
  void take_bytes(std::span<const std::uint8_t> bytes,
                  std::vector<std::vector<std::uint8_t>>& replies,
                  std::vector<RadioCommand>& commands, Instant now = Instant{});

  // Whether a PTT on forwarded for the program may still hold the transmitter:
  // neither the program's release nor a release of the radio since it keyed.
  bool holds_key() const { return key_ != Key::None; }
  // How long the keying program has been silent when that is plainly longer than
  // its own polling rhythm (it has died with its end of the line left open);
  // nothing while it keeps talking, holds no key or never polled.
  std::optional<Duration> keyer_gone(Instant now) const;
  // The release that the bridge sends for a program that has gone.
  void released_for_program() { key_ = Key::None; }

  const CatCache& cache() const { return vfo_[active_vfo_]; }
  bool transmitting() const { return transmitting_; }
  bool radio_reachable() const { return reachable_; }
  std::size_t buffered() const { return receive_buffer_.size(); }

 private:
  enum class Key {
    None,
    Asked,  // forwarded; the radio's transmit state has not said it yet
    Held,   // the radio was told to transmit since
  };

  void answer(const std::vector<std::uint8_t>& frame,
              std::vector<std::vector<std::uint8_t>>& replies,
              std::vector<RadioCommand>& commands) const;
  void heard_request(Instant now);
  // The silence that judges a polling program gone; none before it has a rhythm.
  Duration silence_limit() const;
  CatCache& cache_mut() { return vfo_[active_vfo_]; }

  std::uint8_t radio_address_;
  std::uint8_t model_;
  CatCache vfo_[2];
  std::uint8_t active_vfo_ = 0;
  bool transmitting_ = false;
  bool reachable_ = true;
  Key key_ = Key::None;
  std::optional<Instant> hold_frequency_until_;
  std::vector<std::uint64_t> replaced_frequencies_;  // within the hold
  std::vector<std::uint8_t> receive_buffer_;
  // The program's polls: when the last one began and the intervals between the
  // latest ones; when it last sent anything at all.
  std::optional<Instant> last_poll_at_;
  std::optional<Instant> last_heard_at_;
  std::vector<Duration> poll_intervals_;
  std::size_t polls_ = 0;
};

struct CatProxyParams {
  SerialPortPtr port;
  Sender<RadioCommand> commands;
  Receiver<RadioEvent> events;
  StopFlag stop;
  std::uint8_t radio_address = 0x94;
  std::uint8_t model = 0;
  std::shared_ptr<Clock> clock = system_clock();
  ConsolePtr console = std_console();
  bool raise_priority = true;
};

// Serves one virtual CAT port on the calling thread until the stop flag is set or
// the port fails (a read error other than a time-out). Ending closes the port and
// drops the channel ends; a port that fails while the program's key may still
// hold the transmitter sends its release first. A program that keyed and then
// falls silent against its own polling rhythm is released too (the line says
// so), and the bridge goes on serving the port. A frequency it forwards to a
// session still there is what it answers from then on, until the radio reports
// another.
void cat_proxy_thread(CatProxyParams params);

// Opens the port (radio's baud rate, 8N1, 10 ms read time-out) and starts
// cat_proxy_thread on it; the caller owns the thread. On failure starts nothing
// and returns "Erreur d'ouverture du port proxy virtuel {}: {}".
Result<WorkerThread> open_proxy_port(const std::string& name, std::uint32_t baud_rate,
                                     std::uint8_t radio_address, std::uint8_t model,
                                     Sender<RadioCommand> commands, Receiver<RadioEvent> events,
                                     StopFlag stop, const LinkServices& services);

// The bridges of a port list: one event sender per name, in list order (also for
// a port that failed to open), and the threads of those that opened. Dropping
// the threads stops and joins them.
struct CatProxies {
  std::vector<Sender<RadioEvent>> senders;
  std::vector<WorkerThread> threads;
};

// For each name of the list, in order: an event channel and open_proxy_port on
// it. Open failures are written on standard error and skipped.
CatProxies start_cat_proxies(std::string_view port_list, std::uint32_t baud_rate,
                             std::uint8_t radio_address, std::uint8_t model,
                             const Sender<RadioCommand>& commands, const StopFlag& stop,
                             const LinkServices& services);

}  // namespace corvane
