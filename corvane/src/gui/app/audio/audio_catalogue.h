// The host's sound devices as texts the operator picks from and the settings
// store, and those texts turned back into devices: the display names of the
// communication settings and the bridges, the keyer's own display names, and
// the keyer's output choice with its status text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app/audio/audio_system.h"

namespace corvane {

// Settings value that stands for the host's default device.
inline constexpr std::string_view kDefaultDeviceMarker = "Par défaut";
// The keyer's choice that looks for the radio's sound device.
inline constexpr std::string_view kKeyerAutomaticChoice = "Sélection automatique";
inline constexpr std::string_view kNoSoundCardStatus = "Aucune carte son détectée !";

// "name (first - adapter)", without the parentheses when there are no texts.
std::string device_display_name(const AudioDevice& device);
// Display names of the devices of `direction`, in the layer's order; devices
// whose name cannot be read are left out; empty when enumeration fails.
std::vector<std::string> device_display_names(AudioSystem& audio, AudioDirection direction);
// "X" repeated becomes "X [1]", "X [2]"...; texts that occur once stay.
std::vector<std::string> unique_device_names(const std::vector<std::string>& names);
// Cut at the first " (", then at the first " [", trimmed.
std::string normalize_device_name(std::string_view text);

// A trailing "[n]" of a stored name: the base before it and n. None when the
// text carries no valid suffix.
struct OccurrenceSuffix {
  std::string base;
  std::uint64_t number = 0;
};
std::optional<OccurrenceSuffix> occurrence_suffix(std::string_view trimmed);

// The device a stored setting names among `devices` (one direction, layer
// order); none for an empty text or the default marker.
std::optional<AudioDevice> find_audio_device(const std::vector<AudioDevice>& devices,
                                             std::string_view text);
// A device setting resolved against the host: the default device for an empty
// setting or the default marker, otherwise a lookup.
std::optional<AudioDevice> resolve_device_setting(AudioSystem& audio, AudioDirection direction,
                                                  const std::string& setting);

// --- keyer ---
// "name (first - adapter)", "name (one)" or "name".
std::string keyer_display_name(const AudioDevice& device);
// The keyer's device list: the automatic choice first, then every playback
// device's keyer display name, repeats numbered "X [1]", "X [2]" from the
// second occurrence on.
std::vector<std::string> keyer_device_list(AudioSystem& audio);
// The first playback device whose name, in lower case, contains "codec",
// "icom" or "7300".
std::optional<AudioDevice> detect_radio_codec(AudioSystem& audio);
// The keyer's output device for its chosen text; none means the default output.
std::optional<AudioDevice> find_keyer_output_device(AudioSystem& audio, std::string_view chosen);
// The routing status shown by the keyer window for a chosen text.
std::string keyer_device_status(AudioSystem& audio, std::string_view chosen);

}  // namespace corvane
