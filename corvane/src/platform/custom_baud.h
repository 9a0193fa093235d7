// Baud rates outside the termios constants (for example 250 000).
#pragma once

#include <cstdint>

namespace corvane {

// Sets input and output speed of an open tty to `baud` Hz. Returns 0 or an errno
// value (EINVAL where the system has no way to set an arbitrary speed).
int set_custom_baud(int fd, std::uint32_t baud);

}  // namespace corvane
