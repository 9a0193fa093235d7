/*
 * Applies the scope window's requests to app.scope and the VFO, and uploads the waterfall image.
 * Stream and span changes take effect locally at once and are sent to the radio only while the
 * link is up. Click and wheel tuning start from the current frequency and go through
 * App::set_frequency.
 */
#include "gui/scope/scope_window_actions.h"

#include <cstdint>

#include "gui/app/app.h"
#include "gui/app/scope_state.h"
#include "gui/app/vfo_actions.h"
#include "gui/scope/scope_window_math.h"

namespace corvane {

void toggle_scope_stream(App& app) {
  app.scope.stream_enabled = !app.scope.stream_enabled;
  app.stamp_local_action();
  if (app.link_up) app.send_command(cmd::SetScopeEnabled{app.scope.stream_enabled});
}

bool select_scope_span(App& app, std::uint32_t span_hz) {
  // Picking the span already in use sends no command.
  if (app.scope.span == span_hz) return false;
  app.scope.span = span_hz;
  app.stamp_local_action();
  if (app.link_up) app.send_command(cmd::SetScopeSpan{span_hz});
  return true;
}

void select_waterfall_palette(App& app, std::uint8_t palette) {
  app.scope.palette = palette;
  // The waterfall is held as coloured pixels, so a new palette shows only once they are rebuilt.
  app.scope.rebuild_waterfall_image();
}

void scope_click_tune(App& app, float fraction) {
  app.set_frequency(scope_frequency_at(app.settings.frequency, app.scope.span, fraction));
}

bool scope_wheel_tune(App& app, float wheel_y) {
  if (wheel_y == 0.0f) return false;
  // Wrapping arithmetic: a step below zero reads as a negative request, which
  // App::set_frequency lifts to the lowest frequency.
  const std::uint64_t target = wheel_y > 0.0f ? app.settings.frequency + app.settings.vfo_step
                                              : app.settings.frequency - app.settings.vfo_step;
  // From 100 with a step of 1000 the subtraction wraps, and the cast reads it as -900.
  app.set_frequency(static_cast<std::int64_t>(target));
  return true;
}

bool scope_arrow_keys(App& app, const ViewportInfo& info, bool keyboard_taken) {
  // Keys tune only once the radio is synced, in the focused window, and while no control is using
  // the keyboard.
  if (!app.radio_synced || !info.focused || keyboard_taken) return false;
  const InputLog& input = info.input;
  const ArrowKeys arrows{input.pressed(Key::Left), input.pressed(Key::Right),
                         input.pressed(Key::Up), input.pressed(Key::Down)};
  return apply_arrow_keys(app, arrows);
}

bool scope_window_unthrottled(const App& app, const ViewportInfo& info) {
  // Apart from that profile, wheel movement counts only with the pointer in this viewport, while a
  // held key counts wherever the pointer is.
  return app.settings.performance_profile == 1 ||  // Dynamic
         (info.pointer.has_value() && info.input.wheel_y != 0.0f) || info.input.any_key_down();
}

namespace {

// The texture record of the waterfall as the GUI needs it to update the
// texture in place; none yet: a fresh one.
GuiTexture texture_record(const ScopeState& scope) {
  GuiTexture record;
  if (!scope.texture) return record;
  record.id = reinterpret_cast<void*>(static_cast<std::uintptr_t>(*scope.texture));
  record.width = scope.texture_width;
  record.height = scope.texture_height;
  record.viewport = scope.texture_viewport;
  return record;
}

}  // namespace

bool upload_waterfall(GuiContext& gui, ScopeState& scope) {
  // The dirty mark is cleared only after a successful upload. An inconsistent image or a failed
  // update leaves it set, so the next frame tries again and the earlier texture stays recorded.
  if (!scope.dirty || !scope.image_consistent()) return false;
  GuiTexture texture = texture_record(scope);
  if (!gui.update_texture(texture, static_cast<int>(scope.width), static_cast<int>(scope.rows),
                          scope.pixels.data()) ||
      texture.id == nullptr) {
    return false;
  }
  scope.texture = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(texture.id));
  scope.texture_width = texture.width;
  scope.texture_height = texture.height;
  // The viewport moves into the scope's state, from where texture_record passes it on at the next
  // upload.
  scope.texture_viewport = std::move(texture.viewport);
  scope.dirty = false;
  return true;
}

}  // namespace corvane
