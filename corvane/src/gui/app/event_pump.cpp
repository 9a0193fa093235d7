// The radio event pump: sync and state push, the local-action gate, status
// handling with automatic reconnection.
#include <type_traits>
#include <variant>

#include "comm_network/tcp_client.h"
#include "gui/app/app.h"

namespace corvane {

namespace {

constexpr std::string_view kServerLostMarker = "Liaison serveur perdue";

// What one frame of the pump has seen.
struct PumpFrame {
  bool redraw_all = false;
  bool frequency_changed = false;
  bool non_ending_status = false;
  std::optional<std::string> pending_link_end;
};

template <class T>
bool assign(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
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
  PumpFrame pf;

  auto redraw = [&](std::string_view window) {
    windows->request_redraw(window, Duration::zero());
    pf.redraw_all = true;
  };

  // The saved state of the program is the master: on each sync the radio is set
  // to what the program holds.
  auto push_state = [&] {
    radio_synced = true;
    network_active = connection_mode == kConnectionServer || connection_mode == kConnectionClient;
    reconnect_attempts = 0;
    // A transmit state taken while no radio answered (the TX button pressed
    // offline) must not key the transmitter the moment the radio appears; only
    // a running keyer transmits on purpose.
    if (ptt_on && !keyer.running) ptt_on = false;
    // The push is the program's own change: the radio's reports of its old state
    // (the one that caused this sync among them, and those that cross the push on
    // the line) must not overwrite what is being pushed.
    stamp_local_action();
    if (status_line.starts_with(kStatusSerialLostPrefix)) status_line = std::string(kReadyStatus);
    if (command_sender) {
      const RadioCommand state[] = {
          cmd::SelectVfo{0},
          cmd::SetFrequency{frequency_a},
          cmd::SetMode{mode_a, filter_a},
          cmd::SetDataMode{is_data_mode_a},
          cmd::SelectVfo{1},
          cmd::SetFrequency{frequency_b},
          cmd::SetMode{mode_b, filter_b},
          cmd::SetDataMode{is_data_mode_b},
          cmd::SelectVfo{active_vfo},
          cmd::SetSplit{split_active},
          cmd::SetAfGain{af_gain},
          cmd::SetRfGain{rf_gain},
          cmd::SetSquelch{squelch},
          cmd::SetMicGain{mic_gain},
          cmd::SetRfPower{rf_power},
          cmd::SetCompLevel{comp_level},
          cmd::SetMonitorLevel{monitor_level},
          cmd::SetPreamp{preamp},
          cmd::SetAttenuator{attenuator},
          cmd::SetAgc{agc},
          cmd::SetTuner{tuner},
          cmd::SetNoiseBlanker{noise_blanker},
          cmd::SetNoiseReduction{noise_reduction},
          cmd::SetNoiseBlankerLevel{noise_blanker_level},
          cmd::SetNoiseReductionLevel{noise_reduction_level},
          cmd::SetScopeEnabled{scope.stream_enabled},
          cmd::SetScopeSpan{scope.span},
          cmd::SetUsbRxLevel{usb_rx_level},
          cmd::SetUsbTxLevel{usb_tx_level},
          cmd::SetPtt{ptt_on},
      };
      static_assert(std::size(state) == 30);
      for (const RadioCommand& c : state) send_command(c);
    }
    pf.redraw_all = true;
  };

  auto level = [&](std::uint8_t& field, std::uint8_t value) {
    if (!assign(field, value)) return;
    pf.redraw_all = true;
    if (show_gains_window) windows->request_redraw(window_key(WindowId::Gains), Duration::zero());
  };

  auto apply = [&](RadioEvent& event) {
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          std::uint64_t& slot_frequency = active_vfo == 0 ? frequency_a : frequency_b;
          if constexpr (std::is_same_v<E, ev::Frequency>) {
            slot_frequency = e.hz;
            // The radio already has it: never send it back (the frequency
            // throttle sends only the program's own changes).
            last_freq_sent = e.hz;
            const bool changed = assign(frequency, e.hz);
            frequency_text = frequency_mhz_text(frequency);
            if (changed) {
              redraw(window_key(WindowId::Vfo));
              pf.frequency_changed = true;
            }
          } else if constexpr (std::is_same_v<E, ev::Mode>) {
            (active_vfo == 0 ? mode_a : mode_b) = e.mode;
            (active_vfo == 0 ? filter_a : filter_b) = e.filter;
            (active_vfo == 0 ? is_data_mode_a : is_data_mode_b) = e.data;
            bool changed = assign(mode, e.mode);
            changed = assign(filter, e.filter) || changed;
            changed = assign(is_data_mode, e.data) || changed;
            if (changed) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::ActiveVfo>) {
            const bool changed = assign(active_vfo, e.vfo);
            const bool b = active_vfo != 0;
            frequency = b ? frequency_b : frequency_a;
            mode = b ? mode_b : mode_a;
            filter = b ? filter_b : filter_a;
            is_data_mode = b ? is_data_mode_b : is_data_mode_a;
            frequency_text = frequency_mhz_text(frequency);
            // The radio switched VFOs itself and tells its frequency next; the
            // value kept here for that VFO is not sent over it.
            last_freq_sent = frequency;
            if (changed) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::Split>) {
            if (assign(split_active, e.on)) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::Meter>) {
            std::uint8_t* meter = nullptr;
            switch (e.id) {
              case 0x02:
                meter = &s_meter;
                break;
              case 0x11:
                meter = &po_meter;
                break;
              case 0x12:
                meter = &swr_meter;
                break;
              case 0x13:
                meter = &alc_meter;
                break;
              case 0x14:
                meter = &comp_meter;
                break;
              default:
                break;
            }
            if (meter && assign(*meter, e.value) && show_mid_window)
              redraw(window_key(WindowId::Reception));
          } else if constexpr (std::is_same_v<E, ev::Transmit>) {
            const bool changed = assign(ptt_on, e.on);
            send_rc28_leds();
            if (changed) redraw(window_key(WindowId::Reception));
          } else if constexpr (std::is_same_v<E, ev::AfGain>) {
            level(af_gain, e.level);
          } else if constexpr (std::is_same_v<E, ev::RfGain>) {
            level(rf_gain, e.level);
          } else if constexpr (std::is_same_v<E, ev::Squelch>) {
            level(squelch, e.level);
          } else if constexpr (std::is_same_v<E, ev::RfPower>) {
            level(rf_power, e.level);
          } else if constexpr (std::is_same_v<E, ev::MicGain>) {
            level(mic_gain, e.level);
          } else if constexpr (std::is_same_v<E, ev::CompLevel>) {
            level(comp_level, e.level);
          } else if constexpr (std::is_same_v<E, ev::MonitorLevel>) {
            level(monitor_level, e.level);
          } else if constexpr (std::is_same_v<E, ev::NoiseBlankerLevel>) {
            level(noise_blanker_level, e.level);
          } else if constexpr (std::is_same_v<E, ev::NoiseReductionLevel>) {
            level(noise_reduction_level, e.level);
          } else if constexpr (std::is_same_v<E, ev::UsbRxLevel>) {
            level(usb_rx_level, e.level);
          } else if constexpr (std::is_same_v<E, ev::UsbTxLevel>) {
            level(usb_tx_level, e.level);
          } else if constexpr (std::is_same_v<E, ev::Preamp>) {
            if (assign(preamp, e.value)) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::Attenuator>) {
            if (assign(attenuator, e.on)) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::Agc>) {
            if (assign(agc, e.value)) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::Tuner>) {
            if (assign(tuner, e.on)) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::NoiseBlanker>) {
            if (assign(noise_blanker, e.on)) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::NoiseReduction>) {
            if (assign(noise_reduction, e.on)) redraw(window_key(WindowId::Vfo));
          } else if constexpr (std::is_same_v<E, ev::ScopeWaveform>) {
            scope.push_sweep(e.points);
            if (scope.show_window) redraw(window_key(WindowId::Scope));
          } else if constexpr (std::is_same_v<E, ev::ScopeSpan>) {
            if (assign(scope.span, e.hz) && scope.show_window) redraw(window_key(WindowId::Scope));
          } else if constexpr (std::is_same_v<E, ev::Status>) {
            // Local mode: any status ends the link. Shared modes: only the lost
            // server; the serial link's own statuses only call for a new sync.
            if (connection_mode == kConnectionLocal ||
                e.text.find(kServerLostMarker) != std::string::npos) {
              pf.pending_link_end = std::move(e.text);
            } else {
              pf.non_ending_status = true;
              // The station's radio is lost (its cable pulled): the link lives on
              // and reopens its port, and the operator sees why nothing answers.
              if (e.text.starts_with(kStatusSerialLostPrefix)) status_line = e.text;
              // The client cannot find the server's address: the link stays up
              // and retries, but the operator must see why nothing happens.
              if (connection_mode == kConnectionClient &&
                  e.text.starts_with(kStatusServerAddressUnknownPrefix)) {
                status_line = std::move(e.text);
              }
            }
          }
        },
        event);
  };

  while (event_receiver) {
    RecvResult<RadioEvent> r = event_receiver->try_recv();
    if (!r.has_value()) break;
    RadioEvent& event = *r.value;
    const bool is_status = std::holds_alternative<ev::Status>(event);
    if (!is_status && !radio_synced) push_state();
    const bool always = is_status || std::holds_alternative<ev::Meter>(event) ||
                        std::holds_alternative<ev::ScopeWaveform>(event);
    if (!always) {
      // The radio's echo of an older state must not undo the operator's newer
      // change: reports are taken only 500 ms after the last local action.
      const Instant now = services_.clock->now();
      const Duration since = now > last_local_action ? now - last_local_action : Duration::zero();
      if (since < kEventGate) continue;
    }
    apply(event);
  }

  if (pf.non_ending_status) {
    radio_synced = false;
    pf.redraw_all = true;
    if (connection_mode == kConnectionClient) network_active = false;
  }
  if (pf.pending_link_end) {
    if (reconnect_attempts > 0) {
      --reconnect_attempts;
      disconnect();
      status_line = std::string(kReconnectStatus);
      reconnect_deadline = services_.clock->now() + kReconnectDelay;
    } else {
      disconnect();
      status_line = std::move(*pf.pending_link_end);
    }
  }
  if (pf.frequency_changed) refresh_eibi_lists();
  if (pf.redraw_all) windows->request_redraw(kRootWindowId, Duration::zero());
}

}  // namespace corvane
