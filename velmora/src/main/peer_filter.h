// The receive side accepts datagrams only from the peer's IP address (any source port).
#pragma once

#include <asio/ip/address.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class PeerFilter {
 public:
  PeerFilter() = default;
  explicit PeerFilter(std::vector<asio::ip::address> peers);

  // IPv4 sources also match the peer's IPv4-mapped IPv6 form and the other way round.
  bool accepts(const asio::ip::address& source) const;
  bool empty() const { return peers_.empty(); }

 private:
  std::vector<asio::ip::address> peers_;
};

// "host:port" split at the last colon; the host loses its brackets ("[::1]:5000").
struct HostPort {
  std::string host;
  std::string port;
};
HostPort split_host_port(std::string_view text);

}  // namespace velmora
