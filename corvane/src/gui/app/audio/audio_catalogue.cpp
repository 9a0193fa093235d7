/*
 * Turns sound devices into the names shown to the operator, and stored names back into devices.
 * There are two families with different numbering: bridge settings count repeated names from 1 on
 * the first device, while the keyer list leaves the first one bare and puts [1] on the second.
 * Both lookups try the exact name first, then a looser comparison without the bracketed parts.
 * Devices are listed afresh on each lookup, so a number refers to the current enumeration order.
 * The keyer can also pick its device by words in the name, and its status text falls back to the
 * default output.
 */
#include "gui/app/audio/audio_catalogue.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "support/text.h"

namespace corvane {
namespace {

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes of accented letters can be where char is signed.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The wanted occurrence of a stored name and its base.
struct Wanted {
  std::string base;
  std::uint64_t number = 0;
  bool has_suffix = false;
};

// "Line [2]" gives base "Line" and number 2. Without a suffix the whole text is the base and the
// number is 0, which each lookup reads in its own numbering.
Wanted wanted_of(std::string_view trimmed) {
  if (std::optional<OccurrenceSuffix> s = occurrence_suffix(trimmed)) {
    return {s->base, s->number, true};
  }
  return {std::string(trimmed), 0, false};
}

}  // namespace

// Builds "name (first - adapter)". An adapter text equal to the first text is shown once, and
// empty texts are left out, so the brackets appear only when they have content.
std::string device_display_name(const AudioDevice& device) {
  std::string name = device.name.value_or("");
  if (!device.description) return name;
  std::vector<std::string> parts;
  const DeviceDescription& d = *device.description;
  if (present(d.first_text)) parts.push_back(*d.first_text);
  if (present(d.adapter_text) && !(d.first_text && *d.first_text == *d.adapter_text)) {
    parts.push_back(*d.adapter_text);
  }
  if (parts.empty()) return name;
  return fmt::format("{} ({})", name, fmt::join(parts, " - "));
}

// A failed device query gives an empty list, the same result as having no devices.
std::vector<std::string> device_display_names(AudioSystem& audio, AudioDirection direction) {
  std::vector<std::string> out;
  Result<std::vector<AudioDevice>> devices = audio.devices(direction);
  if (!devices.ok()) return out;
  for (const AudioDevice& d : devices.value()) {
    if (!d.name) continue;
    out.push_back(device_display_name(d));
  }
  return out;
}

// Names are counted in a first pass so that even the first of a repeated name gets a number: A, B,
// A becomes "A [1]", "B", "A [2]".
std::vector<std::string> unique_device_names(const std::vector<std::string>& names) {
  std::map<std::string, std::size_t> total;
  for (const std::string& n : names) ++total[n];
  std::map<std::string, std::size_t> seen;
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& n : names) {
    if (total[n] == 1) {
      out.push_back(n);
    } else {
      out.push_back(fmt::format("{} [{}]", n, ++seen[n]));
    }
  }
  return out;
}

// Cuts at the first " (" and then at the first " [", so "Speakers (USB) [2]" becomes "Speakers".
// This lets a stored display name match a bare device name.
std::string normalize_device_name(std::string_view text) {
  if (std::size_t p = text.find(" ("); p != std::string_view::npos) text = text.substr(0, p);
  if (std::size_t p = text.find(" ["); p != std::string_view::npos) text = text.substr(0, p);
  return std::string(trim(text));
}

// Reads the last bracket pair, allowing spaces and one plus sign: "Line [ +3 ]" gives "Line" and
// 3. Brackets holding anything but digits are treated as part of the name. Text after the closing
// bracket is ignored.
std::optional<OccurrenceSuffix> occurrence_suffix(std::string_view t) {
  const std::size_t open = t.rfind('[');
  const std::size_t close = t.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open >= close) {
    return std::nullopt;
  }
  std::string_view digits = trim(t.substr(open + 1, close - open - 1));
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(),
                   [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> n = parse_u64(digits);
  if (!n) return std::nullopt;
  return OccurrenceSuffix{std::string(trim(t.substr(0, open))), *n};
}

std::optional<AudioDevice> find_audio_device(const std::vector<AudioDevice>& devices,
                                             std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty() || text == kDefaultDeviceMarker) return std::nullopt;
  const Wanted w = wanted_of(t);
  // Occurrences count from 1 here, so a missing suffix and [0] both mean the first device.
  const std::uint64_t k = w.number >= 1 ? w.number : 1;
  const std::string target = normalize_device_name(w.base);
  std::uint64_t exact = 0;
  std::vector<const AudioDevice*> candidates;
  for (const AudioDevice& d : devices) {
    if (!d.description) continue;
    const std::string_view name = d.name ? trim(*d.name) : std::string_view();
    if (d.name && name == w.base) {
      if (++exact == k) return d;
      // An exact match with another number is passed over and does not join the looser candidates.
      continue;
    }
    if (d.name && normalize_device_name(*d.name) == target) candidates.push_back(&d);
  }
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() >= k) return *candidates[k - 1];
  // With fewer candidates than the wanted number, the first one is taken: number 3 among two
  // candidates gives the first.
  return *candidates.front();
}

// Empty and marker settings must be caught here, because find_audio_device returns nothing for
// them. A failed query and an unknown name both return nothing.
std::optional<AudioDevice> resolve_device_setting(AudioSystem& audio, AudioDirection direction,
                                                  const std::string& setting) {
  if (trim(setting).empty() || setting == kDefaultDeviceMarker) {
    return audio.default_device(direction);
  }
  Result<std::vector<AudioDevice>> devices = audio.devices(direction);
  if (!devices.ok()) return std::nullopt;
  return find_audio_device(devices.value(), setting);
}

// Unlike device_display_name, equal first and adapter texts are both shown.
// find_keyer_output_device compares against this exact form, so a change here affects stored
// choices.
std::string keyer_display_name(const AudioDevice& device) {
  std::string name = device.name.value_or("");
  if (!device.description) return name;
  const DeviceDescription& d = *device.description;
  const bool first = present(d.first_text);
  const bool adapter = present(d.adapter_text);
  if (first && adapter) return fmt::format("{} ({} - {})", name, *d.first_text, *d.adapter_text);
  if (first) return fmt::format("{} ({})", name, *d.first_text);
  if (adapter) return fmt::format("{} ({})", name, *d.adapter_text);
  return name;
}

// The automatic choice stays available even when the query fails. Three devices shown as "A"
// become "A", "A [1]" and "A [2]".
std::vector<std::string> keyer_device_list(AudioSystem& audio) {
  std::vector<std::string> out{std::string(kKeyerAutomaticChoice)};
  Result<std::vector<AudioDevice>> devices = audio.devices(AudioDirection::Playback);
  if (!devices.ok()) return out;
  std::map<std::string, std::size_t> seen;
  for (const AudioDevice& d : devices.value()) {
    if (!d.description) continue;
    const std::string name = keyer_display_name(d);
    const std::size_t n = seen[name]++;
    out.push_back(n == 0 ? name : fmt::format("{} [{}]", name, n));
  }
  return out;
}

// Enumeration order decides: the first described device whose lowercased name contains any of the
// words wins, whichever word it is.
std::optional<AudioDevice> detect_radio_codec(AudioSystem& audio) {
  Result<std::vector<AudioDevice>> devices = audio.devices(AudioDirection::Playback);
  if (!devices.ok()) return std::nullopt;
  for (const AudioDevice& d : devices.value()) {
    if (!d.description || !d.name) continue;
    const std::string lower = lower_ascii(*d.name);
    for (std::string_view word : {"codec", "icom", "7300"}) {
      if (lower.find(word) != std::string::npos) return d;
    }
  }
  return std::nullopt;
}

std::optional<AudioDevice> find_keyer_output_device(AudioSystem& audio, std::string_view chosen) {
  if (chosen == kKeyerAutomaticChoice) return detect_radio_codec(audio);
  Result<std::vector<AudioDevice>> devices = audio.devices(AudioDirection::Playback);
  if (!devices.ok()) return std::nullopt;
  const std::string_view t = trim(chosen);
  if (t.empty()) return std::nullopt;
  const Wanted w = wanted_of(t);
  const std::string target = normalize_device_name(w.base);
  std::uint64_t exact = 0;
  std::vector<const AudioDevice*> candidates;
  for (const AudioDevice& d : devices.value()) {
    if (!d.description) continue;
    const std::string display = keyer_display_name(d);
    const std::string_view shown = trim(display);
    if (shown == w.base) {
      // Numbers count from 0 here to match keyer_device_list: for "A [1]" the first "A" compares 0
      // with 1 and is passed over, and the second is returned.
      if (exact++ == w.number) return d;
      continue;
    }
    if (normalize_device_name(shown) == target) candidates.push_back(&d);
  }
  if (candidates.size() > w.number) return *candidates[w.number];
  if (!candidates.empty()) return *candidates.front();
  return std::nullopt;
}

namespace {

// The name is dereferenced without a test, so callers must check that the device has one.
std::string status_name(const AudioDevice& d) {
  if (d.description && present(d.description->first_text)) {
    return fmt::format("{} ({})", *d.name, *d.description->first_text);
  }
  return *d.name;
}

}  // namespace

// A choice that finds no named device falls through to the default output, and the fixed no-card
// text is used only when that has no name either.
std::string keyer_device_status(AudioSystem& audio, std::string_view chosen) {
  if (chosen == kKeyerAutomaticChoice) {
    std::optional<AudioDevice> d = detect_radio_codec(audio);
    if (d && d->name) return "Auto (Icom) : " + status_name(*d);
  } else {
    std::optional<AudioDevice> d = find_keyer_output_device(audio, chosen);
    if (d && d->name) return "Manuel : " + status_name(*d);
  }
  std::optional<AudioDevice> d = audio.default_device(AudioDirection::Playback);
  if (d && d->name) return "Système (Défaut) : " + status_name(*d);
  return std::string(kNoSoundCardStatus);
}

}  // namespace corvane
