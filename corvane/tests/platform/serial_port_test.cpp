#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// A pseudo-terminal pair: `master` plays the radio, the slave side is the port.
class PtyPair {
 public:
  PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
      slave_name_ = name;
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
      // The master must be raw too, or the line discipline echoes and edits bytes.
      termios tio{};
      tcgetattr(master_, &tio);
      cfmakeraw(&tio);
      tcsetattr(master_, TCSANOW, &tio);
    }
  }
  ~PtyPair() {
    close_master();
    if (slave_ >= 0) close(slave_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  // Hands the slave descriptor over (to serial_port_from_fd).
  int take_slave() { return std::exchange(slave_, -1); }
  int slave() const { return slave_; }
  const std::string& slave_name() const { return slave_name_; }
  void close_master() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // Reads from the master until `n` bytes came or 5 s passed.
  std::vector<std::uint8_t> master_read(std::size_t n) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      std::uint8_t buf[256];
      const ssize_t got = ::read(master_, buf, sizeof buf);
      if (got > 0) out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

// Reads from the port until `n` bytes came or 50 reads of 100 ms passed.
std::vector<std::uint8_t> port_read(SerialPort& port, std::size_t n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 50 && out.size() < n; ++i) {
    std::uint8_t buf[64];
    auto got = port.read(buf, 100);
    if (!got) break;
    out.insert(out.end(), buf, buf + *got);
  }
  return out;
}

TEST(SerialPortTest, CarriesBytesBothWays) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto port = serial_port_from_fd(pty.take_slave(), "pty", 19200);
  ASSERT_TRUE(port.ok()) << port.error();
  EXPECT_EQ((*port)->name(), "pty");

  // Every byte value, the CI-V markers and bytes a cooked tty would eat included.
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<std::uint8_t>(i));
  ASSERT_TRUE((*port)->write_all(out).ok());
  ASSERT_TRUE((*port)->drain().ok());
  EXPECT_EQ(pty.master_read(out.size()), out);

  const std::vector<std::uint8_t> in = {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x0D,
                                        0x0A, 0x11, 0x13, 0x03, 0x7F, 0xFD};
  ASSERT_EQ(::write(pty.master(), in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(port_read(**port, in.size()), in);
}

TEST(SerialPortTest, QuietLineTimesOutWithZeroBytes) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto port = serial_port_from_fd(pty.take_slave(), "pty", 9600);
  ASSERT_TRUE(port.ok()) << port.error();
  std::uint8_t buf[16];
  for (int timeout_ms : {0, 1, 20}) {
    auto got = (*port)->read(buf, timeout_ms);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, 0u) << "timeout " << timeout_ms;
  }
}

TEST(SerialPortTest, VanishedPeerIsAnErrorNotSilence) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto port = serial_port_from_fd(pty.take_slave(), "pty", 115200);
  ASSERT_TRUE(port.ok()) << port.error();

  // Bytes already sent are still delivered; the hang-up shows after them.
  const std::uint8_t last[] = {0x01, 0x02};
  ASSERT_EQ(::write(pty.master(), last, 2), 2);
  EXPECT_EQ(port_read(**port, 2), std::vector<std::uint8_t>({0x01, 0x02}));
  pty.close_master();

  std::uint8_t buf[16];
  auto got = (*port)->read(buf, 1000);
  ASSERT_FALSE(got.ok()) << "read " << *got << " bytes after the peer closed";
  EXPECT_FALSE(got.error().empty());
  // And it stays an error.
  EXPECT_FALSE((*port)->read(buf, 10).ok());
}

// The wait on the port and a wake signal together: bytes come first, a raised
// signal ends the wait with nothing read and stays raised for its owner, and a
// vanished peer is still an error. With a signal that has no handle the port
// waits in short slices and looks at the signal between them. A wait that
// ends on an event ends on it, well before its own time-out: one that merely
// ran out would read the same nothing.
TEST(SerialPortTest, ReadOrWakeEndsOnBytesOnTheSignalOrOnAHangUp) {
  enum class Then {
    Nothing,
    RaisedBefore,
    BytesAndRaised,
    RaisedMeanwhile,
    BytesMeanwhile,
    HangUp
  };
  struct Case {
    const char* name;
    Then then;
    int timeout_ms;
    bool ok;
    std::size_t got;
    bool raised_after;
  };
  // Events come within 30 ms of the wait's start.
  constexpr int kLong = 3'000;
  const Case cases[] = {
      {"time-out", Then::Nothing, 20, true, 0, false},
      {"raised before", Then::RaisedBefore, kLong, true, 0, true},
      {"bytes waiting and raised", Then::BytesAndRaised, kLong, true, 3, true},
      {"raised during the wait", Then::RaisedMeanwhile, kLong, true, 0, true},
      {"bytes during the wait", Then::BytesMeanwhile, kLong, true, 3, false},
      {"peer gone during the wait", Then::HangUp, kLong, false, 0, false},
  };
  const std::uint8_t bytes[] = {0xFE, 0xFE, 0xFD};
  for (WakeSignalPtr (*make)() : {make_wake_signal, make_local_wake_signal}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(make == make_wake_signal ? "system signal" : "signal without a handle");
      PtyPair pty;
      ASSERT_TRUE(pty.ok());
      auto port = serial_port_from_fd(pty.take_slave(), "pty", 115200);
      ASSERT_TRUE(port.ok()) << port.error();
      WakeSignalPtr wake = make();
      if (c.then == Then::RaisedBefore || c.then == Then::BytesAndRaised) wake->raise();
      if (c.then == Then::BytesAndRaised) {
        ASSERT_EQ(::write(pty.master(), bytes, sizeof bytes), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // through the line
      }
      std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (c.then == Then::RaisedMeanwhile) wake->raise();
        if (c.then == Then::BytesMeanwhile) (void)::write(pty.master(), bytes, sizeof bytes);
        if (c.then == Then::HangUp) pty.close_master();
      });
      std::uint8_t buf[16];
      const auto began = std::chrono::steady_clock::now();
      auto got = (*port)->read_or_wake(buf, c.timeout_ms, *wake);
      const auto took = std::chrono::steady_clock::now() - began;
      peer.join();
      if (c.then == Then::Nothing) {
        EXPECT_GE(took, std::chrono::milliseconds(c.timeout_ms - 1));
      } else {
        EXPECT_LT(took, std::chrono::milliseconds(c.timeout_ms / 2)) << "ended by its time-out";
      }
      ASSERT_EQ(got.ok(), c.ok) << (got.ok() ? "read" : got.error());
      if (c.ok) {
        EXPECT_EQ(*got, c.got);
      }
      EXPECT_EQ(wake->raised(), c.raised_after);
    }
  }
}

TEST(SerialPortTest, OpenByPathSetsRawLineAndIsExclusive) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  struct Case {
    std::uint32_t baud;
    speed_t speed;  // B0: a rate without a termios constant
  };
  const Case cases[] = {{9600, B9600}, {19200, B19200}, {115200, B115200}, {250000, B0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    auto port = open_serial_port(pty.slave_name(), c.baud);
    ASSERT_TRUE(port.ok()) << port.error();

    termios tio{};
    ASSERT_EQ(tcgetattr(pty.slave(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_NE(tio.c_cflag & CREAD, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    if (c.speed != B0) {
      EXPECT_EQ(cfgetospeed(&tio), c.speed);
    }

    // A second program (or a second session) must not get the same port.
    auto second = open_serial_port(pty.slave_name(), c.baud);
    EXPECT_FALSE(second.ok());
  }
  // Each port above was closed at the end of its turn, so the port is free again.
  auto again = open_serial_port(pty.slave_name(), 9600);
  EXPECT_TRUE(again.ok()) << again.error();
}

TEST(SerialPortTest, OpenFailuresCarryTheSystemText) {
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"/dev/corvane-no-such-port", "No such file or directory"},
      {"corvane-no-such-port", "No such file or directory"},
      {"", "No such file or directory"},
      // A bare name is looked for under /dev: "null" exists there but is no tty.
      {"null", "Inappropriate ioctl for device"},
  };
  for (const auto& c : cases) {
    auto port = open_serial_port(c.name, 9600);
    ASSERT_FALSE(port.ok()) << c.name;
    EXPECT_EQ(port.error(), c.error) << c.name;
  }
}

TEST(SerialPortTest, SystemOpenerOpensRealPorts) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto opener = system_serial_opener();
  ASSERT_NE(opener, nullptr);
  auto port = opener->open(pty.slave_name(), 9600);
  ASSERT_TRUE(port.ok()) << port.error();
  EXPECT_EQ((*port)->name(), pty.slave_name());
  EXPECT_FALSE(opener->open("/dev/corvane-no-such-port", 9600).ok());
}

// What the settings window offers must be names the opener takes: device paths, each once.
// (With no serial hardware the list is empty and only the call's success is checked.)
TEST(SerialPortTest, ListingGivesOpenableDevicePathsOnce) {
  auto ports = list_serial_ports();
  ASSERT_TRUE(ports.ok()) << ports.error();
  std::set<std::string> seen;
  for (const std::string& name : *ports) {
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
    EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
  }
}

}  // namespace
}  // namespace corvane
