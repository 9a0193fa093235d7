// The stored keys and their text forms. Two pinned files, generated once from
// the settings as first stored, hold every existing key in its stored order
// with its default text and with a text other than its default: a renamed or
// moved key, a changed default or a changed text form fails here. Keys declared
// later are checked against the declaration itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "gui/app/settings/settings_record.h"

namespace corvane {
namespace {

std::vector<SettingPair> pinned(std::string_view name) {
  std::ifstream in(std::string(CORVANE_SETTINGS_PINNED_DIR) + "/" + std::string(name));
  EXPECT_TRUE(in) << name;
  std::vector<SettingPair> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const std::size_t cut = line.find(';');
    EXPECT_NE(cut, std::string::npos) << line;
    out.emplace_back(line.substr(0, cut), line.substr(cut + 1));
  }
  return out;
}

// A key read alone, with what its rule joins it to: the stream flag is only
// kept on while the spectrum window is shown.
SettingsMap alone(const std::string& key, const std::string& text) {
  SettingsMap map = {{key, text}};
  if (key == "scope_enabled") map["scope_show_window"] = "1";
  return map;
}

std::string written(const std::vector<SettingPair>& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs) {
    if (k == key) return v;
  }
  ADD_FAILURE() << key << " not written";
  return {};
}

TEST(SettingsKeysTest, PinnedKeysKeepTheirOrderAndDefaultTexts) {
  const auto pins = pinned("pinned_defaults.txt");
  ASSERT_EQ(pins.size(), 212u);
  for (const auto& pairs :
       {settings_record_pairs(read_settings_record({})), settings_record_pairs(SettingsRecord{})}) {
    // Every pinned key, in the same order (later keys may sit between them).
    std::size_t at = 0;
    for (const auto& [key, text] : pins) {
      while (at < pairs.size() && pairs[at].first != key) ++at;
      ASSERT_LT(at, pairs.size()) << key << " missing or out of order";
      EXPECT_EQ(pairs[at].second, text) << key;
    }
  }
}

TEST(SettingsKeysTest, PinnedSamplesAreReadAloneAndWrittenBackUnchanged) {
  const auto defaults = settings_record_pairs(SettingsRecord{});
  const auto samples = pinned("pinned_samples.txt");
  ASSERT_EQ(samples.size(), 212u);
  for (const auto& [key, text] : samples) {
    ASSERT_NE(written(defaults, key), text) << key << ": the sample is its default";
    EXPECT_EQ(written(settings_record_pairs(read_settings_record(alone(key, text))), key), text)
        << key;
  }
}

TEST(SettingsKeysTest, WholeRecordRoundTripsThroughItsPairs) {
  SettingsMap map;
  for (const auto& [key, text] : pinned("pinned_samples.txt")) map[key] = text;
  SettingsRecord first = read_settings_record(map);
  auto pairs = settings_record_pairs(first);
  SettingsMap stored(pairs.begin(), pairs.end());
  SettingsRecord second = read_settings_record(stored);
  EXPECT_EQ(first, second);
  EXPECT_EQ(settings_record_pairs(second), pairs) << "two saves write the same texts";
  // With active_vfo 1 the current VFO is B.
  EXPECT_EQ(first.frequency, 145500000u);
  EXPECT_EQ(first.mode, RadioMode::Fm);
  EXPECT_EQ(first.filter, 3);
  EXPECT_EQ(first.keyer_slots[7].label, "Appel 📻 7");
  EXPECT_EQ(first.keyer_slots[7].duration, 8.5f);
  EXPECT_FALSE(first.keyer_slots[7].datamode);
}

// Moves one field away from its default, whatever its kind and rule.
struct Nudge {
  template <class U>
  requires std::is_unsigned_v<U>
  void operator()(U& field, PlainRule) { field = static_cast<U>(field + 1); }
  void operator()(bool& field, PlainRule) { field = !field; }
  void operator()(float& field, PlainRule) { field += 1.5f; }
  void operator()(std::string& field, PlainRule) { field += " é;\"x\""; }
  void operator()(RadioMode& field, PlainRule) {
    field = field == RadioMode::Usb ? RadioMode::Lsb : RadioMode::Usb;
  }
  void operator()(std::uint8_t& field, NamesRule rule) {
    field = static_cast<std::uint8_t>((field + 1) % rule.names.size());
  }
  void operator()(std::uint64_t& field, ClampRule rule) {
    field = field < rule.max ? field + 1 : rule.min;
  }
  void operator()(float& field, SizeRule rule) { field = rule.minimum + 10.25f; }
  void operator()(float& field, PositionRule) { field += 1.5f; }
};

TEST(SettingsKeysTest, EveryDeclaredKeyIsWrittenOnceAndReadBackAlone) {
  std::vector<std::string> keys;
  const SettingsRecord fresh;
  visit_settings(fresh, [&](std::string_view key, const auto&, auto) { keys.emplace_back(key); });
  ASSERT_EQ(keys.size(), kSettingsPairCount);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "unique";
  const auto defaults = settings_record_pairs(SettingsRecord{});
  ASSERT_EQ(defaults.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(defaults[i].first, keys[i]) << "position " << i;
  }

  for (const std::string& key : keys) {
    SettingsRecord changed;
    visit_settings(changed, [&](std::string_view k, auto& field, auto rule) {
      if (k == key) Nudge{}(field, rule);
    });
    const std::string text = written(settings_record_pairs(changed), key);
    ASSERT_NE(text, written(defaults, key)) << key;
    EXPECT_EQ(written(settings_record_pairs(read_settings_record(alone(key, text))), key), text)
        << key;
  }
}

}  // namespace
}  // namespace corvane
