// The sound-device layer over SDL audio (devices, formats, streams) and
// SDL_mixer (the keyer's player and MP3 lengths). SDL reports a device by one
// name and no descriptive texts, and opens devices by that name.
#pragma once

#include "gui/app/audio/audio_system.h"

namespace corvane {

// A new layer. SDL's audio subsystem is up only while a stream or an output is open, and from
// a device query until queries_done, or the next release_unused that finds no query since the
// one before.
AudioSystemPtr make_sdl_audio_system();

}  // namespace corvane
