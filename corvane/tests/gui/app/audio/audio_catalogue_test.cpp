/*
 * Checks how sound devices are named for the user and how a stored name leads back to a device.
 * The general functions build display names, number repeats and resolve a setting, with the
 * default device for an empty or marked one. The keyer functions have their own list with an
 * automatic entry and their own numbering, so a text from one list need not mean the same device
 * in the other. Device lists come from the fake sound layer or are passed in directly, and results
 * are compared by device id.
 */
#include "gui/app/audio/audio_catalogue.h"

#include <gtest/gtest.h>

#include "gui/app/audio/fake_audio_system.h"

namespace corvane::testing {
namespace {

// Gives "none" for no device, so found and not found compare as plain strings in the tables below.
std::string id_of(const std::optional<AudioDevice>& d) { return d ? d->id : "none"; }

// The first description text and the adapter text follow the name in brackets, joined by a dash.
// Missing or empty texts are left out, two equal texts appear once, and a device without a
// description shows its bare name.
TEST(DeviceNames, DisplayNameFromTheDescriptiveTexts) {
  struct Case {
    AudioDevice device;
    std::string want;
  };
  const Case cases[] = {
      {device("a", "Speakers"), "Speakers"},
      {device("a", "Speakers", std::nullopt, "USB Audio CODEC"), "Speakers (USB Audio CODEC)"},
      {device("a", "Speakers", "Front", "Realtek"), "Speakers (Front - Realtek)"},
      {device("a", "Speakers", "Same", "Same"), "Speakers (Same)"},
      {device("a", "Speakers", "", ""), "Speakers"},
      {device("a", "Speakers", "", "Realtek"), "Speakers (Realtek)"},
      {device("a", "Speakers", "Front", "Realtek", false), "Speakers"},
  };
  for (const Case& c : cases) EXPECT_EQ(device_display_name(c.device), c.want) << c.want;
}

// A name that occurs once stays bare; a repeated one is numbered from [1] at its first occurrence.
// The comparison respects case, so "x" does not count as a repeat of "X".
TEST(DeviceNames, RepeatsAreNumberedPerTextInListOrder) {
  struct Case {
    std::vector<std::string> in, want;
  };
  const Case cases[] = {
      {{"X", "X"}, {"X [1]", "X [2]"}},
      {{"X", "Y", "X", "x", "X"}, {"X [1]", "Y", "X [2]", "x", "X [3]"}},
      {{"A", "B", "B"}, {"A", "B [1]", "B [2]"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_device_names(c.in), c.want);
}

TEST(DeviceNames, ListsLeaveOutUnreadableNamesAndAreEmptyWhenEnumerationFails) {
  FakeAudioSystem audio;
  // The second device has no name and is dropped. The third is built without a description, so its
  // "x" and "y" are discarded and "Line" is listed alone.
  audio.capture = {device("1", "Mic", std::nullopt, "Webcam"), device("2", std::nullopt),
                   device("3", "Line", "x", "y", false)};
  EXPECT_EQ(device_display_names(audio, AudioDirection::Capture),
            (std::vector<std::string>{"Mic (Webcam)", "Line"}));
  EXPECT_TRUE(device_display_names(audio, AudioDirection::Playback).empty());
  audio.enumeration_fails = true;
  EXPECT_TRUE(device_display_names(audio, AudioDirection::Capture).empty());
}

// An exact name is tried first, with a trailing [n] choosing the n-th device of that name. If that
// finds nothing, bracketed parts are removed from the text and from the device names, and the
// first device that then agrees is taken.
TEST(DeviceLookup, StoredTextsResolveByExactNameOccurrenceThenByNormalisedName) {
  const std::vector<AudioDevice> twins = {device("x1", "X"), device("other", "Y"),
                                          device("x2", "X")};
  // Both devices are named "N" and differ only in the adapter. The adapter text plays no part in
  // the lookup, so "N (B)" still gives nA, while "N [2]" reaches nB.
  const std::vector<AudioDevice> adapters = {device("nA", "N", std::nullopt, "A"),
                                             device("nB", "N", std::nullopt, "B")};
  // Here the brackets belong to the device name itself. "Mic (USB) [1]" loses only its number and
  // matches exactly, whereas "Mic [2]" matches only after normalisation.
  const std::vector<AudioDevice> displayed = {device("m", "Mic (USB)"), device("n", "N")};
  struct Case {
    const std::vector<AudioDevice>* devices;
    std::string text;
    std::string want;
  };
  // Spaces and a plus sign are accepted around the number, and [0] acts like the first occurrence.
  // The default marker has no special meaning at this level; resolve_device_setting deals with it.
  const Case cases[] = {
      {&twins, "X", "x1"},
      {&twins, "X [1]", "x1"},
      {&twins, "X [2]", "x2"},
      {&twins, "  X [ +2 ]  ", "x2"},
      {&twins, "X [0]", "x1"},
      {&twins, "X [3]", "none"},  // two exact matches only, no candidates
      {&twins, "", "none"},
      {&twins, " \t ", "none"},
      {&twins, "Par défaut", "none"},
      {&twins, " Par défaut", "none"},  // an ordinary name: no such device
      {&adapters, "N (A)", "nA"},       // both are candidates: the first
      {&adapters, "N (B)", "nA"},
      {&adapters, "N (C)", "nA"},
      {&adapters, "N [2]", "nB"},  // exact matches by name
      {&adapters, "M (A)", "none"},
      {&displayed, "N [x]", "n"},  // no valid suffix: normalisation decides
      {&displayed, "N [-1]", "n"},
      {&displayed, "N []", "n"},
      {&displayed, "N ] [", "none"},  // normalises to "N ]"
      {&displayed, "N [ ]", "n"},
      {&displayed, "Mic (USB) [1]", "m"},
      {&displayed, "Mic [2]", "m"},  // one candidate: the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(id_of(find_audio_device(*c.devices, c.text)), c.want) << "'" << c.text << "'";
  }
}

// The undescribed device comes first and has the same name, so a lookup that did not skip it would
// return "hidden".
TEST(DeviceLookup, DevicesWithoutDescriptionAreSkipped) {
  const std::vector<AudioDevice> devices = {device("hidden", "X", "a", "b", false),
                                            device("shown", "X")};
  EXPECT_EQ(id_of(find_audio_device(devices, "X")), "shown");
}

TEST(DeviceLookup, SettingsUseTheDefaultDeviceWhenEmptyOrMarked) {
  FakeAudioSystem audio;
  audio.playback = {device("spk", "Speakers"), device("codec", "USB Audio CODEC")};
  audio.default_playback = device("spk", "Speakers");
  struct Case {
    std::string setting;
    std::string want;
  };
  // Only an empty, blank or marked setting leads to the default device. A name that is not found
  // gives no device and does not fall back to the default.
  for (const Case& c : {Case{"", "spk"}, Case{"  ", "spk"}, Case{"Par défaut", "spk"},
                        Case{"USB Audio CODEC", "codec"}, Case{"Absent", "none"}}) {
    EXPECT_EQ(id_of(resolve_device_setting(audio, AudioDirection::Playback, c.setting)), c.want)
        << c.setting;
  }
  audio.default_playback.reset();
  EXPECT_EQ(id_of(resolve_device_setting(audio, AudioDirection::Playback, "")), "none");
  // The codec is still in the fake's list, but a failed enumeration makes a named setting
  // unresolvable.
  audio.enumeration_fails = true;
  EXPECT_EQ(id_of(resolve_device_setting(audio, AudioDirection::Playback, "USB Audio CODEC")),
            "none");
}

// Here the first repeat stays bare and the second becomes [1], unlike unique_device_names. Equal
// description texts are not merged, and a device without a description is left out.
TEST(KeyerDevices, DisplayNamesAndListNumberFromTheSecondOccurrence) {
  FakeAudioSystem audio;
  audio.playback = {device("1", "X"),
                    device("2", "X"),
                    device("3", "Y", "Front", "Realtek"),
                    device("4", "Z", "Same", "Same"),
                    device("5", "X"),
                    device("6", "W", "", "USB"),
                    device("7", "Hidden", std::nullopt, std::nullopt, false)};
  EXPECT_EQ(keyer_device_list(audio),
            (std::vector<std::string>{"Sélection automatique", "X", "X [1]", "Y (Front - Realtek)",
                                      "Z (Same - Same)", "X [2]", "W (USB)"}));
  // The automatic entry does not depend on the enumeration, so the list is never empty.
  audio.enumeration_fails = true;
  EXPECT_EQ(keyer_device_list(audio), (std::vector<std::string>{"Sélection automatique"}));
}

TEST(KeyerDevices, ChosenTextsPickTheDeviceOfTheListEntry) {
  FakeAudioSystem audio;
  audio.playback = {device("spk", "Speakers", std::nullopt, "Realtek"), device("x1", "X"),
                    device("x2", "X"), device("codec", "Haut-parleurs", std::nullopt, "CODEC"),
                    device("n", "N", std::nullopt, "B")};
  struct Case {
    std::string chosen;
    std::string want;
  };
  // The number counts repeats after the first, as in the keyer list: "X [1]" is the second X, and
  // "X [2]" would need a third. A blank text selects nothing here, not the automatic choice.
  const Case cases[] = {
      {"X", "x1"},         {"X [1]", "x2"}, {"X [2]", "none"},  {"Speakers (Realtek)", "spk"},
      {"Speakers", "spk"},  // a candidate by normalisation
      {"N (A)", "n"},       // adapter A absent: the first N
      {"   ", "none"},     {"", "none"},    {"Absent", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(id_of(find_keyer_output_device(audio, c.chosen)), c.want) << c.chosen;
  }
}

TEST(KeyerDevices, AutomaticChoiceFindsTheRadioCodecByItsName) {
  struct Case {
    std::vector<AudioDevice> devices;
    std::string want;
  };
  // The search ignores case and takes the first match in list order, so "r" wins over the later
  // "codec". The adapter text is not searched, and an undescribed device is skipped even when its
  // name would match.
  const Case cases[] = {
      {{device("spk", "Speakers"), device("c", "USB Audio CODEC")}, "c"},
      {{device("spk", "Speakers"), device("i", "Haut-parleurs ICOM")}, "i"},
      {{device("r", "Sortie IC-7300"), device("c", "codec")}, "r"},
      {{device("spk", "Speakers", std::nullopt, "USB Audio CODEC")}, "none"},  // name only
      {{device("h", "Codec", std::nullopt, std::nullopt, false), device("s", "Speakers")}, "none"},
      {{}, "none"},
  };
  for (const Case& c : cases) {
    FakeAudioSystem audio;
    audio.playback = c.devices;
    EXPECT_EQ(id_of(find_keyer_output_device(audio, "Sélection automatique")), c.want);
  }
}

// The prefix tells which route found the device: automatic match, system default or manual choice.
// The label holds the name and the first description text without the adapter, so it can differ
// from the list entry.
TEST(KeyerDevices, StatusTellsWhichDeviceWouldPlay) {
  struct Case {
    std::vector<AudioDevice> devices;
    std::optional<AudioDevice> fallback;
    std::string chosen;
    std::string want;
  };
  const AudioDevice speakers = device("spk", "Speakers", "Front", "Realtek");
  // Automatic choice without a match and a blank choice both end at the system default. A default
  // device that has no name is reported as no sound card at all.
  const Case cases[] = {
      {{speakers, device("c", "USB Audio CODEC", std::nullopt, "IC-7300")},
       speakers,
       "Sélection automatique",
       "Auto (Icom) : USB Audio CODEC"},
      {{speakers}, speakers, "Sélection automatique", "Système (Défaut) : Speakers (Front)"},
      {{speakers}, speakers, "Speakers (Front - Realtek)", "Manuel : Speakers (Front)"},
      {{speakers}, speakers, "   ", "Système (Défaut) : Speakers (Front)"},
      {{}, std::nullopt, "Sélection automatique", "Aucune carte son détectée !"},
      {{}, device("d", std::nullopt), "X", "Aucune carte son détectée !"},
  };
  for (const Case& c : cases) {
    FakeAudioSystem audio;
    audio.playback = c.devices;
    audio.default_playback = c.fallback;
    EXPECT_EQ(keyer_device_status(audio, c.chosen), c.want);
  }
}

}  // namespace
}  // namespace corvane::testing
