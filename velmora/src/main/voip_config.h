// The node's configuration record and its file voip_config.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class NodeRole : std::uint8_t {
  Server = 0,  // the node at the radio station
  Client = 1,  // the node at the remote operator
};

// Texts as typed by the operator; nothing is trimmed or checked until a session starts.
struct RoleSettings {
  std::string local_port;
  std::string remote_ip;
  std::string remote_port;
  std::string selected_input;
  std::string selected_output;

  bool operator==(const RoleSettings&) const = default;
};

struct VoipConfig {
  NodeRole active_mode = NodeRole::Client;
  RoleSettings server;
  RoleSettings client;

  bool operator==(const VoipConfig&) const = default;
};

inline constexpr std::string_view kConfigFileName = "voip_config.json";

RoleSettings default_role_settings(std::string_view local_port, std::string_view remote_port);
VoipConfig default_config();

RoleSettings& active_settings(VoipConfig& config);
const RoleSettings& active_settings(const VoipConfig& config);

// Parses the file's text. Empty when the text is not a complete, valid configuration:
// the caller then uses the defaults as a whole.
std::optional<VoipConfig> parse_config(std::string_view text);

// The pretty form written to disk (two-space indent, UTF-8 unescaped, no final newline).
// Empty when a text is not valid UTF-8 and so cannot be written as JSON.
std::optional<std::string> serialize_config(const VoipConfig& config);

// Reads the file; defaults when it is missing, unreadable or invalid.
VoipConfig load_config(const std::filesystem::path& path);

// Writes the file in place (create or truncate). Returns false on any failure; callers of
// the window ignore it.
bool write_config(const std::filesystem::path& path, const VoipConfig& config);

}  // namespace velmora
