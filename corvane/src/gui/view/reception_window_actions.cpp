/*
 * Carries out the reception window's clicks and decides which meters it shows. Each radio control
 * first writes the new value into App's settings and then calls radio_control, which stamps the
 * action and sends the commands if the link allows. The settings therefore hold the choice even
 * when nothing is sent.
 */
#include "gui/view/reception_window_actions.h"

#include <algorithm>

#include "gui/app/app.h"
#include "gui/view_layout/translations.h"

namespace corvane::reception {

namespace {

// Stamp first, so the radio's echo of the old value is held off by the event
// gate; send only on a synced link.
template <class... Commands>
void radio_control(App& app, const Commands&... commands) {
  // The stamp is made even without a synced link; only the sending depends on it.
  app.stamp_local_action();
  if (!app.linked_and_synced()) return;
  (app.send_command(RadioCommand{commands}), ...);
}

}  // namespace

void select_filter(App& app, std::uint8_t n) {
  app.settings.filter = n;
  // The choice is also filed under the working VFO: active_vfo 0 uses filter_a, any other value
  // filter_b.
  if (app.settings.active_vfo != 0) {
    app.settings.filter_b = n;
  } else {
    app.settings.filter_a = n;
  }
  // The commands go out in the order written here, the mode before the data flag.
  radio_control(app, cmd::SetMode{app.settings.mode, n},
                cmd::SetDataMode{app.settings.is_data_mode});
}

void select_preamp(App& app, std::uint8_t value) {
  app.settings.preamp = value;
  radio_control(app, cmd::SetPreamp{value});
}

void select_agc(App& app, std::uint8_t value) {
  app.settings.agc = value;
  radio_control(app, cmd::SetAgc{value});
}

// This toggle and the three below flip the setting first, so the command carries the new state.
void toggle_noise_blanker(App& app) {
  app.settings.noise_blanker = !app.settings.noise_blanker;
  radio_control(app, cmd::SetNoiseBlanker{app.settings.noise_blanker});
}

void toggle_noise_reduction(App& app) {
  app.settings.noise_reduction = !app.settings.noise_reduction;
  radio_control(app, cmd::SetNoiseReduction{app.settings.noise_reduction});
}

void toggle_attenuator(App& app) {
  app.settings.attenuator = !app.settings.attenuator;
  radio_control(app, cmd::SetAttenuator{app.settings.attenuator});
}

void toggle_tuner(App& app) {
  app.settings.tuner = !app.settings.tuner;
  radio_control(app, cmd::SetTuner{app.settings.tuner});
}

void toggle_gains_window(App& app) {
  app.settings.show_gains_window = !app.settings.show_gains_window;
}

RowWidths row_widths(float available) {
  RowWidths w;
  // With 276 available, each button gets 68: caption 54, three gaps of 6 and three buttons fill
  // the row exactly. The 2 points taken off each button make up the third gap.
  w.three = std::max((available - w.label - 12.0f) / 3.0f - 2.0f, 10.0f);
  w.two = std::max((available - 6.0f) * 0.5f - 2.0f, 10.0f);
  return w;
}

std::vector<MeterView> meters_shown(const App& app) {
  if (app.ptt_on) {
    return {
        {std::string(tr(app.language_config, "lbl_audio_out")), app.po_meter,
         Rgba{255, 110, 64, 255}, 213.0f, &power_text},
        {"SWR", app.swr_meter, Rgba{245, 0, 87, 255}, 120.0f, &swr_text},
        {"ALC", app.alc_meter, Rgba{41, 182, 246, 255}, 120.0f, &alc_text},
        {"Compression", app.comp_meter, Rgba{255, 235, 59, 255}, 210.0f, &comp_text},
    };
  }
  // Scale and text function travel together in each entry, so bar and text of a meter are changed
  // in one place.
  return {{std::string(tr(app.language_config, "lbl_audio_in")), app.s_meter,
           s_meter_colour(app.s_meter), 241.0f, &s_meter_text}};
}

}  // namespace corvane::reception
