/*
 * Runs tables of literal inputs through the peer address filter and the host and port splitter; a
 * failed check prints the input that caused it.
 */
#include "peer_filter.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using asio::ip::make_address;

TEST(PeerFilter, AcceptsOnlyThePeersAddresses) {
  const PeerFilter filter({make_address("127.0.0.1"), make_address("::1")});
  const struct {
    const char* source;
    bool accepted;
  } cases[] = {
      {"127.0.0.1", true},  {"::1", true},       {"::ffff:127.0.0.1", true},
      {"127.0.0.2", false}, {"10.0.0.1", false}, {"::ffff:127.0.0.2", false},
      {"0.0.0.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filter.accepts(make_address(c.source)), c.accepted) << c.source;
  }
  // An empty peer list refuses even loopback; it does not mean "accept anyone".
  EXPECT_FALSE(PeerFilter().accepts(make_address("127.0.0.1")));
  // Mapping also holds the other way round: a mapped entry matches a plain source.
  EXPECT_TRUE(PeerFilter({make_address("::ffff:192.0.2.7")}).accepts(make_address("192.0.2.7")));
}

// Unbracketed ::1:5000 yields ::1 and 5000; port text comes back unchecked, so "abc" passes
// through.
TEST(SplitHostPort, LastColonSeparates) {
  const struct {
    const char* text;
    const char* host;
    const char* port;
  } cases[] = {
      {"127.0.0.1:50003", "127.0.0.1", "50003"},
      {"0.0.0.0:", "0.0.0.0", ""},
      {"[::1]:5000", "::1", "5000"},
      {"::1:5000", "::1", "5000"},
      {"station.example:abc", "station.example", "abc"},
      {"nocolon", "nocolon", ""},
  };
  for (const auto& c : cases) {
    const HostPort parts = split_host_port(c.text);
    EXPECT_EQ(parts.host, c.host) << c.text;
    EXPECT_EQ(parts.port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace velmora
