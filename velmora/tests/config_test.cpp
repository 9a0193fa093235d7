/*
 * Pins down the configuration file: its exact text, the variants the parser takes, the ones it
 * refuses, and how loading and saving behave on disk. One reference text serves both as the
 * expected output and as the template from which most variants are made by a single replacement.
 * Parsing and serialising report failure by an empty result, whereas load_config turns failure
 * into the defaults and write_config returns false. The disk tests work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"
#include "voip_config.h"

namespace velmora {
namespace {

// Compared byte for byte with the serialised defaults, so indentation, key order and the lack of a
// final newline all count. The replacements below also search for pieces of this exact layout.
constexpr const char* kDefaultsText = R"({
  "active_mode": "Client",
  "server": {
    "local_port": "50003",
    "remote_ip": "127.0.0.1",
    "remote_port": "50004",
    "selected_input": "Default",
    "selected_output": "Default"
  },
  "client": {
    "local_port": "50004",
    "remote_ip": "127.0.0.1",
    "remote_port": "50003",
    "selected_input": "Default",
    "selected_output": "Default"
  }
})";

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps line ends untranslated, so comparisons see the real bytes.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Changes the first match only: "50003" with its quotes hits the server's local port, not the
// client's remote port. A pattern that is not found fails the test, since the case would otherwise
// run on unchanged text.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(VoipConfig, DefaultsAreWrittenInTheDocumentedPrettyForm) {
  const VoipConfig defaults = default_config();
  EXPECT_EQ(defaults.active_mode, NodeRole::Client);
  // The ports mirror each other, 50003 to 50004 and back, so the two default roles on one machine
  // address each other.
  EXPECT_EQ(defaults.server, default_role_settings("50003", "50004"));
  EXPECT_EQ(defaults.client.local_port, "50004");
  EXPECT_EQ(defaults.client.remote_port, "50003");
  EXPECT_EQ(defaults.client.remote_ip, "127.0.0.1");
  EXPECT_EQ(defaults.client.selected_output, "Default");
  EXPECT_EQ(serialize_config(defaults).value(), kDefaultsText);
  EXPECT_EQ(parse_config(kDefaultsText).value(), defaults);
}

TEST(VoipConfig, AcceptedVariants) {
  VoipConfig server_mode = default_config();
  server_mode.active_mode = NodeRole::Server;
  // A role given as an array lists its values in the order local port, remote address, remote
  // port, input, output. The record as a whole can be an array too: active role, server, client.
  const std::string array_roles =
      R"({"client": ["1", "h", "2", "in", "out"], "active_mode": "Client",)"
      R"( "server": ["50003", "127.0.0.1", "50004", "Default", "Default"]})";
  VoipConfig from_arrays = default_config();
  from_arrays.client = RoleSettings{"1", "h", "2", "in", "out"};

  struct Case {
    const char* name;
    std::string text;
    VoipConfig expected;
  };
  // Replacing "Client" touches only the active role, because the section key is lower-case.
  const Case cases[] = {
      {"extra key of any type is skipped",
       replace_once(kDefaultsText, "{\n  \"active_mode\"",
                    "{\"comment\": {\"a\": [1, null]},\n  \"active_mode\""),
       default_config()},
      {"keys in another order, white space around", std::string(" \t\r\n") + array_roles + "\n ",
       from_arrays},
      {"tagged role object", replace_once(kDefaultsText, "\"Client\"", "{\"Server\": null}"),
       server_mode},
      {"whole record as an array",
       R"(["Server", ["50003", "127.0.0.1", "50004", "Default", "Default"],)"
       R"( ["50004", "127.0.0.1", "50003", "Default", "Default"]])",
       server_mode},
  };
  for (const auto& c : cases) {
    auto parsed = parse_config(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(*parsed, c.expected) << c.name;
  }
}

TEST(VoipConfig, RejectedFilesFallBackAsAWhole) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Each text has one defect, and one is enough to refuse the whole file rather than default a
  // single field. The missing-field pattern includes both closing braces, so it matches the client
  // section at the end and not the server's, which is followed by a comma.
  const Case cases[] = {
      {"lower-case role", replace_once(kDefaultsText, "\"Client\"", "\"client\"")},
      {"unknown role", replace_once(kDefaultsText, "\"Client\"", "\"Both\"")},
      {"missing field",
       replace_once(kDefaultsText, ",\n    \"selected_output\": \"Default\"\n  }\n}", "\n  }\n}")},
      {"port as a number", replace_once(kDefaultsText, "\"50003\"", "50003")},
      {"field given twice", replace_once(kDefaultsText, "\"local_port\": \"50004\"",
                                         "\"local_port\": \"50004\", \"local_port\": \"1\"")},
      {"top-level field twice",
       replace_once(kDefaultsText, "\"active_mode\": \"Client\"",
                    "\"active_mode\": \"Client\", \"active_mode\": \"Server\"")},
      {"text after the value", std::string(kDefaultsText) + " x"},
      {"second value after the first", std::string(kDefaultsText) + "{}"},
      {"malformed", "{\"active_mode\": \"Client\","},
      {"invalid UTF-8 in a name", replace_once(kDefaultsText, "Default", "Def\xff")},
      {"byte-order mark", "\xEF\xBB\xBF" + std::string(kDefaultsText)},
      {"comment", std::string("// note\n") + kDefaultsText},
      {"array too short", R"(["Client", ["1","2","3","4","5"]])"},
      {"tagged role with a value", replace_once(kDefaultsText, "\"Client\"", "{\"Server\": 1}")},
      {"empty file", ""},
      {"top-level string", "\"Client\""},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_config(c.text).has_value()) << c.name;
}

TEST(VoipConfig, FileRoundTripKeepsAccentsAsUtf8AndSameBytes) {
  testing::TempDir dir;
  const auto path = dir.path() / "voip_config.json";
  VoipConfig config = default_config();
  config.active_mode = NodeRole::Server;
  config.server.selected_input = "Micro « Intégré » \"USB\"\\";
  config.client.remote_ip = "station.example";

  ASSERT_TRUE(write_config(path, config));
  const std::string first = read_file(path);
  EXPECT_NE(first.find("Micro « Intégré » \\\"USB\\\"\\\\"), std::string::npos) << first;
  EXPECT_NE(first.back(), '\n');
  EXPECT_EQ(load_config(path), config);

  // Loading and saving again without a change must give the same bytes.
  ASSERT_TRUE(write_config(path, load_config(path)));
  EXPECT_EQ(read_file(path), first);

  // A shorter configuration truncates the longer file it replaces.
  ASSERT_TRUE(write_config(path, default_config()));
  EXPECT_EQ(read_file(path), kDefaultsText);
}

TEST(VoipConfig, LoadFallsBackToDefaultsAndLeavesTheFileAlone) {
  testing::TempDir dir;
  const auto path = dir.path() / "voip_config.json";
  // A file that does not exist gives the defaults, and loading does not create it.
  EXPECT_EQ(load_config(path), default_config());
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string bad = replace_once(kDefaultsText, "\"50003\"", "50003");
  write_file(path, bad);
  EXPECT_EQ(load_config(path), default_config());
  // The refused file keeps its content, so a hand-made mistake can still be corrected in place.
  EXPECT_EQ(read_file(path), bad);

  // A folder in the file's place can be neither read nor written.
  std::filesystem::remove(path);
  // Loading hides the failure behind the defaults; only saving reports it.
  std::filesystem::create_directory(path);
  EXPECT_EQ(load_config(path), default_config());
  EXPECT_FALSE(write_config(path, default_config()));
}

TEST(VoipConfig, InvalidUtf8TextCannotBeSaved) {
  testing::TempDir dir;
  VoipConfig config = default_config();
  // A lone lead byte. Built from one char: assigning the one-byte literal trips a false
  // -Wrestrict of g++ 12 at -O3.
  config.client.remote_ip = std::string(1, '\xc3');
  // 0xC3 announces a two-byte character whose second byte never comes, so there is no valid JSON
  // text to produce, and the save fails as well.
  EXPECT_FALSE(serialize_config(config).has_value());
  EXPECT_FALSE(write_config(dir.path() / "voip_config.json", config));
}

}  // namespace
}  // namespace velmora
