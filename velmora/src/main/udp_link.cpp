#include "udp_link.h"

#include <opus/opus.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <charconv>
#include <future>
#include <vector>

#include "audio_packet.h"
#include "opus_codec.h"
#include "packet_queue.h"
#include "peer_filter.h"

namespace velmora {
namespace {

using asio::ip::udp;
using namespace std::chrono_literals;

// After a frame, the next one is not looked for before this (frames come every 20 ms) ...
constexpr auto kFrameQuietPeriod = 15ms;
// ... and then this often until it is there.
constexpr auto kFramePollPeriod = 1ms;

// What the decoder would accept: an empty packet (one concealed frame) or one whose frame
// count it can read, of at most one 20-ms frame.
bool decodable(std::span<const std::uint8_t> opus) {
  if (opus.empty()) return true;
  const int samples = opus_packet_get_nb_samples(opus.data(), static_cast<opus_int32>(opus.size()),
                                                 kOpusSampleRate);
  return samples > 0 && static_cast<std::size_t>(samples) <= kFrameSamples;
}

std::optional<std::uint16_t> parse_port(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

struct LinkTasks {
  // An address with a numeric port is used as it stands; anything else goes to the system
  // resolver (on the I/O library's lookup thread, never on a worker).
  static asio::awaitable<std::vector<udp::endpoint>> resolve(LinkControl& link,
                                                             const std::string& text,
                                                             std::optional<udp> family) {
    std::vector<udp::endpoint> out;
    const HostPort parts = split_host_port(text);
    // An empty service would quietly mean "any port".
    if (parts.port.empty()) co_return out;
    std::error_code ec;
    const auto address = asio::ip::make_address(parts.host, ec);
    if (!ec) {
      if (auto port = parse_port(parts.port)) {
        out.emplace_back(address, *port);
        co_return out;
      }
      // A number that is no port is not a service name either.
      if (all_digits(parts.port)) co_return out;
    }
    udp::resolver::results_type results;
    if (family) {
      results = co_await link.resolver_.async_resolve(
          *family, parts.host, parts.port, udp::resolver::flags(),
          asio::redirect_error(asio::use_awaitable, ec));
    } else {
      results =
          co_await link.resolver_.async_resolve(parts.host, parts.port, udp::resolver::flags(),
                                                asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec) co_return out;
    for (const auto& entry : results) out.push_back(entry.endpoint());
    co_return out;
  }

  static asio::awaitable<PeerFilter> resolve_peer(LinkControl& link, const std::string& host) {
    std::vector<asio::ip::address> peers;
    std::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
      peers.push_back(literal);
      co_return PeerFilter(std::move(peers));
    }
    auto results = co_await link.resolver_.async_resolve(
        host, "", udp::resolver::flags(), asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      for (const auto& entry : results) peers.push_back(entry.endpoint().address());
    }
    co_return PeerFilter(std::move(peers));
  }

  static asio::awaitable<void> receive_task(std::shared_ptr<LinkControl> link,
                                            PacketProducer packets, std::string peer_host) {
    const PeerFilter peer = co_await resolve_peer(*link, peer_host);
    // One byte more than the largest datagram accepted, so that a longer one shows as too long
    // instead of arriving cut to size.
    std::vector<std::uint8_t> buffer(kRecvBufferSize + 1, 0);
    udp::endpoint source;
    while (link->active() && link->socket_ && link->socket_->is_open()) {
      std::error_code ec;
      const std::size_t size = co_await link->socket_->async_receive_from(
          asio::buffer(buffer), source, asio::redirect_error(asio::use_awaitable, ec));
      if (!link->active()) break;
      if (ec) continue;
      if (!peer.accepts(source.address())) continue;
      const std::int64_t arrival = steady_micros();
      const auto packet = decode_audio_packet(std::span(buffer.data(), size));
      if (!packet || !decodable(packet->opus_data)) continue;
      // The playback callback decodes it in its turn; a full queue (a flood, or a playback
      // that stopped) drops it.
      packets.push(packet->seq, arrival, packet->opus_data);
      // Checked again right before the store: STOP clears the flag after closing on this
      // strand, so a stopped session never turns the light back on.
      if (!link->active()) break;
      link->link_up_->store(true);
    }
  }

  static asio::awaitable<void> network_task(std::shared_ptr<LinkControl> link,
                                            LinkSettings settings, FrameReceiver frames,
                                            PacketProducer packets) {
    std::error_code ec;
    for (const auto& endpoint : co_await resolve(*link, settings.bind_text, std::nullopt)) {
      if (!link->active()) break;
      udp::socket socket(link->strand_);
      socket.open(endpoint.protocol(), ec);
      if (ec) continue;
      socket.bind(endpoint, ec);
      if (ec) continue;
      socket.non_blocking(true, ec);
      if (ec) continue;
      link->socket_.emplace(std::move(socket));
      break;
    }
    if (!link->socket_ || !link->active()) {
      link->status_->bind_state = BindState::Failed;
      if (link->socket_) link->socket_->close(ec);
      co_return;
    }
    const udp family = link->socket_->local_endpoint(ec).protocol();
    link->status_->local_port = link->socket_->local_endpoint(ec).port();
    link->status_->bind_state = BindState::Bound;

    auto encoder = VoiceEncoder::create();
    if (!encoder) co_return;
    asio::co_spawn(link->strand_, receive_task(link, std::move(packets), settings.peer_host),
                   asio::detached);

    std::uint64_t seq = 0;
    auto last_frame = std::chrono::steady_clock::time_point{};
    Frame frame{};
    std::vector<std::uint8_t> packet(kEncodeBufferSize);
    std::vector<std::uint8_t> datagram;
    datagram.reserve(kPacketHeaderSize + kEncodeBufferSize);
    while (link->active()) {
      const FrameRecv got = frames.try_recv(frame);
      // The capture stream is gone (device failure): nothing more to send; the receive task
      // and playback go on until STOP.
      if (got == FrameRecv::Closed) break;
      if (got == FrameRecv::Empty) {
        // Frames come every 20 ms: sleep through most of the gap, then look often, so that a
        // frame leaves within a millisecond or so of being complete.
        const auto since = std::chrono::steady_clock::now() - last_frame;
        link->frame_timer_.expires_after(since < kFrameQuietPeriod ? kFrameQuietPeriod - since
                                                                   : kFramePollPeriod);
        co_await link->frame_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      last_frame = std::chrono::steady_clock::now();
      const int size = encoder->encode(frame, packet);
      if (size < 0) continue;
      encode_audio_packet(seq, std::span(packet.data(), static_cast<std::size_t>(size)), datagram);
      // Looked up afresh for every datagram, so a changed host address is followed.
      const auto targets = co_await resolve(*link, settings.target_text, family);
      if (!link->active()) break;
      if (!targets.empty() && link->socket_->is_open()) {
        link->socket_->send_to(asio::buffer(datagram), targets.front(), 0, ec);
      }
      link->status_->sent = ++seq;
    }
  }
};

LinkSettings link_settings(const std::string& local_port, const std::string& remote_ip,
                           const std::string& remote_port) {
  return LinkSettings{"0.0.0.0:" + local_port, remote_ip + ":" + remote_port, remote_ip};
}

LinkControl::LinkControl(asio::io_context& context, FlagCell session_running, FlagCell link_up,
                         std::shared_ptr<LinkStatus> status)
    : strand_(asio::make_strand(context)),
      frame_timer_(strand_),
      resolver_(strand_),
      session_running_(std::move(session_running)),
      link_up_(std::move(link_up)),
      status_(std::move(status)) {}

void LinkControl::stop(std::chrono::milliseconds bound) {
  stopped_ = true;
  auto closed = std::make_shared<std::promise<void>>();
  auto done = closed->get_future();
  asio::post(strand_, [self = shared_from_this(), closed] {
    std::error_code ec;
    if (self->socket_) self->socket_->close(ec);
    self->frame_timer_.cancel();
    self->resolver_.cancel();
    closed->set_value();
  });
  done.wait_for(bound);
}

void LinkHandle::stop(std::chrono::milliseconds bound) {
  // A session whose tasks have all ended holds no socket any more.
  if (auto link = link_.lock()) link->stop(bound);
}

LinkHandle start_network_task(asio::io_context& context, LinkSettings settings,
                              FrameReceiver frames, PacketProducer packets,
                              FlagCell session_running, FlagCell link_up) {
  auto status = std::make_shared<LinkStatus>();
  auto link = std::make_shared<LinkControl>(context, std::move(session_running), std::move(link_up),
                                            status);
  asio::co_spawn(
      link->strand_,
      LinkTasks::network_task(link, std::move(settings), std::move(frames), std::move(packets)),
      asio::detached);
  return LinkHandle(link, std::move(status));
}

}  // namespace velmora
