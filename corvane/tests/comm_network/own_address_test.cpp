#include "comm_network/own_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

bool is_dotted_ipv4(const std::string& text) {
  in_addr addr{};
  return inet_pton(AF_INET, text.c_str(), &addr) == 1;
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

TEST(OwnAddress, IsADottedAddressWithoutPortAndNeverChanges) {
  const std::string& first = own_address();
  EXPECT_TRUE(is_dotted_ipv4(first)) << first;
  EXPECT_EQ(first.find(':'), std::string::npos);
  EXPECT_EQ(&own_address(), &first);
  EXPECT_TRUE(is_dotted_ipv4(local_ip_lookup()));
}

}  // namespace
}  // namespace corvane
