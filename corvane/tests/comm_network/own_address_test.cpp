#include "comm_network/own_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/route.h>

#include <fstream>
#include <set>
#include <sstream>

namespace corvane {
namespace {

// The interface the kernel's main routing table sends 1.1.1.1 through (longest matching
// prefix, then lowest metric), read from /proc/net/route; empty when there is no such route.
std::string interface_towards_public_address() {
  const std::uint32_t target = htonl(0x01010101u);
  std::ifstream in("/proc/net/route");
  std::string line, best;
  std::getline(in, line);  // header
  int best_bits = -1;
  unsigned long best_metric = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string iface;
    unsigned long destination = 0, gateway = 0, flags = 0, refcnt = 0, use = 0, metric = 0,
                  mask = 0;
    row >> iface >> std::hex >> destination >> gateway >> flags >> std::dec >> refcnt >> use >>
        metric >> std::hex >> mask;
    if (!row || (flags & RTF_UP) == 0) continue;
    // The file holds addresses in network byte order, as the kernel keeps them.
    if ((target & mask) != destination) continue;
    const int bits = __builtin_popcountl(mask);
    if (bits > best_bits || (bits == best_bits && metric < best_metric)) {
      best = iface, best_bits = bits, best_metric = metric;
    }
  }
  return best;
}

std::set<std::string> ipv4_addresses_of(const std::string& iface) {
  std::set<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || iface != a->ifa_name) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    out.insert(text);
  }
  freeifaddrs(list);
  return out;
}

TEST(OwnAddress, TheRouteToALoopbackTargetStartsAtTheLoopbackAddress) {
  auto source = route_source_address(INADDR_LOOPBACK, 80);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(*source, "127.0.0.1");
}

TEST(OwnAddress, ATargetThatCannotBeConnectedGivesNothing) {
  // A UDP connect to the broadcast address is refused without SO_BROADCAST.
  EXPECT_FALSE(route_source_address(INADDR_BROADCAST, 80).has_value());
}

// Checked against the machine's own tables: with a route to the outside, the address is
// one of the routing interface's; without one, the loopback fallback.
TEST(OwnAddress, IsTheAddressOfTheInterfaceThatRoutesOutside) {
  const std::string iface = interface_towards_public_address();
  const std::string looked_up = local_ip_lookup();
  if (iface.empty()) {
    EXPECT_EQ(looked_up, "127.0.0.1");
  } else {
    const std::set<std::string> candidates = ipv4_addresses_of(iface);
    ASSERT_FALSE(candidates.empty()) << iface;
    EXPECT_TRUE(candidates.contains(looked_up)) << looked_up << " is not an address of " << iface;
  }
  const std::string& first = own_address();
  EXPECT_EQ(first, looked_up);
  EXPECT_EQ(&own_address(), &first);
}

}  // namespace
}  // namespace corvane
