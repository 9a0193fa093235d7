// The UDP audio link of one session: the network task binds the node's port, encodes each
// captured frame with Opus and sends it to the peer as soon as it is complete; the receive
// task, started by it on the same socket, checks the peer's datagrams, hands them with their
// arrival time to the playback side (jitter buffer and decoder) and raises `link_up`.
// No handshake, no acknowledgement: each node sends to its configured address.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio_callbacks.h"
#include "frame_queue.h"
#include "packet_queue.h"

namespace velmora {

struct LinkSettings {
  std::string bind_text;    // "0.0.0.0:" + local port as typed
  std::string target_text;  // remote address + ":" + remote port as typed
  std::string peer_host;    // remote address as typed: whose datagrams are accepted
};

LinkSettings link_settings(const std::string& local_port, const std::string& remote_ip,
                           const std::string& remote_port);

enum class BindState { Pending, Bound, Failed };

// What a session tells about itself; it outlives the session.
struct LinkStatus {
  std::atomic<BindState> bind_state{BindState::Pending};
  std::atomic<std::uint16_t> local_port{0};
  std::atomic<std::uint64_t> sent{0};  // datagrams sent, including failed sends
};

class LinkHandle;

// What the session's two tasks share with STOP. Everything but the atomics is touched only
// on the strand. Owned by the session's tasks alone: the I/O context destroys them, and so
// this, before it goes itself; the session control only holds a LinkHandle.
class LinkControl : public std::enable_shared_from_this<LinkControl> {
 public:
  LinkControl(asio::io_context& context, FlagCell session_running, FlagCell link_up,
              std::shared_ptr<LinkStatus> status);

 private:
  friend struct LinkTasks;
  friend class LinkHandle;
  friend LinkHandle start_network_task(asio::io_context&, LinkSettings, FrameReceiver,
                                       PacketProducer, FlagCell, FlagCell);
  bool active() const { return session_running_->load() && !stopped_.load(); }
  // Closes the socket and cancels the waits on the strand, waiting at most `bound`.
  void stop(std::chrono::milliseconds bound);

  asio::strand<asio::io_context::executor_type> strand_;
  std::optional<asio::ip::udp::socket> socket_;
  asio::steady_timer frame_timer_;
  asio::ip::udp::resolver resolver_;
  FlagCell session_running_;
  FlagCell link_up_;
  std::shared_ptr<LinkStatus> status_;
  std::atomic<bool> stopped_{false};
};

// The session control's hold on a session: it does not keep the session (and so its share
// of the I/O context) alive.
class LinkHandle {
 public:
  LinkHandle(std::weak_ptr<LinkControl> link, std::shared_ptr<LinkStatus> status)
      : link_(std::move(link)), status_(std::move(status)) {}

  // Ends this session's tasks: closes the socket (the port is free when this returns),
  // abandons the pending receive and the wait for a frame. Waits at most `bound` for the
  // runtime to carry out the close. A later session never revives these tasks.
  void stop(std::chrono::milliseconds bound = std::chrono::seconds(2));

  BindState bind_state() const { return status_->bind_state.load(); }
  std::uint16_t local_port() const { return status_->local_port.load(); }
  // Datagrams sent, including failed sends.
  std::uint64_t sent_count() const { return status_->sent.load(); }

 private:
  std::weak_ptr<LinkControl> link_;
  std::shared_ptr<LinkStatus> status_;
};

// Starts the session's network task on the runtime; returns at once.
LinkHandle start_network_task(asio::io_context& context, LinkSettings settings,
                              FrameReceiver frames, PacketProducer packets,
                              FlagCell session_running, FlagCell link_up);

}  // namespace velmora
