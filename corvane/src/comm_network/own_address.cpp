/*
 * Finds the station's IPv4 address by asking the system which local address it would use towards a
 * public one. own_address() keeps the result of local_ip_lookup(), which calls
 * route_source_address() and falls back to loopback when that gives nothing.
 */
#include "comm_network/own_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "comm_network/net_socket.h"

namespace corvane {
namespace {

// Any routable public address serves: a UDP connect only picks the route.
constexpr std::uint32_t kPublicAddress = (1u << 24) | (1u << 16) | (1u << 8) | 1u;  // 1.1.1.1
constexpr std::uint16_t kPublicPort = 80;

}  // namespace

std::optional<std::string> route_source_address(std::uint32_t target_ip, std::uint16_t port) {
  tcp::Socket s(tcp::open_ipv4_socket(SOCK_DGRAM));
  if (!s.is_open()) return std::nullopt;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The wildcard address and port 0 leave the choice open; connect() then settles the local
  // address, which getsockname() reads back.
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return std::nullopt;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(target_ip);
  target.sin_port = htons(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    return std::nullopt;
  }
  sockaddr_in chosen{};
  socklen_t len = sizeof chosen;
  if (getsockname(s.fd(), reinterpret_cast<sockaddr*>(&chosen), &len) != 0) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &chosen.sin_addr, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::string local_ip_lookup() {
  return route_source_address(kPublicAddress, kPublicPort).value_or("127.0.0.1");
}

const std::string& own_address() {
  // The static is initialised once, so the fallback from a failed first lookup stays too, even if
  // a route appears later.
  static const std::string address = local_ip_lookup();
  return address;
}

}  // namespace corvane
