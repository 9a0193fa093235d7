/*
 * Matches a datagram's source address against a list of peer addresses, both reduced to one form
 * first, and splits "host:port" text.
 */
#include "peer_filter.h"

#include <algorithm>

namespace velmora {
namespace {

asio::ip::address normalised(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace

PeerFilter::PeerFilter(std::vector<asio::ip::address> peers) {
  for (const auto& peer : peers) peers_.push_back(normalised(peer));
}

bool PeerFilter::accepts(const asio::ip::address& source) const {
  const auto wanted = normalised(source);
  // An empty list matches nothing: a peer whose lookup failed gets no datagram through.
  return std::find(peers_.begin(), peers_.end(), wanted) != peers_.end();
}

HostPort split_host_port(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return {std::string(text), ""};
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return {std::string(host), std::string(text.substr(colon + 1))};
}

}  // namespace velmora
