/*
 * Converts the node's configuration record to JSON text and back, and moves that text to and from
 * disk. Loading reads the whole file and passes it to a strict parser that yields either a
 * complete record or nothing, so one bad field gives the defaults as a whole, not a mix of both.
 * Saving first builds the full text in memory, then overwrites the file in place. Nothing is kept
 * between calls.
 */
#include "voip_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

namespace velmora {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The order matters: it is the order of the members of RoleSettings, and parse_role_settings fills
// them by position. In the array form it is also what gives each value its meaning.
constexpr const char* kRoleFields[] = {"local_port", "remote_ip", "remote_port", "selected_input",
                                       "selected_output"};

std::optional<NodeRole> role_from_name(const std::string& name) {
  if (name == "Server") return NodeRole::Server;
  if (name == "Client") return NodeRole::Client;
  return std::nullopt;
}

const char* role_name(NodeRole role) { return role == NodeRole::Server ? "Server" : "Client"; }

// "Server" / "Client", or the tagged form {"Server": null}.
std::optional<NodeRole> parse_role(const Json& value) {
  if (value.is_string()) return role_from_name(value.get<std::string>());
  // The size is tested before begin() is dereferenced, so an empty object is refused and not read.
  // {"Server": 1} fails on its value, {"Server": null, "Client": null} on its size.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return role_from_name(value.begin().key());
  }
  return std::nullopt;
}

std::optional<std::string> parse_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// An object with exactly the named fields (others skipped) or an array of exactly their values.
std::optional<std::vector<const Json*>> take_fields(const Json& value,
                                                    const std::vector<std::string>& names) {
  // Pointers into `value`, in the order of `names`: the parsed tree must outlive them.
  std::vector<const Json*> fields;
  if (value.is_array()) {
    if (value.size() != names.size()) return std::nullopt;
    for (const auto& element : value) fields.push_back(&element);
    return fields;
  }
  if (!value.is_object()) return std::nullopt;
  for (const auto& name : names) {
    auto found = value.find(name);
    if (found == value.end()) return std::nullopt;
    fields.push_back(&*found);
  }
  return fields;
}

std::optional<RoleSettings> parse_role_settings(const Json& value) {
  auto fields =
      take_fields(value, std::vector<std::string>(std::begin(kRoleFields), std::end(kRoleFields)));
  if (!fields) return std::nullopt;
  std::optional<std::string> texts[5];
  for (int i = 0; i < 5; ++i) {
    texts[i] = parse_text(*(*fields)[i]);
    // A port written as the number 50003 instead of the text "50003" ends here and rejects the
    // whole configuration.
    if (!texts[i]) return std::nullopt;
  }
  return RoleSettings{*texts[0], *texts[1], *texts[2], *texts[3], *texts[4]};
}

OrderedJson role_json(const RoleSettings& settings) {
  OrderedJson out = OrderedJson::object();
  out["local_port"] = settings.local_port;
  out["remote_ip"] = settings.remote_ip;
  out["remote_port"] = settings.remote_port;
  out["selected_input"] = settings.selected_input;
  out["selected_output"] = settings.selected_output;
  return out;
}

}  // namespace

RoleSettings default_role_settings(std::string_view local_port, std::string_view remote_port) {
  return RoleSettings{std::string(local_port), "127.0.0.1", std::string(remote_port), "Default",
                      "Default"};
}

VoipConfig default_config() {
  // The ports are crossed: the server listens on 50003 and sends to 50004, the client the reverse,
  // so two nodes on one machine reach each other with the defaults.
  return VoipConfig{NodeRole::Client, default_role_settings("50003", "50004"),
                    default_role_settings("50004", "50003")};
}

RoleSettings& active_settings(VoipConfig& config) {
  return config.active_mode == NodeRole::Server ? config.server : config.client;
}

const RoleSettings& active_settings(const VoipConfig& config) {
  return config.active_mode == NodeRole::Server ? config.server : config.client;
}

std::optional<VoipConfig> parse_config(std::string_view text) {
  // The JSON reader keeps the last of two equal keys; a field given twice must reject the
  // file, so each object's keys are collected while parsing.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  Json::parser_callback_t watch_keys = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // One set per open object, innermost last. "local_port" may thus stand in both "server"
        // and "client": the first set is popped before the second is pushed.
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          // A flag, because returning false from the callback would just drop the value and let
          // the parse go on.
          duplicate = true;
        }
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  // With exceptions off, a syntax error or an empty text comes back as a discarded value, tested
  // next.
  Json root = Json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/false,
                          /*ignore_comments=*/false);
  if (root.is_discarded() || duplicate) return std::nullopt;
  // A leading byte-order mark is not white space.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF) return std::nullopt;

  auto fields = take_fields(root, {"active_mode", "server", "client"});
  if (!fields) return std::nullopt;
  auto mode = parse_role(*(*fields)[0]);
  auto server = parse_role_settings(*(*fields)[1]);
  auto client = parse_role_settings(*(*fields)[2]);
  if (!mode || !server || !client) return std::nullopt;
  return VoipConfig{*mode, *server, *client};
}

std::optional<std::string> serialize_config(const VoipConfig& config) {
  // The ordered type keeps the keys as inserted; the plain one would sort "client" before
  // "server".
  OrderedJson out = OrderedJson::object();
  out["active_mode"] = role_name(config.active_mode);
  out["server"] = role_json(config.server);
  out["client"] = role_json(config.client);
  try {
    // The strict handler throws on a string that is not valid UTF-8; the catch turns that into an
    // empty result.
    return out.dump(2, ' ', /*ensure_ascii=*/false, OrderedJson::error_handler_t::strict);
  } catch (const OrderedJson::exception&) {
    return std::nullopt;
  }
}

VoipConfig load_config(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return default_config();
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return default_config();
  // An empty file gives an empty text, which the parser refuses, so it too ends in the defaults.
  return parse_config(text.str()).value_or(default_config());
}

bool write_config(const std::filesystem::path& path, const VoipConfig& config) {
  // Before the open, since O_TRUNC empties the file: a configuration that cannot be serialized
  // leaves the old contents untouched.
  auto text = serialize_config(config);
  if (!text) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char* data = text->data();
  std::size_t left = text->size();
  bool ok = true;
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      // Interrupted by a signal before anything was written: the same bytes are tried again.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take fewer bytes than asked; the loop goes on from the first one left.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // Some write errors are reported as late as the close, so its result counts too.
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace velmora
