#include "database/eibi_import_http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

namespace corvane {

namespace {

struct Transfer {
  std::string body;
  std::size_t cap = 0;
  bool too_large = false;
  // True once the blank line after the headers of a final response was seen. A
  // redirect's status line starts a new response and clears it again.
  bool headers_done = false;
  long status = 0;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->cap != 0 && (n > t->cap || t->body.size() > t->cap - n)) {
    t->too_large = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  t->body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    t->headers_done = false;
    // "HTTP/1.1 200 OK": the code follows the first blank.
    auto sp = line.find(' ');
    t->status = 0;
    for (std::size_t i = sp == std::string_view::npos ? n : sp + 1; i < n; ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      t->status = t->status * 10 + (line[i] - '0');
    }
  } else if (line == "\r\n" || line == "\n") {
    // 1xx interim answers and redirects are followed by another response.
    const bool interim = t->status >= 100 && t->status < 200;
    const bool redirect = t->status >= 300 && t->status < 400;
    t->headers_done = !interim && !redirect;
  }
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct CurlMultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

// Makes the running transfer's multi handle known to HttpStop::request for as
// long as it exists, so that a stop wakes its wait instead of waiting for the
// next network event or the wait's time-out.
class HttpStopWatch {
 public:
  HttpStopWatch(HttpStop* stop, CURLM* multi) : stop_(stop) {
    if (!stop_) return;
    std::lock_guard lock(stop_->mu_);
    stop_->multi_ = multi;
  }
  ~HttpStopWatch() {
    if (!stop_) return;
    std::lock_guard lock(stop_->mu_);
    stop_->multi_ = nullptr;
  }
  HttpStopWatch(const HttpStopWatch&) = delete;
  HttpStopWatch& operator=(const HttpStopWatch&) = delete;

 private:
  HttpStop* stop_;
};

void HttpStop::request() {
  requested_.store(true, std::memory_order_release);
  std::lock_guard lock(mu_);
  if (multi_ != nullptr) (void)curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void init_http_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse http_get(const HttpRequest& request) {
  init_http_once();
  HttpResponse response;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    response.error = "libcurl n'a pas pu être initialisée";
    return response;
  }
  CURL* c = curl.get();
  Transfer transfer;
  transfer.cap = request.max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const char* protocols = request.https_only ? "https" : "http,https";

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  // Worker threads: no signal handlers (name resolution time-outs use threads).
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // A status of 400 or higher is a failed request, with libcurl's text for it.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
  if (request.connect_timeout_ms > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  if (request.total_timeout_ms > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.total_timeout_ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

  // The multi interface rather than curl_easy_perform: its wait can be woken
  // from another thread (HttpStop), where an easy transfer would only see a
  // stop at its next progress call, a second or more later on a stalled link.
  std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
    response.error = "libcurl n'a pas pu être initialisée";
    return response;
  }
  HttpStop* stop = request.stop.get();
  CURLcode rc = CURLE_OK;
  bool stopped = false;
  {
    HttpStopWatch watch(stop, multi.get());
    int running = 1;
    for (;;) {
      if (stop && stop->requested()) {
        stopped = true;
        break;
      }
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
          if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
        }
        break;
      }
      // Bounded so that libcurl's own timers (time-outs) run even when
      // nothing else happens; a stop ends the wait at once.
      const int wait_ms = static_cast<int>(std::clamp<long>(request.poll_ms, 1, 60'000));
      long due_ms = -1;
      (void)curl_multi_timeout(multi.get(), &due_ms);
      const bool quiet = (due_ms < 0 || due_ms >= 1000) && wait_ms >= 1000;
      if (stop) stop->quiet_wait_.store(quiet, std::memory_order_release);
      const CURLMcode polled = curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
      if (stop) stop->quiet_wait_.store(false, std::memory_order_release);
      if (polled != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  (void)curl_multi_remove_handle(multi.get(), c);
  if (stopped) {
    response.outcome = HttpOutcome::Stopped;
    response.error = "transfert interrompu";
    return response;
  }
  if (rc == CURLE_OK) {
    response.outcome = HttpOutcome::Ok;
    response.body = std::move(transfer.body);
    return response;
  }
  if (transfer.too_large) {
    response.error = fmt::format("réponse plus longue que {} octets", request.max_body_bytes);
    response.outcome = HttpOutcome::TooLarge;
    return response;
  }
  response.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
  const bool body_broke_off = transfer.headers_done && rc != CURLE_HTTP_RETURNED_ERROR;
  response.outcome = body_broke_off ? HttpOutcome::BodyFailed : HttpOutcome::RequestFailed;
  return response;
}

}  // namespace corvane
