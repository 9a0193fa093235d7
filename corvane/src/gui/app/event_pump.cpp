// The radio event pump: sync and state push, the local-action gate, status
// handling with automatic reconnection.
#include <type_traits>
#include <variant>
#include <vector>

#include "gui/app/app.h"
#include "gui/view_layout/gui.h"

namespace corvane {

namespace {

template <class T>
bool assign(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

// The levels the gains window shows.
template <class E>
constexpr bool kIsGainLevel =
    std::is_same_v<E, ev::AfGain> || std::is_same_v<E, ev::RfGain> ||
    std::is_same_v<E, ev::Squelch> || std::is_same_v<E, ev::RfPower> ||
    std::is_same_v<E, ev::MicGain> || std::is_same_v<E, ev::CompLevel> ||
    std::is_same_v<E, ev::MonitorLevel> || std::is_same_v<E, ev::NoiseBlankerLevel> ||
    std::is_same_v<E, ev::NoiseReductionLevel> || std::is_same_v<E, ev::UsbRxLevel> ||
    std::is_same_v<E, ev::UsbTxLevel>;

// One drain of the event channel: a handler per event kind, and what the frame
// must do once every waiting event is taken.
class RadioEventPump {
 public:
  explicit RadioEventPump(App& app) : app_(app) {}

  void take(RadioEvent& event) {
    const bool is_status = std::holds_alternative<ev::Status>(event);
    if (!is_status && !app_.radio_synced) push_state();
    const bool always = is_status || std::holds_alternative<ev::Meter>(event) ||
                        std::holds_alternative<ev::ScopeWaveform>(event);
    // The radio's echo of an older state must not undo the operator's newer
    // change: reports are taken only 500 ms after the last local action.
    if (!always && !gate_open()) return;
    std::visit([this](auto& e) { on(e); }, event);
  }

  void finish();

 private:
  bool gate_open() const {
    const Instant now = app_.clock().now();
    const Duration since =
        now > app_.last_local_action ? now - app_.last_local_action : Duration::zero();
    return since >= kEventGate;
  }

  void redraw(std::string_view window) {
    app_.windows->request_redraw(window, Duration::zero());
    redraw_all_ = true;
  }

  std::uint64_t& vfo_frequency() {
    return app_.settings.active_vfo == 0 ? app_.settings.frequency_a : app_.settings.frequency_b;
  }

  void push_state();

  void on(const ev::Frequency& e) {
    vfo_frequency() = e.hz;
    // The radio already has it: never send it back (the frequency throttle
    // sends only the program's own changes).
    app_.last_freq_sent = e.hz;
    const bool changed = assign(app_.settings.frequency, e.hz);
    app_.frequency_text = frequency_mhz_text(app_.settings.frequency);
    if (changed) {
      redraw(window_key(WindowId::Vfo));
      frequency_changed_ = true;
    }
  }

  void on(const ev::Mode& e) {
    const bool a = app_.settings.active_vfo == 0;
    (a ? app_.settings.mode_a : app_.settings.mode_b) = e.mode;
    (a ? app_.settings.filter_a : app_.settings.filter_b) = e.filter;
    (a ? app_.settings.is_data_mode_a : app_.settings.is_data_mode_b) = e.data;
    bool changed = assign(app_.settings.mode, e.mode);
    changed = assign(app_.settings.filter, e.filter) || changed;
    changed = assign(app_.settings.is_data_mode, e.data) || changed;
    if (changed) redraw(window_key(WindowId::Vfo));
  }

  void on(const ev::ActiveVfo& e) {
    const bool changed = assign(app_.settings.active_vfo, e.vfo);
    const bool b = app_.settings.active_vfo != 0;
    app_.settings.frequency = b ? app_.settings.frequency_b : app_.settings.frequency_a;
    app_.settings.mode = b ? app_.settings.mode_b : app_.settings.mode_a;
    app_.settings.filter = b ? app_.settings.filter_b : app_.settings.filter_a;
    app_.settings.is_data_mode = b ? app_.settings.is_data_mode_b : app_.settings.is_data_mode_a;
    app_.frequency_text = frequency_mhz_text(app_.settings.frequency);
    // The radio switched VFOs itself and tells its frequency next; the value
    // kept here for that VFO is not sent over it.
    app_.last_freq_sent = app_.settings.frequency;
    if (changed) redraw(window_key(WindowId::Vfo));
  }

  void on(const ev::Split& e) {
    if (assign(app_.settings.split_active, e.on)) redraw(window_key(WindowId::Vfo));
  }

  void on(const ev::Meter& e) {
    std::uint8_t* meter = meter_of(e.id);
    if (meter && assign(*meter, e.value) && app_.settings.show_mid_window)
      redraw(window_key(WindowId::Reception));
  }

  void on(const ev::Transmit& e) {
    const bool changed = assign(app_.ptt_on, e.on);
    app_.send_rc28_leds();
    if (changed) redraw(window_key(WindowId::Reception));
  }

  template <class E>
  requires kIsGainLevel<E>
  void on(const E& e) {
    if (!assign(level_of(e), e.level)) return;
    redraw_all_ = true;
    if (app_.settings.show_gains_window)
      app_.windows->request_redraw(window_key(WindowId::Gains), Duration::zero());
  }

  // The VFO window's switches.
  void on(const ev::Preamp& e) { vfo_setting(app_.settings.preamp, e.value); }
  void on(const ev::Attenuator& e) { vfo_setting(app_.settings.attenuator, e.on); }
  void on(const ev::Agc& e) { vfo_setting(app_.settings.agc, e.value); }
  void on(const ev::Tuner& e) { vfo_setting(app_.settings.tuner, e.on); }
  void on(const ev::NoiseBlanker& e) { vfo_setting(app_.settings.noise_blanker, e.on); }
  void on(const ev::NoiseReduction& e) { vfo_setting(app_.settings.noise_reduction, e.on); }

  void on(const ev::ScopeWaveform& e) {
    app_.scope.push_sweep(e.points);
    if (app_.scope.show_window) redraw(window_key(WindowId::Scope));
  }

  void on(const ev::ScopeSpan& e) {
    if (assign(app_.scope.span, e.hz) && app_.scope.show_window)
      redraw(window_key(WindowId::Scope));
  }

  void on(ev::Status& e);

  template <class T>
  void vfo_setting(T& field, T value) {
    if (assign(field, value)) redraw(window_key(WindowId::Vfo));
  }

  // CI-V meters 02 (S), 11 (Po), 12 (SWR), 13 (ALC), 14 (COMP).
  std::uint8_t* meter_of(std::uint8_t id) {
    switch (id) {
      case 0x02:
        return &app_.s_meter;
      case 0x11:
        return &app_.po_meter;
      case 0x12:
        return &app_.swr_meter;
      case 0x13:
        return &app_.alc_meter;
      case 0x14:
        return &app_.comp_meter;
      default:
        return nullptr;
    }
  }

  std::uint8_t& level_of(const ev::AfGain&) { return app_.settings.af_gain; }
  std::uint8_t& level_of(const ev::RfGain&) { return app_.settings.rf_gain; }
  std::uint8_t& level_of(const ev::Squelch&) { return app_.settings.squelch; }
  std::uint8_t& level_of(const ev::RfPower&) { return app_.settings.rf_power; }
  std::uint8_t& level_of(const ev::MicGain&) { return app_.settings.mic_gain; }
  std::uint8_t& level_of(const ev::CompLevel&) { return app_.settings.comp_level; }
  std::uint8_t& level_of(const ev::MonitorLevel&) { return app_.settings.monitor_level; }
  std::uint8_t& level_of(const ev::NoiseBlankerLevel&) { return app_.settings.noise_blanker_level; }
  std::uint8_t& level_of(const ev::NoiseReductionLevel&) {
    return app_.settings.noise_reduction_level;
  }
  std::uint8_t& level_of(const ev::UsbRxLevel&) { return app_.settings.usb_rx_level; }
  std::uint8_t& level_of(const ev::UsbTxLevel&) { return app_.settings.usb_tx_level; }

  App& app_;
  bool redraw_all_ = false;
  bool frequency_changed_ = false;
  bool non_ending_status_ = false;
  std::optional<std::string> pending_link_end_;
};

// The saved state of the program is the master: on each sync the radio is set
// to what the program holds.
void RadioEventPump::push_state() {
  App& a = app_;
  a.radio_synced = true;
  a.network_active = a.settings.connection_mode == kConnectionServer ||
                     a.settings.connection_mode == kConnectionClient;
  a.reconnect_attempts = 0;
  // A transmit state taken while no radio answered (the TX button pressed
  // offline) must not key the transmitter the moment the radio appears; only
  // a running keyer transmits on purpose.
  if (a.ptt_on && !a.keyer.running) a.ptt_on = false;
  // The push is the program's own change: the radio's reports of its old state
  // (the one that caused this sync among them, and those that cross the push on
  // the line) must not overwrite what is being pushed.
  a.stamp_local_action();
  if (a.serial_loss_shown && a.status_line == *a.serial_loss_shown) {
    a.status_line = std::string(kReadyStatus);
  }
  a.serial_loss_shown.reset();
  if (a.command_sender) {
    std::vector<RadioCommand> state = {
        cmd::SelectVfo{0},
        cmd::SetFrequency{a.settings.frequency_a},
        cmd::SetMode{a.settings.mode_a, a.settings.filter_a},
        cmd::SetDataMode{a.settings.is_data_mode_a},
        cmd::SelectVfo{1},
        cmd::SetFrequency{a.settings.frequency_b},
        cmd::SetMode{a.settings.mode_b, a.settings.filter_b},
        cmd::SetDataMode{a.settings.is_data_mode_b},
        cmd::SelectVfo{a.settings.active_vfo},
        cmd::SetSplit{a.settings.split_active},
        cmd::SetAfGain{a.settings.af_gain},
        cmd::SetRfGain{a.settings.rf_gain},
        cmd::SetSquelch{a.settings.squelch},
        cmd::SetMicGain{a.settings.mic_gain},
        cmd::SetRfPower{a.settings.rf_power},
        cmd::SetCompLevel{a.settings.comp_level},
        cmd::SetMonitorLevel{a.settings.monitor_level},
        cmd::SetPreamp{a.settings.preamp},
        cmd::SetAttenuator{a.settings.attenuator},
        cmd::SetAgc{a.settings.agc},
        cmd::SetTuner{a.settings.tuner},
        cmd::SetNoiseBlanker{a.settings.noise_blanker},
        cmd::SetNoiseReduction{a.settings.noise_reduction},
        cmd::SetNoiseBlankerLevel{a.settings.noise_blanker_level},
        cmd::SetNoiseReductionLevel{a.settings.noise_reduction_level},
        cmd::SetScopeEnabled{a.scope.stream_enabled},
        cmd::SetScopeSpan{a.scope.span},
        cmd::SetUsbRxLevel{a.settings.usb_rx_level},
        cmd::SetUsbTxLevel{a.settings.usb_tx_level},
        cmd::SetPtt{a.ptt_on},
    };
    a.send_state(state);
  }
  redraw_all_ = true;
}

void RadioEventPump::on(ev::Status& e) {
  // Local mode: any status ends the link. Shared modes: only the lost server;
  // the serial link's own statuses only call for a new sync.
  if (app_.settings.connection_mode == kConnectionLocal || e.kind == ev::StatusKind::ServerLost) {
    pending_link_end_ = std::move(e.text);
    return;
  }
  non_ending_status_ = true;
  if (e.kind == ev::StatusKind::SerialLost) {
    // The station's radio is lost (its cable pulled): the link lives on and
    // reopens its port, and the operator sees why nothing answers.
    app_.status_line = e.text;
    app_.serial_loss_shown = std::move(e.text);
  } else if (e.kind == ev::StatusKind::ServerAddressUnknown &&
             app_.settings.connection_mode == kConnectionClient) {
    // The client cannot find the server's address: the link stays up and
    // retries, but the operator must see why nothing happens.
    app_.status_line = std::move(e.text);
  }
}

void RadioEventPump::finish() {
  App& a = app_;
  if (non_ending_status_) {
    a.radio_synced = false;
    redraw_all_ = true;
    // No radio on line (its port closed behind a client that left, or the radio
    // gone quiet): the screen does not go on showing a transmission, also when
    // the release's report came within the gate of an operator's action. The
    // next sync does not key it either (push_state).
    if (a.ptt_on && !a.keyer.running) {
      a.ptt_on = false;
      a.send_rc28_leds();
    }
    if (a.settings.connection_mode == kConnectionClient) a.network_active = false;
  }
  if (pending_link_end_) {
    // The link's end shows in the status line and every window's state.
    redraw_all_ = true;
    if (a.reconnect_attempts > 0) {
      --a.reconnect_attempts;
      a.disconnect();
      a.status_line = std::string(kReconnectStatus);
      a.reconnect_deadline = a.clock().now() + kReconnectDelay;
    } else {
      a.disconnect();
      a.status_line = std::move(*pending_link_end_);
    }
  }
  if (frequency_changed_) a.refresh_eibi_lists();
  if (redraw_all_) a.windows->request_redraw(kRootWindowId, Duration::zero());
}

}  // namespace

void App::tick_reconnect() {
  if (!reconnect_deadline) return;
  if (services_.clock->now() < *reconnect_deadline) {
    windows->request_redraw(kRootWindowId, std::chrono::milliseconds(100));
    return;
  }
  reconnect_deadline.reset();
  (void)connect();
}

void App::pump_radio_events() {
  if (!event_receiver) return;
  RadioEventPump pump(*this);
  while (event_receiver) {
    RecvResult<RadioEvent> r = event_receiver->try_recv();
    if (!r.has_value()) break;
    pump.take(*r.value);
  }
  pump.finish();
}

void App::take_worker_news(GuiContext& gui) {
  pump_radio_events();
  const bool knob = rc28_event_receiver && rc28_event_receiver->size() > 0;
  if (knob || eibi_status_receiver.in_progress()) gui.request_redraw();
}

}  // namespace corvane
