// A shared station stays safe whatever its remote operator's link does: a client
// that stops reading, a burst of commands, the radio's cable pulled. Real threads,
// the fake radio on a pty and loopback sockets.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "link_chain.h"
#include "loopback.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::eventually;
using testing::FakeRadio;
using testing::is_frame;

const Bytes kPttOn = {0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x01, 0xFD};
const Bytes kPttOff = {0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x00, 0xFD};

double ms_between(std::chrono::steady_clock::time_point a,
                  std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A remote station's socket, set up as the Client-mode link sets up its own.
tcp::Socket connect_client(std::uint16_t port) {
  auto address = tcp::resolve_ipv4("127.0.0.1", port);
  if (!address) return tcp::Socket();
  auto socket = tcp::connect_with_timeout(*address, 2s, nullptr, tcp::kClientReceiveBuffer);
  return socket ? std::move(*socket) : tcp::Socket();
}

bool send_command(int fd, const RadioCommand& command) {
  return static_cast<bool>(tcp::write_message(fd, tcp::encode_command(command)));
}

// The session polls the radio once it has found it.
bool radio_found(FakeRadio& radio) {
  return radio.wait_for_frame(testing::is_command(0x15), 15s).has_value();
}

TEST(LinkSafety, AClientThatStopsReadingIsDroppedAndTheRadioUnkeyed) {
  auto chain = testing::LinkChain::start({.client_station = false, .port_name = {}});
  ASSERT_NE(chain, nullptr);
  tcp::Socket stalled = connect_client(chain->port());
  ASSERT_TRUE(stalled.is_open());
  ASSERT_TRUE(eventually([&] { return chain->client_connected && *chain->client_connected; }, 5s));
  ASSERT_TRUE(radio_found(chain->radio()));

  // A second station waits in the listening queue meanwhile.
  tcp::Socket next = connect_client(chain->port());
  ASSERT_TRUE(next.is_open());

  ASSERT_TRUE(send_command(stalled.fd(), cmd::SetPtt{true}));
  auto on = chain->radio().wait_for_frame(is_frame(kPttOn), 5s);
  ASSERT_TRUE(on.has_value());
  const std::size_t seen = chain->radio().frame_count();

  // From here on the first station reads nothing: the radio must not stay keyed.
  auto off = chain->radio().wait_for_frame_after(seen, is_frame(kPttOff), 10s);
  ASSERT_TRUE(off.has_value()) << "the radio stayed keyed";
  std::printf("[ figure ] stalled client unkeyed %.0f ms after its PTT on\n",
              ms_between(on->at, off->at));
  EXPECT_TRUE(testing::closed_by_peer(stalled.fd(), 5s));
  EXPECT_EQ(chain->server_console->count_containing("👤 Client réseau sans réponse"), 1u);
  EXPECT_TRUE(eventually([&] { return !chain->radio().transmitting(); }, 2s));

  // The waiting station is served next.
  EXPECT_TRUE(testing::read_payload(next.fd(), 15s).has_value());
  EXPECT_TRUE(*chain->client_connected);
}

TEST(LinkSafety, PttReleaseBehindAOneMegabyteBurstIsNotHeldBack) {
  auto chain = testing::LinkChain::start({.client_station = false, .port_name = {}});
  ASSERT_NE(chain, nullptr);
  tcp::Socket client = connect_client(chain->port());
  ASSERT_TRUE(client.is_open());
  // A healthy station reads its events all along.
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    std::uint8_t sink[65536];
    while (reading) {
      if (::recv(client.fd(), sink, sizeof sink, MSG_DONTWAIT) <= 0) {
        std::this_thread::sleep_for(2ms);
      }
    }
  });
  ASSERT_TRUE(eventually([&] { return chain->client_connected && *chain->client_connected; }, 5s));
  ASSERT_TRUE(radio_found(chain->radio()));
  ASSERT_TRUE(send_command(client.fd(), cmd::SetPtt{true}));
  ASSERT_TRUE(chain->radio().wait_for_frame(is_frame(kPttOn), 5s).has_value());

  // 1 MiB of mode changes, then the release, as one stream.
  Bytes stream;
  const Bytes release = testing::framed(tcp::encode_command(cmd::SetPtt{false}));
  int modes = 0;
  while (stream.size() < 1024 * 1024) {
    const auto mode = modes % 2 ? RadioMode::Usb : RadioMode::Lsb;
    const Bytes m = testing::framed(tcp::encode_command(cmd::SetMode{mode, 1}));
    stream.insert(stream.end(), m.begin(), m.end());
    ++modes;
  }
  stream.insert(stream.end(), release.begin(), release.end());
  const std::size_t seen = chain->radio().frame_count();
  std::size_t done = 0;
  while (done < stream.size()) {
    const ssize_t n = ::send(client.fd(), stream.data() + done, stream.size() - done, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
  const auto written = std::chrono::steady_clock::now();

  auto off = chain->radio().wait_for_frame_after(seen, is_frame(kPttOff), 5s);
  ASSERT_TRUE(off.has_value()) << "the release waited behind the burst";
  std::printf(
      "[ figure ] PTT off reached the radio %.1f ms after the last byte of %d mode changes\n",
      ms_between(written, off->at), modes);
  EXPECT_TRUE(eventually([&] { return !chain->radio().transmitting(); }, 2s));

  // The burst never sat in a queue: the radio got a handful of mode frames, not
  // thousands, and the last one it keeps is the last one sent.
  std::this_thread::sleep_for(300ms);
  const auto frames = chain->radio().frames();
  std::size_t mode_frames = 0;
  for (std::size_t i = seen; i < frames.size(); ++i) {
    if (frames[i].command() == 0x06) ++mode_frames;
  }
  EXPECT_LE(mode_frames, 100u);
  EXPECT_EQ(chain->radio().mode(), modes % 2 ? RadioMode::Lsb : RadioMode::Usb);
  reading = false;
  reader.join();
}

// A symbolic link standing for the radio's COM port, repointed when the radio
// comes back on another pty.
class PortLink {
 public:
  PortLink() {
    char pattern[] = "/tmp/corvane-port-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made) dir_ = made;
    path_ = dir_ + "/radio";
  }
  ~PortLink() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }
  bool point_to(const std::string& target) {
    std::error_code ec;
    const std::string fresh = path_ + ".new";
    std::filesystem::remove(fresh, ec);
    std::filesystem::create_symlink(target, fresh, ec);
    if (ec) return false;
    std::filesystem::rename(fresh, path_, ec);
    return !ec;
  }

 private:
  std::string dir_;
  std::string path_;
};

// Waits for a status starting with `prefix`, skipping other events.
bool status_arrives(Receiver<RadioEvent>& events, std::string_view prefix,
                    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto e = events.recv_timeout(50ms);
    if (!e.has_value()) continue;
    const auto* status = std::get_if<ev::Status>(&*e.value);
    if (status && status->text.starts_with(prefix)) return true;
  }
  return false;
}

TEST(LinkSafety, ServerStationWhoseCableIsPulledServesTheRadioAgainOnceBack) {
  PortLink link;
  auto chain = testing::LinkChain::start({.client_station = true, .port_name = link.path()});
  ASSERT_NE(chain, nullptr);
  // The link is made before the session first opens the port (at its start it
  // waits for a client).
  ASSERT_TRUE(link.point_to(chain->radio().port_path()));
  ASSERT_TRUE(eventually([&] { return chain->client_connected && *chain->client_connected; }, 10s));
  ASSERT_TRUE(radio_found(chain->radio()));

  chain->radio().hang_up();  // the USB cable is pulled
  // Both stations are told the radio is lost; the shared link stays up.
  EXPECT_TRUE(status_arrives(chain->client_gui, "Liaison série perdue : ", 10s));
  EXPECT_TRUE(status_arrives(chain->server_gui, "Liaison série perdue : ", 1s));
  EXPECT_TRUE(chain->session_running());

  // The radio is plugged in again (it comes back as another device).
  auto back = FakeRadio::start();
  ASSERT_TRUE(back) << back.error();
  FakeRadio& radio = **back;
  ASSERT_TRUE(link.point_to(radio.port_path()));
  const auto plugged = std::chrono::steady_clock::now();

  // The remote operator keeps working; nobody clicks anything.
  std::optional<testing::ReceivedFrame> reached;
  const auto deadline = plugged + 15s;
  std::uint8_t level = 0;
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(chain->client_commands.send(cmd::SetAfGain{++level}));
    reached = radio.wait_for_frame(testing::is_command(0x14, 0x01), 100ms);
  }
  ASSERT_TRUE(reached.has_value()) << "nothing reached the radio once back";
  std::printf("[ figure ] a command reached the radio %.0f ms after it was plugged in again\n",
              ms_between(plugged, reached->at));
  EXPECT_TRUE(chain->session_running());
  // And the radio's reports reach the remote station again.
  ASSERT_TRUE(radio.send_frequency_broadcast(7'123'000));
  const auto got_report = [&] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      auto e = chain->client_gui.recv_timeout(50ms);
      if (!e.has_value()) continue;
      const auto* f = std::get_if<ev::Frequency>(&*e.value);
      if (f && f->hz == 7'123'000) return true;
    }
    return false;
  };
  EXPECT_TRUE(got_report());
}

}  // namespace
}  // namespace corvane
