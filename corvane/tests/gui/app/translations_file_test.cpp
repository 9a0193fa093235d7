// The shipped languages.json against the keys the program looks up: every
// language holds exactly those keys, and every key that a tr() call of the
// sources names is one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "gui/app/translations.h"

namespace corvane {
namespace {

// The reference list for all tests below. It is built at the first call and lives until the
// program ends, so the returned reference stays valid. A new text needs its key here, a higher
// count in the size check and an entry in every language.
const std::set<std::string>& program_keys() {
  static const std::set<std::string> kKeys = {
      "btn_activate",
      "btn_add_to_database",
      "btn_att",
      "btn_calculate",
      "btn_cancel",
      "btn_capture_current_state",
      "btn_close",
      "btn_collapse_all",
      "btn_connect",
      "btn_disable_stream",
      "btn_disconnect",
      "btn_download",
      "btn_enable_stream",
      "btn_expand_all",
      "btn_export",
      "btn_import",
      "btn_nb",
      "btn_nr",
      "btn_panic",
      "btn_refresh",
      "btn_refresh_soundcards",
      "btn_reload_info",
      "btn_save_modifications",
      "btn_start_loop",
      "btn_stop_loop",
      "btn_tuner",
      "btn_tuto_com0com",
      "btn_tuto_compilation",
      "btn_tuto_general",
      "btn_upload",
      "chk_clock",
      "chk_config",
      "chk_enable_rx_monitoring",
      "chk_gains",
      "chk_import_export",
      "chk_info",
      "chk_keyer",
      "chk_mandatory_data_mode",
      "chk_memories",
      "chk_memories_list",
      "chk_mode_data",
      "chk_rx_view",
      "chk_vfo",
      "chk_waterfall",
      "hint_search",
      "lbl_active",
      "lbl_add_memory",
      "lbl_agc",
      "lbl_audio_in",
      "lbl_audio_out",
      "lbl_baud_rate",
      "lbl_category_band",
      "lbl_cibi_pirate",
      "lbl_click_to_tune",
      "lbl_com0com_example",
      "lbl_contrast",
      "lbl_csv_backups_mgmt",
      "lbl_current_memories_list",
      "lbl_cursor",
      "lbl_description_name",
      "lbl_directx_gpu",
      "lbl_disabled",
      "lbl_disconnect_to_edit",
      "lbl_double_vfo_status",
      "lbl_eibi_csv",
      "lbl_existing_dropdown",
      "lbl_file",
      "lbl_filter",
      "lbl_frequency_mhz",
      "lbl_graphics_renderer",
      "lbl_info_edit_note",
      "lbl_keyer_memories",
      "lbl_lock_off",
      "lbl_lock_on",
      "lbl_manual_port",
      "lbl_manual_virtual_port",
      "lbl_memories_csv",
      "lbl_mode",
      "lbl_mode_data",
      "lbl_modify_memory",
      "lbl_mp3_file",
      "lbl_name",
      "lbl_noise_threshold",
      "lbl_opengl_native",
      "lbl_palette",
      "lbl_pamp",
      "lbl_perf_profile",
      "lbl_power_off",
      "lbl_power_on",
      "lbl_probable_stations",
      "lbl_profile_dynamic",
      "lbl_profile_standard",
      "lbl_radio_model",
      "lbl_radioamateur_hf",
      "lbl_radioamateur_vhf_uhf",
      "lbl_realtime_fft_spectrum",
      "lbl_reception",
      "lbl_restart_required",
      "lbl_routing_status",
      "lbl_rx_audio_input",
      "lbl_rx_audio_output",
      "lbl_rx_interval",
      "lbl_seconds",
      "lbl_secs_remaining",
      "lbl_select_language",
      "lbl_serial_port",
      "lbl_settings_csv",
      "lbl_soundcards_routing_matrix",
      "lbl_span",
      "lbl_status",
      "lbl_system_default",
      "lbl_target_soundcard",
      "lbl_tuning_step",
      "lbl_tx_audio_output",
      "lbl_tx_audio_source",
      "lbl_tx_duration",
      "lbl_vfo_a",
      "lbl_vfo_b",
      "lbl_vfo_frequency",
      "lbl_virtual_cat_bridge",
      "lbl_virtual_com_port",
      "lbl_waterfall_color_settings",
      "lbl_waterfall_history",
      "menu_file",
      "menu_settings",
      "palette_grayscale",
      "palette_ice",
      "palette_inferno",
      "palette_magma",
      "palette_plasma",
      "palette_rainbow",
      "palette_viridis",
      "section_floating_desktop",
      "section_guides",
      "section_style_theme",
      "section_tools_mgmt",
      "slider_af_gain",
      "slider_compressor",
      "slider_microphone",
      "slider_monitor",
      "slider_nb",
      "slider_nr",
      "slider_rf_gain",
      "slider_rf_power",
      "slider_squelch",
      "slider_usb_rx_volume",
      "slider_usb_tx_modulation",
      "status_connected",
      "status_disconnected",
      "status_eibi_exported",
      "status_eibi_imported",
      "status_error",
      "status_error_audio_not_found",
      "status_error_file_not_found",
      "status_error_mp3_decode",
      "status_error_soundcard_init",
      "status_loop_stopped",
      "status_memories_exported",
      "status_memories_restored",
      "status_no_memories",
      "status_no_memories_saved",
      "status_no_ports",
      "status_no_stations",
      "status_rx_active",
      "status_rx_in_progress",
      "status_rx_standby",
      "status_settings_exported",
      "status_settings_imported",
      "status_starting_beacon",
      "status_tx_active",
      "status_tx_in_progress",
      "tab_bands",
      "tab_eibi",
      "tab_mem",
      "tag_aero",
      "tag_swl",
      "tag_time",
      "tag_urgency",
      "theme_colorful",
      "theme_dark",
      "theme_light",
      "theme_medium_dark",
      "title_communication_settings",
      "title_csv_importer_exporter",
      "title_gains_levels",
      "title_keyer_beacon",
      "title_keyer_config_slot",
      "title_sql_memories_manager",
      "tooltip_calculate",
      "tooltip_capture_current_state",
      "tooltip_delete",
      "tooltip_google_search",
      "tooltip_modify",
      "tooltip_mp3_path",
      "tooltip_rescan",
      "tooltip_upload",
      "window_title",
  };
  return kKeys;
}

// The codes are also the keys of config.translations. The first test compares them as a set with
// those in the file, so a language added on one side only fails.
const std::vector<std::string> kLanguages = {"fr", "en", "de", "it", "ru"};

// Gives each test its own freshly loaded copy, which it may change freely.
LanguageConfig shipped() {
  LanguageConfig config;
  Status s = load_language_config(config, CORVANE_LANGUAGES_FILE);
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
  // void. After a failed load the caller still gets config and its own checks go on.
  EXPECT_TRUE(s.ok()) << s.error();
  return config;
}

// Counts matches that may overlap, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa". For "{}" this makes no difference, as it cannot overlap itself.
std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

// Equality is checked in two directions: the first inner loop finds keys that the program does not
// know and empty texts, the second finds keys that a language lacks.
TEST(TranslationsFileTest, EveryLanguageHoldsExactlyTheProgramKeys) {
  // A set swallows duplicates, so a key typed twice in the list does not count; the fixed size
  // makes an addition or a loss deliberate.
  ASSERT_EQ(program_keys().size(), 197u);
  LanguageConfig config = shipped();
  EXPECT_EQ(config.active_language, "fr");
  std::set<std::string> languages;
  // The codes are collected before the loop below looks tables up with operator[], which on a
  // standard map would add an empty table for a missing language.
  for (const auto& [code, table] : config.translations) languages.insert(code);
  EXPECT_EQ(languages, std::set<std::string>(kLanguages.begin(), kLanguages.end()));

  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    const TextTable& table = config.translations[language];
    for (const auto& [key, text] : table) {
      EXPECT_TRUE(program_keys().contains(key)) << "not looked up by the program: " << key;
      EXPECT_FALSE(text.empty()) << key;
    }
    for (const std::string& key : program_keys()) {
      auto it = table.find(key);
      // This must be fatal, because the iterator is dereferenced a few lines further down.
      ASSERT_NE(it, table.end()) << "missing: " << key;
      // A format placeholder in the French text must be kept by every translation.
      const std::string& french = config.translations["fr"].at(key);
      // Only the number of placeholders is compared, not their place, as word order differs
      // between languages. One "{}" in French and none in German gives 1 against 0 and fails.
      EXPECT_EQ(count_of(it->second, "{}"), count_of(french, "{}")) << key;
    }
  }
}

// Keys reach tr() as literals in the call, through a conditional or through a
// small helper: the scan takes every literal inside a tr() call and every
// literal shaped like a key of a kind that nothing else in the program is named
// like (ids such as "menu_window" or "status_bar" share the other prefixes).
TEST(TranslationsFileTest, EveryKeyTheSourcesLookUpIsProvided) {
  // Matches a call whose second argument is a plain literal, captured as group 1. The word
  // boundary keeps out names that merely end in tr, and \s also spans line breaks. The first
  // argument may hold no comma or parenthesis. The "re" delimiter is needed because the pattern
  // itself contains a parenthesis followed by a quote.
  const std::regex call(R"re(\btr\(\s*[^,;()]*,\s*"([^"]*)"\s*\))re");
  // Matches a call that picks between two literals and captures both. The condition may contain no
  // parenthesis, so a call inside it is not recognised by this pattern.
  const std::regex in_call(R"re(\btr\([^,;()]*,[^;()]*\?\s*"([^"]*)"\s*:\s*"([^"]*)"\s*\))re");
  // Finds keys by their shape wherever they stand, for instance in a table read by a helper. The
  // prefixes menu_, status_, tab_ and window_ are left out, so such keys are found only through
  // the two patterns above.
  const std::regex shaped(
      R"re("((?:btn|chk|hint|lbl|palette|section|slider|tag|theme|title|tooltip)_[a-z0-9_]+)")re");
  struct Sample {
    std::string code;
    // A reference is enough, since the three patterns outlive the samples.
    const std::regex& pattern;
  };
  // The patterns are tried on known snippets first. A pattern that matched nothing would find no
  // unknown key and let the scan pass without checking anything.
  for (const Sample& sample : std::vector<Sample>{
           {"tr(app.language_config, \"btn_close\")", call},
           {"ImGui::Button(tr(lang,\"btn_close\").data())", call},
           {"tr(\n    app.language_config,\n    \"btn_close\" )", call},
           {"tr(cfg, on ? \"lbl_lock_on\" : \"btn_close\")", in_call},
           {"x = \"lbl_lock_on\";", shaped},
           {"const char* kKeys[] = {\"btn_close\"};", shaped},
       }) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sample.code, m, sample.pattern)) << sample.code;
    // Group 1 of the conditional sample is its first branch, lbl_lock_on. The expected key is
    // chosen by whether the match begins with "lbl_".
    EXPECT_EQ(m[1], m[1].str().rfind("lbl_", 0) == 0 ? "lbl_lock_on" : "btn_close");
  }

  LanguageConfig config = shipped();
  std::set<std::string> used;
  auto check = [&](const std::string& key, const std::filesystem::path& file) {
    // insert() reports false for a key seen before, so a key used in many places is checked once
    // and a failure names the first file it was met in.
    if (!used.insert(key).second) return;
    EXPECT_TRUE(program_keys().contains(key))
        << file.filename().string() << " looks up an unknown key: " << key;
    for (const std::string& language : kLanguages) {
      EXPECT_TRUE(config.translations[language].contains(key))
          << key << " has no " << language << " text (" << file.filename().string() << ")";
    }
  };
  // Without an error code argument the iterator throws when the directory cannot be opened, so a
  // wrong path does not pass as an empty scan.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(CORVANE_SOURCE_DIR)) {
    auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration. The whole file is read as plain text, so literals in comments are scanned too.
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One literal can match several patterns; the set of used keys absorbs the repeats.
    for (const std::regex* pattern : {&call, &in_call, &shaped}) {
      // The matches point into source, which therefore has to live until the loop ends.
      for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end; ++it) {
        // Group 0 is the whole match and is skipped. The conditional pattern yields groups 1 and
        // 2, the others only group 1.
        for (std::size_t group = 1; group < it->size(); ++group) check((*it)[group], entry.path());
      }
    }
  }
  // The count is recorded in the test report for information and is not checked.
  RecordProperty("keys_found_in_sources", static_cast<int>(used.size()));
}

TEST(TranslationsFileTest, KeysFollowTheirKindPrefixes) {
  const std::vector<std::string> prefixes = {
      "btn_",    "chk_", "hint_", "lbl_",   "menu_",  "palette_", "section_", "slider_",
      "status_", "tab_", "tag_",  "theme_", "title_", "tooltip_", "window_"};
  for (const std::string& key : program_keys()) {
    EXPECT_TRUE(std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
      // A search from the end limited to position 0 succeeds only if the key starts with the
      // prefix.
      return key.rfind(p, 0) == 0;
    })) << key;
    // The shape pattern of the scan accepts just these characters after the prefix, so a key with
    // a capital or a hyphen would escape it.
    EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
    })) << key;
  }
}

}  // namespace
}  // namespace corvane
