// What the keyer holds while a transmit phase plays a file: the output and the
// player on it. Releasing it stops the sound at once.
#pragma once

#include "gui/app/audio/audio_system.h"

namespace corvane {

struct KeyerPlayback {
  SoundOutputPtr output;
};

}  // namespace corvane
