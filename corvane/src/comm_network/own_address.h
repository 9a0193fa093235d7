// The station's own IPv4 address, shown next to the server port in Server mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Learned at the first call (on the calling thread, once even when several
// threads call at the same time) and fixed for the rest of the process;
// "127.0.0.1" when the lookup failed.
const std::string& own_address();

// The address of the interface that routes to a public IPv4 address, or
// "127.0.0.1". Nothing is sent.
std::string local_ip_lookup();

// The local address the system picks to reach `target_ip` (host byte order) at
// `port`, found by connecting a UDP socket, which sends nothing. Nothing when no
// route or socket could be had.
std::optional<std::string> route_source_address(std::uint32_t target_ip, std::uint16_t port);

}  // namespace corvane
