// Real sessions on 127.0.0.1: Opus over UDP between two nodes, the peer filter, STOP freeing
// the port, and bind failures.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "audio_packet.h"
#include "fake_audio_host.h"
#include "opus_codec.h"
#include "signal_tools.h"
#include "temp_dir.h"
#include "voip_app.h"

namespace velmora {
namespace {

using asio::ip::udp;
using testing::FakeAudioHost;
using testing::Sine;
using testing::TempDir;
using testing::wait_until;
using namespace std::chrono_literals;

// A port that was free a moment ago. The node must be told its peer's port before either
// binds, so the port cannot come from the node's own bind.
std::uint16_t free_udp_port() {
  asio::io_context io;
  udp::socket probe(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

bool port_is_free(std::uint16_t port) {
  asio::io_context io;
  udp::socket socket(io);
  std::error_code ec;
  socket.open(udp::v4(), ec);
  socket.bind(udp::endpoint(udp::v4(), port), ec);
  return !ec;
}

struct Node {
  TempDir dir;
  FakeAudioHost host;
  std::unique_ptr<VoipApp> app;

  Node(NodeRole role, std::string local_port, std::string remote_ip, std::string remote_port) {
    app = build_app(host, dir.path() / "voip_config.json");
    app->config.active_mode = role;
    active_settings(app->config) =
        RoleSettings{std::move(local_port), std::move(remote_ip), std::move(remote_port),
                     "Micro test", "Haut-parleur test"};
  }

  bool start() {
    start_session(*app);
    return app->session_running->load() &&
           wait_until([&] { return app->link->bind_state() != BindState::Pending; });
  }
  BindState bind_state() const { return app->link->bind_state(); }
  std::uint16_t port() const { return app->link->local_port(); }
  bool link_up() const { return app->link_up->load(); }
  // The output level right after the last buffer of sound played: the cell
  // holds the last buffer's peak, so a later read may find a buffer of silence.
  std::uint32_t output_level_while_heard = 0;
};

// One 20-ms frame in each direction per round, the pace of real capture, until both sides
// have heard `frames` frames of sound or the bound runs out.
void exchange(Node& a, Sine& tone_a, std::vector<float>& heard_by_a, Node& b, Sine& tone_b,
              std::vector<float>& heard_by_b, std::size_t frames) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  auto loud = [](const std::vector<float>& s) { return testing::rms(s) > 0.01; };
  std::size_t loud_a = 0;
  std::size_t loud_b = 0;
  while ((loud_a < frames || loud_b < frames) && std::chrono::steady_clock::now() < deadline) {
    a.host.feed(tone_a.next(kFrameSamples));
    b.host.feed(tone_b.next(kFrameSamples));
    std::this_thread::sleep_for(20ms);
    auto got_a = a.host.pull(kFrameSamples);
    auto got_b = b.host.pull(kFrameSamples);
    if (loud(got_a)) {
      ++loud_a;
      heard_by_a.insert(heard_by_a.end(), got_a.begin(), got_a.end());
      a.output_level_while_heard = a.app->output_level->load();
    }
    if (loud(got_b)) {
      ++loud_b;
      heard_by_b.insert(heard_by_b.end(), got_b.begin(), got_b.end());
      b.output_level_while_heard = b.app->output_level->load();
    }
  }
}

TEST(UdpLink, TwoNodesCarrySpeechBothWaysAndStopFreesThePort) {
  const std::string port_a = std::to_string(free_udp_port());
  const std::string port_b = std::to_string(free_udp_port());
  Node station(NodeRole::Server, port_a, "127.0.0.1", port_b);
  Node operator_node(NodeRole::Client, port_b, "localhost", port_a);
  ASSERT_TRUE(station.start());
  ASSERT_TRUE(operator_node.start());
  ASSERT_EQ(station.bind_state(), BindState::Bound);
  ASSERT_EQ(operator_node.bind_state(), BindState::Bound);

  Sine tone_station(440.0, 0.5);
  Sine tone_operator(1000.0, 0.5);
  std::vector<float> heard_by_station;
  std::vector<float> heard_by_operator;
  exchange(station, tone_station, heard_by_station, operator_node, tone_operator, heard_by_operator,
           25);
  ASSERT_GE(heard_by_operator.size(), 25 * kFrameSamples);
  ASSERT_GE(heard_by_station.size(), 25 * kFrameSamples);
  EXPECT_TRUE(station.link_up());
  EXPECT_TRUE(operator_node.link_up());

  // The last frames carry the other side's tone, not this side's, at a speech-like level.
  const std::vector<float> tail_op(heard_by_operator.end() - 10 * kFrameSamples,
                                   heard_by_operator.end());
  const std::vector<float> tail_st(heard_by_station.end() - 10 * kFrameSamples,
                                   heard_by_station.end());
  EXPECT_GT(testing::rms(tail_op), 0.15);
  EXPECT_GT(testing::rms(tail_st), 0.15);
  EXPECT_GT(testing::tone_power(tail_op, 440.0), 20 * testing::tone_power(tail_op, 1000.0));
  EXPECT_GT(testing::tone_power(tail_st, 1000.0), 20 * testing::tone_power(tail_st, 440.0));
  EXPECT_GT(operator_node.output_level_while_heard, 10u);
  EXPECT_GT(station.app->link->sent_count(), 20u);

  // STOP: the light is off at once and the port can be bound again straight away.
  stop_session(*station.app);
  EXPECT_FALSE(station.link_up());
  EXPECT_TRUE(port_is_free(static_cast<std::uint16_t>(std::stoi(port_a))));
  // The peer keeps sending into the closed port; the stopped node's light stays off.
  for (int i = 0; i < 5; ++i) {
    operator_node.host.feed(tone_operator.next(kFrameSamples));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(station.link_up());

  // START again on the same port: it binds and the link comes back.
  ASSERT_TRUE(station.start());
  ASSERT_EQ(station.bind_state(), BindState::Bound);
  EXPECT_TRUE(wait_until(
      [&] {
        operator_node.host.feed(tone_operator.next(kFrameSamples));
        std::this_thread::sleep_for(18ms);
        return station.link_up();
      },
      10s));

  stop_session(*station.app);
  stop_session(*operator_node.app);
  EXPECT_TRUE(port_is_free(static_cast<std::uint16_t>(std::stoi(port_a))));
  EXPECT_TRUE(port_is_free(static_cast<std::uint16_t>(std::stoi(port_b))));
}

TEST(UdpLink, BindFailuresLeaveASessionWithoutLinkThatStillStops) {
  asio::io_context io;
  udp::socket taken(io, udp::endpoint(udp::v4(), 0));
  const std::string taken_port = std::to_string(taken.local_endpoint().port());
  for (const std::string& port : std::vector<std::string>{"abc", "70000", "-1", "", taken_port}) {
    Node node(NodeRole::Client, port, "127.0.0.1", "9");
    ASSERT_TRUE(node.start()) << port;
    EXPECT_EQ(node.bind_state(), BindState::Failed) << port;
    node.host.feed(std::vector<float>(kFrameSamples, 0.25f));
    EXPECT_EQ(node.app->input_level->load(), 25u) << "capture still runs, port " << port;
    EXPECT_TRUE(node.app->session_running->load());
    stop_session(*node.app);
    EXPECT_FALSE(node.app->session_running->load());
  }
}

// Targets that cannot be reached: a service name that does not resolve (looked up in the
// local services table, no name server asked) and an IPv6 peer for the IPv4 socket. Every
// frame still counts as a send attempt.
TEST(UdpLink, UnreachableTargetsKeepCounting) {
  const struct {
    const char* remote_ip;
    const char* remote_port;
  } cases[] = {{"127.0.0.1", "no-such-service"}, {"::1", "50003"}};
  for (const auto& c : cases) {
    Node node(NodeRole::Client, "0", c.remote_ip, c.remote_port);
    ASSERT_TRUE(node.start());
    ASSERT_EQ(node.bind_state(), BindState::Bound);
    Sine tone(440.0, 0.5);
    EXPECT_TRUE(wait_until(
        [&] {
          node.host.feed(tone.next(kFrameSamples));
          std::this_thread::sleep_for(5ms);
          return node.app->link->sent_count() >= 3;
        },
        20s))
        << c.remote_ip << " " << c.remote_port;
    stop_session(*node.app);
  }
}

class PeerSocket {
 public:
  explicit PeerSocket(const char* address)
      : socket_(io_, udp::endpoint(asio::ip::make_address(address), 0)) {}
  void send(const std::vector<std::uint8_t>& datagram, std::uint16_t port) {
    socket_.send_to(asio::buffer(datagram),
                    udp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

 private:
  asio::io_context io_;
  udp::socket socket_;
};

std::vector<std::vector<std::uint8_t>> opus_datagrams(double hz, int count) {
  auto encoder = VoiceEncoder::create();
  Sine tone(hz, 0.5);
  std::vector<std::vector<std::uint8_t>> out;
  std::vector<std::uint8_t> packet(kEncodeBufferSize);
  for (int i = 0; i < count; ++i) {
    const auto frame = tone.next(kFrameSamples);
    const int size = encoder->encode(frame, packet);
    EXPECT_GT(size, 0);
    std::vector<std::uint8_t> datagram;
    encode_audio_packet(static_cast<std::uint64_t>(i),
                        std::span(packet.data(), static_cast<std::size_t>(size)), datagram);
    out.push_back(datagram);
  }
  return out;
}

// The node expects its peer at 127.0.0.2. Well-formed speech from 127.0.0.1 and malformed
// datagrams from the peer come first; only the peer's later tone may reach the speaker.
TEST(UdpLink, OnlyThePeersWellFormedDatagramsArePlayed) {
  Node node(NodeRole::Server, "0", "127.0.0.2", "9");
  ASSERT_TRUE(node.start());
  ASSERT_EQ(node.bind_state(), BindState::Bound);
  PeerSocket stranger("127.0.0.1");
  PeerSocket peer("127.0.0.2");

  for (const auto& datagram : opus_datagrams(440.0, 8)) stranger.send(datagram, node.port());
  std::vector<std::uint8_t> too_long_length(16 + 40, 0);
  too_long_length[8] = 41;
  std::vector<std::uint8_t> huge_length(16 + 40, 0xFF);
  const auto valid = opus_datagrams(1000.0, 1).front();
  std::vector<std::uint8_t> oversized = valid;
  oversized.resize(3000, 0);  // valid head, but longer than any accepted datagram
  peer.send(too_long_length, node.port());
  peer.send(huge_length, node.port());
  peer.send(std::vector<std::uint8_t>(15, 0), node.port());
  peer.send(oversized, node.port());
  EXPECT_FALSE(node.link_up());

  auto with_trailer = opus_datagrams(1000.0, 8);
  for (auto& datagram : with_trailer) {
    datagram.insert(datagram.end(), {1, 2, 3, 4});  // ignored after the Opus packet
    peer.send(datagram, node.port());
  }
  ASSERT_TRUE(wait_until([&] { return node.link_up(); }));
  std::vector<float> heard;
  ASSERT_TRUE(wait_until([&] {
    const auto got = node.host.pull(kFrameSamples);
    heard.insert(heard.end(), got.begin(), got.end());
    return heard.size() >= 8 * kFrameSamples;
  }));
  EXPECT_GT(testing::tone_power(heard, 1000.0), 50 * testing::tone_power(heard, 440.0));
  stop_session(*node.app);
}

TEST(UdpLink, HeaderOnlyDatagramConcealsOneFrameAndRaisesTheLink) {
  Node node(NodeRole::Client, "0", "127.0.0.1", "9");
  ASSERT_TRUE(node.start());
  PeerSocket peer("127.0.0.1");
  peer.send(std::vector<std::uint8_t>(16, 0), node.port());
  EXPECT_TRUE(wait_until([&] { return node.link_up(); }));
  stop_session(*node.app);
  EXPECT_FALSE(node.link_up());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The sender after a delay: a capture backlog of more than a second handed over at once, then
// the normal pace again. Every frame leaves as a datagram, numbered without a gap.
TEST(UdpLink, ABacklogOfCapturedFramesIsSentWhole) {
  asio::io_context io;
  udp::socket peer(io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  peer.non_blocking(true);
  Node node(NodeRole::Client, "0", "127.0.0.1", std::to_string(peer.local_endpoint().port()));
  ASSERT_TRUE(node.start());
  ASSERT_EQ(node.bind_state(), BindState::Bound);

  constexpr std::size_t kBacklog = 60;
  constexpr std::size_t kAfter = 10;
  Sine tone(440.0, 0.5);
  node.host.feed(tone.next(kBacklog * kFrameSamples));
  std::vector<std::uint64_t> seqs;
  std::vector<std::uint8_t> buffer(kRecvBufferSize);
  std::size_t fed_after = 0;
  wait_until(
      [&] {
        if (fed_after < kAfter) {
          node.host.feed(tone.next(kFrameSamples));
          ++fed_after;
        }
        std::error_code ec;
        udp::endpoint from;
        while (true) {
          const std::size_t n = peer.receive_from(asio::buffer(buffer), from, 0, ec);
          if (ec) break;
          if (auto packet = decode_audio_packet(std::span(buffer.data(), n))) {
            seqs.push_back(packet->seq);
          }
        }
        std::this_thread::sleep_for(20ms);
        return seqs.size() >= kBacklog + kAfter;
      },
      20s);
  stop_session(*node.app);
  ASSERT_EQ(seqs.size(), kBacklog + kAfter);
  for (std::size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], i);
}

}  // namespace
}  // namespace velmora
