// The one HTTP GET that the program's downloads share: the EiBi schedule and the
// start-up update page. A thin layer over libcurl that reads the whole body into
// memory under a size cap and tells a failed request from a body that broke off.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace corvane {

// curl_global_init, once per process. Call it from main before any thread starts
// (libcurl's global set-up is not safe to race with other threads).
void init_http_once();

struct HttpRequest;
struct HttpResponse;

// Ends a running http_get from another thread, at once: the call wakes from its
// wait on the network and returns HttpOutcome::Stopped. Once requested, every
// later http_get given it stops before it sends anything.
class HttpStop {
 public:
  void request();
  bool requested() const { return requested_.load(std::memory_order_acquire); }
  // The transfer now waits on a quiet network (a stalled server) with no
  // timer of libcurl's due within a second: only a stop that wakes the wait
  // ends it soon.
  bool waiting_quietly() const { return quiet_wait_.load(std::memory_order_acquire); }

 private:
  friend class HttpStopWatch;
  friend HttpResponse http_get(const HttpRequest& request);
  std::atomic<bool> requested_{false};
  std::atomic<bool> quiet_wait_{false};
  std::mutex mu_;
  void* multi_ = nullptr;  // the running transfer's CURLM handle, woken by request()
};

struct HttpRequest {
  std::string url;
  // 0 leaves libcurl's default (connect) or sets no limit (total).
  long connect_timeout_ms = 0;
  long total_timeout_ms = 0;
  // The body is refused past this many bytes, checked while it streams in.
  std::size_t max_body_bytes = 0;
  // PEM file of the certificates to trust instead of the system store (tests).
  std::string ca_file;
  // Plain HTTP refused, redirects included.
  bool https_only = false;
  // Stops the transfer when requested (none: it runs to its end or time-out).
  std::shared_ptr<HttpStop> stop;
  // Longest wait on a quiet network before libcurl's timers are looked at
  // again. A stop never waits for it: it wakes the wait.
  long poll_ms = 1'000;
};

enum class HttpOutcome {
  Ok,
  // No usable response: no connection, name, TLS or time-out failure before the
  // headers, or a status of 400 or higher.
  RequestFailed,
  // The headers of a good response arrived but the body did not come whole
  // (connection lost, time-out).
  BodyFailed,
  // The body grew past max_body_bytes and was refused.
  TooLarge,
  // Ended by HttpRequest::stop.
  Stopped,
};

struct HttpResponse {
  HttpOutcome outcome = HttpOutcome::RequestFailed;
  // The client's description of the failure (libcurl's text), empty on success.
  std::string error;
  std::string body;
};

// One GET; follows up to 10 redirects (HTTP or HTTPS, HTTPS only when asked).
// Certificates are always verified.
HttpResponse http_get(const HttpRequest& request);

}  // namespace corvane
