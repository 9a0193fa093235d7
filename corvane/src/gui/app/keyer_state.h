// The keyer record held by the application object: the 20 voice memories, the
// loop phase and its playback, the output device choice and its status.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "gui/app/settings/settings_record.h"
#include "support/clock.h"

namespace corvane {

inline constexpr std::size_t kKeyerMemoryCount = kKeyerSlotCount;
inline constexpr const char* kKeyerAutomaticDevice = "Sélection automatique";
inline constexpr const char* kKeyerSearchingStatus = "Recherche...";

enum class KeyerPhase { Starting, Transmitting, Listening };

// One voice memory: its label, its file and its two times. The settings record
// declares it, since it is stored as it is.
using KeyerSlot = KeyerSlotRecord;

// The output stream and the player on it while a transmit phase plays a file;
// defined by the audio layer. Dropping it stops the sound.
struct KeyerPlayback;

class AudioSystem;

struct KeyerState {
  KeyerPhase phase = KeyerPhase::Starting;
  Instant phase_started{};
  Duration phase_length{};
  std::shared_ptr<KeyerPlayback> playback;
  // The memories and the device choice are stored settings, held only here
  // while the program runs.
  std::array<KeyerSlot, kKeyerMemoryCount> slots = SettingsRecord::default_keyer_slots();
  std::size_t selected_slot = 0;
  std::string device_status = kKeyerSearchingStatus;
  std::string chosen_device = kKeyerAutomaticDevice;
  std::optional<std::string> message;
  bool running = false;

  // Works out which output device the loop would use now and sets
  // `device_status` from it. Saves nothing. No audio layer: no sound card.
  void resolve_output_device(AudioSystem* audio);
};

}  // namespace corvane
