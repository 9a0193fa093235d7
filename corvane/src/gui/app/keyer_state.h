// The keyer record held by the application object: the 20 voice memories, the
// loop phase and its playback, the output device choice and its status.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "support/clock.h"

namespace corvane {

inline constexpr std::size_t kKeyerMemoryCount = 20;
inline constexpr const char* kKeyerAutomaticDevice = "Sélection automatique";
inline constexpr const char* kKeyerSearchingStatus = "Recherche...";

enum class KeyerPhase { Starting, Transmitting, Listening };

struct KeyerSlot {
  std::string label;
  std::string mp3path;
  float duration = 5.0f;   // seconds of transmission
  float interval = 10.0f;  // seconds of listening
  bool datamode = true;
};

// The output stream and the player on it while a transmit phase plays a file;
// defined by the audio layer. Dropping it stops the sound.
struct KeyerPlayback;

class AudioSystem;

struct KeyerState {
  KeyerPhase phase = KeyerPhase::Starting;
  Instant phase_started{};
  Duration phase_length{};
  std::shared_ptr<KeyerPlayback> playback;
  std::array<KeyerSlot, kKeyerMemoryCount> slots;
  std::size_t selected_slot = 0;
  std::string device_status = kKeyerSearchingStatus;
  std::string chosen_device = kKeyerAutomaticDevice;
  std::optional<std::string> message;
  bool running = false;

  // Works out which output device the loop would use now and sets
  // `device_status` from it. Saves nothing. No audio layer: no sound card.
  void resolve_output_device(AudioSystem* audio);

  // The record at start-up: slot n (from 1) labelled "Slot Mémoire #n", empty
  // path, 5 s transmit, 10 s listen, data mode on; loop stopped.
  static KeyerState with_default_slots() {
    KeyerState k;
    for (std::size_t i = 0; i < kKeyerMemoryCount; ++i) {
      k.slots[i].label = "Slot Mémoire #" + std::to_string(i + 1);
    }
    return k;
  }
};

}  // namespace corvane
