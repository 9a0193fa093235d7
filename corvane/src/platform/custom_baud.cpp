// Kept apart from the termios code: the kernel's termios2 header clashes with the
// C library's <termios.h>.
#include "platform/custom_baud.h"

#include <cerrno>

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace corvane {

int set_custom_baud(int fd, std::uint32_t baud) {
#if defined(__linux__) && defined(TCGETS2) && defined(BOTHER)
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
#else
  (void)fd;
  (void)baud;
  return EINVAL;
#endif
}

}  // namespace corvane
