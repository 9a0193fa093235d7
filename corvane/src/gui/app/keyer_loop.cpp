// The keyer loop: transmit the selected memory's file with the radio keyed,
// listen, and again, until the operator (or anyone else keying the radio)
// stops it.
#include "gui/app/keyer_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "comm/radio_messages.h"
#include "gui/app/app.h"
#include "gui/app/audio/audio_catalogue.h"
#include "gui/app/keyer_playback.h"
#include "gui/view_layout/gui.h"
#include "gui/view_layout/translations.h"
#include "support/text.h"

namespace corvane {
namespace {

constexpr double kLongestPhase = 86'400.0;

// The keyer's commands go out only while the link is up; its flags change
// all the same.
void send_when_linked(App& app, const RadioCommand& command) {
  // Nothing is queued while the link is down; push_state in the event pump sends the mode and
  // ptt_on at the next sync.
  if (app.link_up) app.send_command(command);
}

// Worded where it is drawn, in the language of that moment.
std::string error_line(std::string_view key, const std::string& error) {
  return fmt::format("{}: {}", keyed_text(key), error);
}

// Opens the output and plays the slot's file. `report`: only the first
// transmit phase of a run leaves a message.
void play_slot(App& app, const KeyerSlot& slot, bool report) {
  // A failure at any step drops the playback and returns, but the transmit phase goes on: the
  // radio stays keyed, silent, until the slot's duration is over.
  KeyerState& k = app.keyer;
  AudioSystem* audio = app.services().audio.get();
  // Starts as an error so that a null audio layer takes the same path as an output that will not
  // open.
  Result<SoundOutputPtr> output = make_error("aucun périphérique audio");
  if (audio != nullptr) {
    std::optional<AudioDevice> device = find_keyer_output_device(*audio, k.chosen_device);
    output = audio->open_output(device ? &*device : nullptr);
  }
  if (!output.ok()) {
    if (report) k.message = error_line("status_error_soundcard_init", output.error());
    k.playback.reset();
    return;
  }
  // Cleared in later phases too, so a sound card error goes away once an output opens.
  k.message.reset();
  const std::filesystem::path path = keyer_file_path(slot.mp3path);
  if (Status readable = check_readable(path); !readable.ok()) {
    if (report) k.message = error_line("status_error_audio_not_found", readable.error());
    k.playback.reset();
    return;
  }
  if (Status played = output.value()->play_file(path); !played.ok()) {
    if (report) k.message = error_line("status_error_mp3_decode", played.error());
    k.playback.reset();
    return;
  }
  auto playback = std::make_shared<KeyerPlayback>();
  playback->output = std::move(output.value());
  k.playback = std::move(playback);
}

void begin_transmit(App& app, Instant now, bool report) {
  KeyerState& k = app.keyer;
  const KeyerSlot& slot = k.slots[std::min(k.selected_slot, kKeyerMemoryCount - 1)];
  k.phase = KeyerPhase::Transmitting;
  k.phase_started = now;
  k.phase_length = phase_length_of(slot.duration);
  // Data mode is set before the radio is keyed, and the listening phase leaves it on.
  if (slot.datamode) {
    app.settings.is_data_mode = true;
    app.last_local_action = now;
    send_when_linked(app, cmd::SetDataMode{true});
  }
  app.ptt_on = true;
  // The stamp makes the event pump ignore the radio's reports for 500 ms; a late report of the
  // unkeyed state would otherwise clear ptt_on and make keyer_step stop the loop.
  app.last_local_action = now;
  send_when_linked(app, cmd::SetPtt{true});
  // A slot without a file still keys the radio for its duration.
  if (trim(slot.mp3path).empty()) return;
  play_slot(app, slot, report);
}

bool phase_over(const KeyerState& k, Instant now) {
  const Duration elapsed = now > k.phase_started ? now - k.phase_started : Duration::zero();
  return elapsed >= k.phase_length;
}

}  // namespace

Duration phase_length_of(float seconds) {
  double s = static_cast<double>(seconds);
  // So -3 or infinity becomes 1 s, while 100000 becomes 86400 s by the cap below.
  if (!std::isfinite(s) || s < 0.0) s = 1.0;
  s = std::min(s, kLongestPhase);
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

float seconds_of(Duration d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

std::filesystem::path keyer_file_path(const std::string& stored) {
  std::filesystem::path as_is(stored);
  if (std::filesystem::path::preferred_separator == '\\') return as_is;
  if (stored.find('\\') == std::string::npos) return as_is;
  std::error_code ec;
  // A file whose name really holds a backslash wins over the converted path. The error_code
  // overload keeps a failed lookup from throwing.
  if (std::filesystem::exists(as_is, ec)) return as_is;
  std::string portable = stored;
  std::replace(portable.begin(), portable.end(), '\\', '/');
  return std::filesystem::path(portable);
}

Status check_readable(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return make_error(std::strerror(errno));
  std::fclose(f);
  return ok_status();
}

void keyer_step(App& app) {
  KeyerState& k = app.keyer;
  if (!k.running) return;
  const Instant now = app.clock().now();
  // Read afresh on each step, so a slot selected during the run gives the next interval or
  // duration.
  const KeyerSlot& slot = k.slots[std::min(k.selected_slot, kKeyerMemoryCount - 1)];
  switch (k.phase) {
    case KeyerPhase::Starting:
      begin_transmit(app, now, true);
      return;
    case KeyerPhase::Transmitting:
      // begin_transmit set ptt_on, so finding it false here means something else unkeyed the
      // radio.
      if (!app.ptt_on) {
        app.stop_keyer();
        return;
      }
      if (!phase_over(k, now)) return;
      // Cuts off a file longer than the slot's duration before the radio is unkeyed.
      k.playback.reset();
      k.phase = KeyerPhase::Listening;
      k.phase_started = now;
      k.phase_length = phase_length_of(slot.interval);
      // Must be false before the next step, which takes a set ptt_on while listening as somebody
      // else keying.
      app.ptt_on = false;
      app.last_local_action = now;
      send_when_linked(app, cmd::SetPtt{false});
      return;
    case KeyerPhase::Listening:
      if (app.ptt_on) {
        app.stop_keyer();
        return;
      }
      if (!phase_over(k, now)) return;
      begin_transmit(app, now, false);
      return;
  }
}

void App::tick_keyer(GuiContext& gui) {
  if (!keyer.running) return;
  // Asked for on each frame of the run, since the phases advance only when a frame calls
  // keyer_step.
  gui.request_redraw_after(kKeyerRedraw);
  keyer_step(*this);
}

void KeyerState::resolve_output_device(AudioSystem* audio) {
  device_status = audio != nullptr ? keyer_device_status(*audio, chosen_device)
                                   : std::string(kNoSoundCardStatus);
}

}  // namespace corvane
