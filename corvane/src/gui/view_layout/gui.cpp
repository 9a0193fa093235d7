/*
 * Answers key questions by scanning one frame's input log, and builds window commands by setting a
 * kind and the one payload field that it uses.
 */
#include "gui/view_layout/gui.h"

#include <algorithm>
#include <utility>

namespace corvane {

// Looks at events, not at held keys, so a key pressed and let go within the same frame still
// counts.
bool InputLog::pressed(Key key, bool count_repeats) const {
  const auto code = static_cast<std::int32_t>(key);
  return std::any_of(key_events.begin(), key_events.end(), [&](const KeyEvent& e) {
    return e.key == code && e.pressed && (count_repeats || !e.repeat);
  });
}

bool InputLog::released(Key key) const {
  const auto code = static_cast<std::int32_t>(key);
  return std::any_of(key_events.begin(), key_events.end(),
                     [&](const KeyEvent& e) { return e.key == code && !e.pressed; });
}

// Reads the held-key list alone; presses and releases logged in key_events do not change the
// answer.
bool InputLog::is_down(Key key) const {
  return std::find(keys_down.begin(), keys_down.end(), static_cast<std::int32_t>(key)) !=
         keys_down.end();
}

// Like the other builders, leaves unused fields at their defaults, so commands of the same kind
// compare equal exactly when their payloads do.
ViewportCommand ViewportCommand::outer_position(float x, float y) {
  ViewportCommand c;
  c.kind = Kind::OuterPosition;
  c.value = {x, y};
  return c;
}

ViewportCommand ViewportCommand::inner_size(float width, float height) {
  ViewportCommand c;
  c.kind = Kind::InnerSize;
  c.value = {width, height};
  return c;
}

ViewportCommand ViewportCommand::minimised(bool minimised) {
  ViewportCommand c;
  c.kind = Kind::Minimised;
  c.flag = minimised;
  return c;
}

ViewportCommand ViewportCommand::focus() {
  ViewportCommand c;
  c.kind = Kind::Focus;
  return c;
}

// Takes the text by value and moves it, so a caller passing a temporary pays for no copy.
ViewportCommand ViewportCommand::title(std::string title) {
  ViewportCommand c;
  c.kind = Kind::Title;
  c.text = std::move(title);
  return c;
}

ViewportCommand ViewportCommand::min_inner_size(float width, float height) {
  ViewportCommand c;
  c.kind = Kind::MinInnerSize;
  c.value = {width, height};
  return c;
}

ViewportCommand ViewportCommand::always_on_top(bool on) {
  ViewportCommand c;
  c.kind = Kind::AlwaysOnTop;
  c.flag = on;
  return c;
}

ViewportCommand ViewportCommand::resizable(bool on) {
  ViewportCommand c;
  c.kind = Kind::Resizable;
  c.flag = on;
  return c;
}

}  // namespace corvane
