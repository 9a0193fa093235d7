#include "comm/serial_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "comm/cat_proxy.h"
#include "comm/civ_frame.h"
#include "comm/civ_parser.h"
#include "comm/serial_session_schedule.h"
#include "comm/serial_session_told.h"
#include "platform/thread_tuning.h"
#include "platform/wake_signal.h"

namespace corvane {

namespace {

// A pass ends in one wait on the port and on the session's wake signal together,
// until bytes arrive, a command is queued, the owner asks the session to stop, a
// remote client comes or goes, or the next thing falls due (a command's turn, a
// poll, the watchdog, the probe, the end of a power-on's grace, a reopen). Replies
// are read the moment they come, and an idle radio costs a few wake-ups a second
// instead of hundreds. The bound only matters for a stop or a client flag set by
// someone who does not raise the signal.
constexpr Duration kLongestWait = milliseconds(500);
constexpr Duration kReopenInterval = seconds(2);
constexpr Duration kReopenIntervalPowerOn = milliseconds(500);
// A radio that is switched on needs a moment on its USB side before it hears the
// wake-up preamble.
constexpr Duration kWakeUpDelay = milliseconds(350);
// After a power-on request the radio boots: no polls and no watchdog meanwhile.
constexpr Duration kPowerOnGrace = seconds(5);
constexpr Duration kCommandPace = milliseconds(20);
constexpr Duration kWatchdog = milliseconds(2500);
constexpr Duration kProbeInterval = seconds(2);
// A Local-mode session whose port is lost while the radio may be keyed keeps
// trying the port this long, on the reopen schedule, to release it before it
// ends: a radio keeps transmitting through a loss of its USB side.
constexpr Duration kReleaseRetryBound = seconds(10);
constexpr unsigned kSessionCpu = 2;

constexpr std::string_view kLineClientGone =
    "🔴 Client déconnecté : fermeture du port série physique {} pour libérer l'OS.";
constexpr std::string_view kLinePortOpened =
    "🟢 Port série physique {} ouvert asynchroniquement.";
constexpr std::string_view kLineWakeUp =
    "⚡ Transmission différée du signal de réveil (150 x 0xFE)...";
constexpr std::string_view kLineWatchdog =
    "⚠️ Watchdog : pas de réponse. Passage en mode VEILLE asynchrone.";
constexpr std::string_view kLineIoReset =
    "⚠️ Reset d'I/O détecté : fermeture temporaire du port série.";
constexpr std::string_view kLineAffinityOk =
    "Windows Affinity: Thread lie au coeur de processeur {} avec succes.";
constexpr std::string_view kLineAffinityFailed =
    "Windows Affinity: Echec de la liaison au coeur {}. Erreur: {}";
constexpr std::string_view kLinePriorityOk =
    "Windows Priority: Priorite du thread elevee en HIGHEST.";
constexpr std::string_view kLinePriorityFailed =
    "Windows Priority: Echec de l'elevation HIGHEST. Erreur: {}";

bool is_ptt_release(const RadioCommand& c) {
  const auto* ptt = std::get_if<cmd::SetPtt>(&c);
  return ptt && !ptt->transmit;
}

}  // namespace

struct SerialSession::Impl {
  explicit Impl(SerialSessionParams params)
      : p(std::move(params)), console(*p.services.console), clock(*p.services.clock) {}

  SerialSessionParams p;
  ConsoleSink& console;
  Clock& clock;

  SerialPortPtr port;
  std::array<std::uint8_t, kReceiveBufferLimit> read_buffer{};
  std::vector<std::uint8_t> receive_buffer;
  ParserState parser;
  std::deque<RadioCommand> command_queue;
  // Orders taken while the port is closed, for when it opens.
  HeldOrders held;
  // What the clients asked in the current turn (since the gate last let a
  // client in; the whole session in Local mode). Kept whole however many pieces
  // the station's push comes in, so that no piece undoes a client's order.
  AskedOrders asked;
  // The Server gate keeps the port closed: no client's turn runs.
  bool gated = false;
  std::vector<Sender<RadioEvent>> event_fanout;
  // What the radio was last told, reported to every receiver as it is written.
  ToldRadio told;
  // The receivers were told that the radio cannot be reached while the gate
  // keeps its port closed.
  bool gate_told = false;
  // The bridges' and the server's threads, stopped and joined when the session
  // ends; they watch a flag of their own so that the session decides when.
  StopFlag children_stop = make_stop_flag();
  std::vector<WorkerThread> children;
  std::shared_ptr<std::atomic<bool>> client_connected = std::make_shared<std::atomic<bool>>(false);
  bool wake_up_sent = false;
  // A PTT on may have reached the radio since the last release written to it
  // (or a run that died keyed may have left it so): the radio may be keyed.
  bool may_be_keyed = false;
  // Local mode: the port was lost while the radio may be keyed; the session
  // ends once the release is written or kReleaseRetryBound has passed.
  std::optional<Instant> ending_since;
  std::string ending_error;
  // Server mode: whether a client was connected at the last pass (its leaving
  // ends its turn, see end_turn).
  bool client_was_connected = false;
  bool scope_on = false;
  std::uint8_t kept_filter = 1;
  Instant last_open_at{};
  // The port was closed on purpose (no client any more), not lost: the next
  // client gets it at once rather than after the reopen interval.
  bool reopen_at_once = false;
  Instant last_command_at{};
  // When the last command's bytes were written: the pace between commands counts
  // from the wire, not from after whoever was told of it.
  Instant written_at{};
  Instant power_on_at{};
  PollSchedule schedule;
  // Ends the pass's wait: raised by every command sent on the channel, by the
  // server when its client comes or goes, and by the owner's stop.
  WakeSignalPtr wake;
  // When the last pass's wait was due to end at the latest; a pass that starts
  // later than that found the session itself held up (see discount_own_stall).
  std::optional<Instant> wait_ends_by;
  bool ended = false;

  void tune_thread();
  void init_state();
  // One pass of the session loop, in the steps below; false once it has ended.
  bool pass();
  bool gate_port(Instant now);
  void end_turn();
  void open_for_release(Instant now);
  bool write_release();
  bool ending_pass(Instant now);
  void open_port(Instant now);
  void wake_radio();
  bool run_next_command(Instant now);
  struct PollOutcome {
    bool read_port = false;
    bool booting = false;  // within the power-on grace
  };
  PollOutcome poll_radio(Instant now);
  void discount_own_stall(Instant now);
  Instant next_due(bool gated, Instant now) const;
  Duration wait_time(bool gated) const;
  bool read_port(Instant now, bool booting, Duration wait);
  void decode_frames();
  void broadcast(RadioEvent event);
  void write(std::span<const std::uint8_t> bytes);
  void write_all(const std::vector<CivWrite>& writes);
  void tell_written(const RadioCommand& command);
  bool handle(const RadioCommand& command);
  void take_commands();
  void take_orders(Receiver<RadioCommand>& from, bool a_clients, Instant now);
  void show_unkeyed();
  void carry_held_orders(Instant now);
  void release_transmitter();
  void release_before_closing();
  void end();
};

// The threads the session starts (the bridges, the server) inherit what is set
// here. Where the system places threads better by itself, no processor is
// forced, and no line claims one.
void SerialSession::Impl::tune_thread() {
  if (fixed_cpu_pinning_wanted()) {
    Status pinned = pin_current_thread_to_cpu(kSessionCpu);
    if (pinned) {
      console.out(fmt::format(fmt::runtime(kLineAffinityOk), kSessionCpu));
    } else {
      console.err(fmt::format(fmt::runtime(kLineAffinityFailed), kSessionCpu, pinned.error()));
    }
  }
  Status raised = raise_current_thread_priority();
  if (raised) {
    console.out(kLinePriorityOk);
  } else {
    console.err(fmt::format(fmt::runtime(kLinePriorityFailed), raised.error()));
  }
}

void SerialSession::Impl::init_state() {
  const Instant start = clock.now();
  receive_buffer.reserve(2 * kReceiveBufferLimit);
  parser.scope_buffer.reserve(512);
  parser.last_frame_at = start;
  last_open_at = start - seconds(5);
  last_command_at = start - kCommandPace;
  power_on_at = start;
  schedule.reset(start);
}

void SerialSession::Impl::broadcast(RadioEvent event) {
  if (p.event_sender.send(event)) p.services.waker->request_redraw();
  for (auto& sender : event_fanout) sender.send(event);
}

void SerialSession::Impl::write(std::span<const std::uint8_t> bytes) {
  // Write errors are ignored: the watchdog notices a radio that stops answering.
  if (port) (void)port->write_all(bytes);
}

void SerialSession::Impl::write_all(const std::vector<CivWrite>& writes) {
  for (const CivWrite& w : writes) {
    if (!port) return;
    (void)port->write_all(w.bytes);
    if (w.drain_after) (void)port->drain();
    if (w.pause_after_ms > 0) clock.sleep_for(milliseconds(w.pause_after_ms));
  }
}

// Whoever reads the radio's state (the GUI, the virtual CAT ports, a remote
// client) learns what it was just told, whoever told it, without waiting for
// the next poll: frequencies and modes are polled only every few seconds, and
// not at all while the radio transmits.
void SerialSession::Impl::tell_written(const RadioCommand& command) {
  if (!port) return;
  for (auto& e : told.wrote(command, kept_filter, parser.kept_data_mode, clock.now())) {
    broadcast(std::move(e));
  }
}

// Returns false when the command ends the session.
bool SerialSession::Impl::handle(const RadioCommand& command) {
  if (std::holds_alternative<cmd::EndSession>(command)) return false;
  if (const auto* power = std::get_if<cmd::SetPowerSwitch>(&command)) {
    if (power->on) {
      const Instant now = clock.now();
      power_on_at = now;
      parser.last_frame_at = now;
      parser.power_on_pending = true;
      wake_up_sent = false;
      if (!port) {
        auto opened = p.services.opener->open(p.port_name, p.baud_rate);
        if (opened) port = std::move(opened.value());
      }
    } else {
      write_all(encode_command(command, p.radio_address, kept_filter));
      broadcast(status_radio_off());
      parser.radio_active = false;
    }
    return true;
  }
  if (const auto* mode = std::get_if<cmd::SetMode>(&command)) {
    kept_filter = mode->filter;
  } else if (const auto* data = std::get_if<cmd::SetDataMode>(&command)) {
    parser.kept_data_mode = data->on;
  } else if (const auto* ptt = std::get_if<cmd::SetPtt>(&command)) {
    // A key is carried out within its limit of being asked, or not at all: one
    // that waited (behind held orders, behind another client's turn) is given
    // up, and whoever keyed sees the radio unkeyed.
    if (port && key_too_late(command, clock.now())) {
      show_unkeyed();
      return true;
    }
    // A PTT on held for later has not keyed anything yet.
    if (port || !ptt->transmit) parser.transmitting = ptt->transmit;
    if (port) may_be_keyed = ptt->transmit;
  } else if (const auto* scope = std::get_if<cmd::SetScopeEnabled>(&command)) {
    scope_on = scope->on;
  }
  // Every other command only has an effect on an open port. With the port closed
  // what the radio is tuned and keyed with is held for when it opens; the rest is
  // dropped (its state above is still kept).
  if (!port) {
    if (held.hold(command, clock.now()) == HeldOrders::Outcome::KeyingGivenUp) show_unkeyed();
  } else {
    std::uint8_t filter = kept_filter;
    write_all(encode_command(command, p.radio_address, filter));
    written_at = clock.now();
    tell_written(command);
  }
  return true;
}

void SerialSession::Impl::take_commands() {
  // Take what is waiting now, not what keeps arriving while we take it: a peer
  // that floods the channel cannot hold the session in this loop.
  // The station sends its push as one batch, so a pass takes it whole; were it
  // ever taken in pieces, each piece still meets the whole record of the turn.
  std::deque<RadioCommand> push;
  const Instant now = clock.now();
  for (std::size_t n = p.state_receiver.size(); n > 0; --n) {
    auto r = p.state_receiver.try_recv();
    if (!r.has_value()) break;
    stamp_key(*r.value, now);
    push.push_back(std::move(*r.value));
  }
  if (!push.empty()) place_state_push(command_queue, std::move(push), asked);
  // The operator at the station is not a client: the push may set what the
  // station's own GUI asked (it sends its own state).
  take_orders(p.station_receiver, false, now);
  // Orders from a departed client's backlog, taken while the gate is shut,
  // belong to no turn.
  take_orders(p.command_receiver, !gated, now);
  if (command_queue.size() >= 2) coalesce_commands(command_queue);
}

void SerialSession::Impl::take_orders(Receiver<RadioCommand>& from, bool a_clients, Instant now) {
  for (std::size_t waiting = from.size(); waiting > 0; --waiting) {
    auto r = from.try_recv();
    if (!r.has_value()) break;
    stamp_key(*r.value, now);
    if (a_clients) asked.note(*r.value);
    if (enqueue_command(command_queue, std::move(*r.value)) == PushOutcome::KeyingGivenUp) {
      show_unkeyed();
    }
  }
}

// A PTT on that will not be carried out: whoever keyed sees the radio unkeyed at
// once rather than a transmit state that never comes.
void SerialSession::Impl::show_unkeyed() { broadcast(ev::Transmit{false}); }

// Held orders go to the head of the queue the moment the port is open; while it
// stays closed, a PTT on held too long is given up.
void SerialSession::Impl::carry_held_orders(Instant now) {
  if (held.empty()) return;
  const bool late = port ? held.release_into(command_queue, now) : held.expire(now);
  if (late) show_unkeyed();
}

// Writes a release and waits for it to leave: what was asked before it no
// longer matters, and no release is owed any more. False with no port.
bool SerialSession::Impl::write_release() {
  if (!port) return false;
  std::uint8_t filter = kept_filter;
  write_all(encode_command(cmd::SetPtt{false}, p.radio_address, filter));
  (void)port->drain();
  parser.transmitting = false;
  may_be_keyed = false;
  std::erase_if(command_queue, [](const RadioCommand& c) { return is_ptt_release(c); });
  (void)held.take_release();
  tell_written(cmd::SetPtt{false});
  return true;
}

// The radio must not stay keyed when nobody can unkey it any more (the remote
// operator has left, or the session ends with PTT still on).
void SerialSession::Impl::release_transmitter() {
  if (!port || !(parser.transmitting || may_be_keyed)) return;
  (void)write_release();
}

// A release waiting in the queue (the operator's last order, or the server's
// for a client that left) is written before the port closes, also when a poll
// reply that crossed the PTT on left the state looking idle.
void SerialSession::Impl::release_before_closing() {
  take_commands();
  if (std::any_of(command_queue.begin(), command_queue.end(), is_ptt_release)) {
    parser.transmitting = true;
  }
  release_transmitter();
}

void SerialSession::Impl::end() {
  if (ended) return;
  // The bridges and the server are told first, and each waiter woken (a server
  // blocked in a send to a client that stopped reading): they end while the
  // radio gets its last orders below, and all are joined against one deadline.
  children_stop->store(true, std::memory_order_seq_cst);
  for (WorkerThread& child : children) child.request_stop();
  // What the operator asked last is carried out even when the stop came first:
  // a release (also when a poll reply that crossed the PTT on left the state
  // looking idle), then a power-off, each written and drained before the port
  // closes.
  release_before_closing();
  const RadioCommand* last_power = nullptr;
  for (const RadioCommand& c : command_queue) {
    if (std::holds_alternative<cmd::SetPowerSwitch>(c)) last_power = &c;
  }
  // A radio that may be keyed while its port is gone gets one more try.
  if (!port && may_be_keyed) {
    auto opened = p.services.opener->open(p.port_name, p.baud_rate);
    if (opened) {
      port = std::move(opened.value());
      (void)write_release();
    }
  }
  if (port && last_power && !std::get<cmd::SetPowerSwitch>(*last_power).on) {
    write_all(encode_command(*last_power, p.radio_address, kept_filter));
    (void)port->drain();
  }
  ended = true;
  port.reset();
  (void)WorkerThread::stop_and_join_all(children, kChildStopBound);
  children.clear();
  event_fanout.clear();
  p.event_sender.reset();
  p.command_sender.reset();
  p.command_receiver.close();
  p.station_receiver.close();
  p.state_receiver.close();
}

// 1. Server gate: the port stays closed while no remote client is connected,
// except to write a release the radio is owed.
bool SerialSession::Impl::gate_port(Instant now) {
  const bool connected = p.server_mode && client_connected->load(std::memory_order_acquire);
  if (p.server_mode && client_was_connected && !connected) end_turn();
  client_was_connected = connected;
  gated = p.server_mode && !connected;
  if (gated && port) {
    release_before_closing();
    console.out(fmt::format(fmt::runtime(kLineClientGone), p.port_name));
    port.reset();
    parser.radio_active = false;
    reopen_at_once = true;
  }
  // The station's screen stops showing a radio on line, and the virtual CAT
  // ports stop acknowledging keys that nobody will carry out, until a client
  // comes and the radio answers again.
  if (gated && !gate_told) broadcast(status_radio_off());
  gate_told = gated;
  // The turn ends with the client (whether the port was open or lost): the
  // next client's turn begins with nothing asked.
  if (gated) asked.clear();
  if (gated && !port && may_be_keyed) open_for_release(now);
  return gated;
}

// A client that has left is owed nothing of what it asked but its release:
// its backlog (a flood, orders held for a lost port) would only hold back the
// next client's first orders, and no key of it is carried out.
void SerialSession::Impl::end_turn() {
  take_commands();
  std::erase_if(command_queue, [](const RadioCommand& c) {
    return !is_ptt_release(c) && !std::holds_alternative<cmd::SetPowerSwitch>(c) &&
           !std::holds_alternative<cmd::EndSession>(c);
  });
  held.keep_release_only();
  asked.clear();
}

// With the gate shut, the port is opened on the reopen schedule for a release
// the radio may be owed (the port was gone when the client left, or a run that
// died keyed), and closed again once it is written.
void SerialSession::Impl::open_for_release(Instant now) {
  if (now - last_open_at < kReopenInterval) return;
  last_open_at = now;
  auto opened = p.services.opener->open(p.port_name, p.baud_rate);
  if (!opened) return;
  port = std::move(opened.value());
  console.out(fmt::format(fmt::runtime(kLinePortOpened), p.port_name));
  (void)write_release();
  port.reset();
  parser.radio_active = false;
  // The port works: the next client gets it at once.
  reopen_at_once = true;
}

// 2. Open, on the reopen schedule.
void SerialSession::Impl::open_port(Instant now) {
  const Duration retry = parser.power_on_pending ? kReopenIntervalPowerOn : kReopenInterval;
  if (port || (!reopen_at_once && now - last_open_at < retry)) return;
  reopen_at_once = false;
  auto opened = p.services.opener->open(p.port_name, p.baud_rate);
  if (opened) {
    port = std::move(opened.value());
    console.out(fmt::format(fmt::runtime(kLinePortOpened), p.port_name));
    if (!parser.power_on_pending) parser.radio_active = false;
    parser.last_frame_at = now;
  }
  last_open_at = now;
}

// 3. Wake-up: the preamble lets the radio's CI-V side lock on before 18 01.
void SerialSession::Impl::wake_radio() {
  if (!port || !parser.power_on_pending || wake_up_sent) return;
  console.out(kLineWakeUp);
  clock.sleep_for(kWakeUpDelay);
  write(wake_up_sequence(p.radio_address));
  (void)port->drain();
  wake_up_sent = true;
}

// 4. Queue, 5. one command per pace. False when the session ends.
bool SerialSession::Impl::run_next_command(Instant now) {
  take_commands();
  carry_held_orders(now);
  // With the port closed nothing is written, so nothing waits for the pace: every
  // command is held or has its effect now, and a PTT on's time limit counts from
  // its arrival.
  while (!port && !command_queue.empty()) {
    RadioCommand command = std::move(command_queue.front());
    command_queue.pop_front();
    if (!handle(command)) {
      end();
      return false;
    }
  }
  carry_held_orders(clock.now());
  if (command_queue.empty() || now - last_command_at < kCommandPace) return true;
  RadioCommand command = std::move(command_queue.front());
  command_queue.pop_front();
  written_at = clock.now();
  if (!handle(command)) {
    end();
    return false;
  }
  last_command_at = written_at;
  return true;
}

// 6. Schedule: the polls due, or the standby probe of a silent radio. During the
// power-on grace the port is read but nothing is asked.
SerialSession::Impl::PollOutcome SerialSession::Impl::poll_radio(Instant now) {
  if (parser.power_on_pending && now - power_on_at < kPowerOnGrace) {
    return {port != nullptr, true};
  }
  if (parser.power_on_pending) parser.last_frame_at = now;
  if (!port) {
    parser.power_on_pending = false;
    return {false, false};
  }
  bool standby = !parser.radio_active;
  if (parser.radio_active && now - parser.last_frame_at >= kWatchdog) {
    console.out(kLineWatchdog);
    broadcast(status_radio_off());
    standby = true;
  }
  if (standby) {
    if (now - schedule.last_slow_poll_at >= kProbeInterval) {
      write(poll_frame(p.radio_address, 0x03));
      schedule.last_slow_poll_at = now;
    }
    parser.radio_active = false;
  } else {
    for (const auto& request : schedule.due(now, parser.transmitting, scope_on)) {
      write(request_frame(p.radio_address, request));
    }
    parser.radio_active = true;
  }
  parser.power_on_pending = false;
  return {true, false};
}

// The watchdog blames the radio only for a silence the session could have
// heard. A session that did not get the processor back when its wait ended (a
// machine loaded far beyond its cores) neither polled nor read meanwhile: that
// time is not the radio's silence, so the last frame is taken as that much
// later. Without this, a stall of the session past the watchdog's 2.5 s made it
// report a radio that was answering as switched off, and the GUI's sync that
// follows such a report wrote its saved frequencies over the radio's own.
void SerialSession::Impl::discount_own_stall(Instant now) {
  if (!wait_ends_by) return;
  const Instant planned = *wait_ends_by;
  wait_ends_by.reset();
  if (now <= planned) return;
  parser.last_frame_at = std::min(now, parser.last_frame_at + (now - planned));
}

// When the next pass has something to do though no byte, command, stop or
// client arrives: each instant below is one at which a step of the pass acts.
Instant SerialSession::Impl::next_due(bool gated, Instant now) const {
  Instant due = now + kLongestWait;
  auto sooner = [&due](Instant t) { due = std::min(due, t); };
  if (!command_queue.empty()) sooner(last_command_at + kCommandPace);
  // The grace's end also shortens the reopen interval's choice (step 6).
  if (parser.power_on_pending) sooner(power_on_at + kPowerOnGrace);
  if (!port) {
    if (const auto expiry = held.next_expiry()) sooner(*expiry);
    if (gated && may_be_keyed) sooner(last_open_at + kReopenInterval);
    if (!gated) {
      sooner(reopen_at_once ? now
                            : last_open_at + (parser.power_on_pending ? kReopenIntervalPowerOn
                                                                      : kReopenInterval));
    }
    return due;
  }
  // A power-on with the gate shut opened the port for this pass only; the next
  // closes it again. An open port still owes the wake-up.
  if (gated || (parser.power_on_pending && !wake_up_sent)) return now;
  if (parser.power_on_pending) return due;
  if (parser.radio_active) {
    sooner(parser.last_frame_at + kWatchdog);
    sooner(schedule.next_due(parser.transmitting, scope_on));
  } else {
    sooner(schedule.last_slow_poll_at + kProbeInterval);
  }
  return due;
}

// Whole milliseconds (what a port's wait takes), rounded up so that a pass never
// wakes just before its instant.
Duration SerialSession::Impl::wait_time(bool gated) const {
  if (stop_requested(p.stop)) return Duration::zero();
  const Instant now = clock.now();
  const Instant due = next_due(gated, now);
  if (due <= now) return Duration::zero();
  return std::min<Duration>(std::chrono::ceil<milliseconds>(due - now), kLongestWait);
}

// 7. Read, waiting up to `wait` for bytes or the wake signal. False when the
// session has ended.
bool SerialSession::Impl::read_port(Instant now, bool booting, Duration wait) {
  const auto wait_ms = std::chrono::duration_cast<milliseconds>(wait).count();
  auto got = port->read_or_wake(read_buffer, static_cast<int>(wait_ms), *wake);
  if (got.ok()) {
    receive_buffer.insert(receive_buffer.end(), read_buffer.begin(),
                          read_buffer.begin() + static_cast<std::ptrdiff_t>(got.value()));
    return true;
  }
  console.out(kLineIoReset);
  port.reset();
  if (p.server_mode) {
    // The station serves a remote operator: the session outlives the radio's
    // port (a pulled cable, a radio switched off at its USB side). Both ends
    // are told the radio is lost, and the port is opened again on the usual
    // schedule, as for a silent radio, until the radio is back.
    if (parser.radio_active && !booting) broadcast(status_serial_lost(got.error()));
    parser.radio_active = false;
    last_open_at = now;
  } else if (!booting && (parser.transmitting || may_be_keyed)) {
    // The link is lost, but the radio may be keyed: the session tries its port
    // for the release before it ends (ending_pass).
    ending_since = now;
    ending_error = got.error();
    parser.radio_active = false;
    last_open_at = now;
    may_be_keyed = true;
  } else if (!booting) {
    // A radio that is booting gets its port reopened later; otherwise the
    // link is lost.
    broadcast(status_serial_lost(got.error()));
    end();
    return false;
  }
  return true;
}

// A Local-mode session whose port was lost while the radio may be keyed: no
// order is carried out any more (a key is shown given up), the port is tried on
// the reopen schedule, and the session ends with the loss's status once the
// release is written or kReleaseRetryBound has passed. False once it has ended.
bool SerialSession::Impl::ending_pass(Instant now) {
  take_commands();
  for (const RadioCommand& c : command_queue) {
    if (std::holds_alternative<cmd::EndSession>(c)) {
      end();
      return false;
    }
    const auto* ptt = std::get_if<cmd::SetPtt>(&c);
    if (ptt && ptt->transmit) show_unkeyed();
  }
  command_queue.clear();
  if (!port && now - last_open_at >= kReopenInterval) {
    last_open_at = now;
    auto opened = p.services.opener->open(p.port_name, p.baud_rate);
    if (opened) {
      port = std::move(opened.value());
      console.out(fmt::format(fmt::runtime(kLinePortOpened), p.port_name));
      (void)write_release();
    }
  }
  if (!may_be_keyed || now - *ending_since >= kReleaseRetryBound) {
    broadcast(status_serial_lost(ending_error));
    end();
    return false;
  }
  const Instant next_try =
      std::min(last_open_at + kReopenInterval, *ending_since + kReleaseRetryBound);
  const Duration wait = std::min<Duration>(
      std::chrono::ceil<milliseconds>(std::max(next_try - clock.now(), Duration::zero())),
      kLongestWait);
  (void)wake->wait_for(stop_requested(p.stop) ? Duration::zero() : wait);
  if (stop_requested(p.stop)) {
    end();
    return false;
  }
  return true;
}

// 8. Frames.
void SerialSession::Impl::decode_frames() {
  if (receive_buffer.size() < 2) return;
  std::vector<RadioEvent> events;
  extract_and_decode(receive_buffer, p.radio_address, p.model, parser, clock.now(), events,
                     console);
  const Instant now = clock.now();
  for (auto& event : events) {
    const bool current = told.take_report(event, now);
    // An answer that crossed a PTT write does not undo it for the session
    // either: whether a release is owed (a client leaving, the end) follows
    // what was written.
    if (const auto* t = std::get_if<ev::Transmit>(&event)) {
      parser.transmitting = current ? t->on : !t->on;
    }
    if (current) broadcast(std::move(event));
  }
  if (parser.transmitting) may_be_keyed = true;
}

bool SerialSession::Impl::pass() {
  if (ended) return false;
  // Raised from here on, the signal ends this pass's wait; what raised it before
  // (a command, the client flag, the stop) is looked at by the steps below.
  (void)wake->take();
  const Instant now = clock.now();
  if (ending_since) return ending_pass(now);
  discount_own_stall(now);
  const bool gated = gate_port(now);
  if (!gated) {
    open_port(now);
    wake_radio();
  }
  if (!run_next_command(now)) return false;
  const PollOutcome polled = poll_radio(now);
  const Duration wait = wait_time(gated);
  wait_ends_by = clock.now() + wait;
  if (polled.read_port && port) {
    if (!read_port(now, polled.booting, wait)) return false;
  } else {
    // 9. No port to read: the wait is on the signal alone.
    (void)wake->wait_for(wait);
  }
  decode_frames();
  // The stop flag, after the wait.
  if (stop_requested(p.stop)) {
    end();
    return false;
  }
  return true;
}

SerialSession::SerialSession(SerialSessionParams params)
    : impl_(std::make_unique<Impl>(std::move(params))) {
  impl_->wake = impl_->p.wake ? impl_->p.wake : make_wake_signal();
}

SerialSession::~SerialSession() { impl_->end(); }

bool SerialSession::start() {
  Impl& s = *impl_;
  if (s.p.tune_thread) s.tune_thread();
  s.init_state();
  if (s.p.release_at_start) {
    s.may_be_keyed = true;
    (void)s.held.hold(cmd::SetPtt{false}, s.clock.now());
  }
  s.p.command_receiver.set_send_hook([wake = s.wake] { wake->raise(); });
  s.p.station_receiver.set_send_hook([wake = s.wake] { wake->raise(); });
  s.p.state_receiver.set_send_hook([wake = s.wake] { wake->raise(); });
  if (s.p.proxy_port_names) {
    CatProxies proxies =
        start_cat_proxies(*s.p.proxy_port_names, s.p.baud_rate, s.p.radio_address, s.p.model,
                          s.p.command_sender, s.children_stop, s.p.services);
    s.event_fanout = std::move(proxies.senders);
    for (auto& t : proxies.threads) s.children.push_back(std::move(t));
  }
  if (s.p.server_mode && s.p.start_server) {
    auto server = s.p.start_server(s.p.server_port, s.p.command_sender, s.client_connected,
                                   s.children_stop, s.p.services);
    if (server) {
      s.event_fanout.push_back(std::move(server->events));
      s.children.push_back(std::move(server->thread));
    }
  }
  if (stop_requested(s.p.stop)) {
    s.end();
    return false;
  }
  return true;
}

bool SerialSession::run_pass() { return impl_->pass(); }

bool SerialSession::ended() const { return impl_->ended; }

void serial_session_thread(SerialSessionParams params) {
  SerialSession session(std::move(params));
  if (!session.start()) return;
  while (session.run_pass()) {
  }
}

Result<WorkerThread> start_serial_session(SerialSessionParams params) {
  StopFlag stop = params.stop;
  if (!params.wake) params.wake = make_wake_signal();
  WakeSignalPtr wake = params.wake;
  // The stop ends the session's wait at once: a release or a power-off still
  // queued reaches the radio while the owner waits for the thread.
  return WorkerThread::start(
      std::move(stop),
      [params = std::move(params)]() mutable { serial_session_thread(std::move(params)); },
      [wake] { wake->raise(); });
}

}  // namespace corvane
