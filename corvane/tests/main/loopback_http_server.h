// A small HTTP(S) server on 127.0.0.1 for the download tests. It runs on its own
// thread, binds a port chosen by the system, serves one connection at a time and
// stops (thread joined) when destroyed. Every wait inside is bounded by short
// polls of its stop flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace corvane::testing {

struct HttpReply {
  std::string bytes;          // the whole response as sent (status line, headers, body)
  bool stall_before = false;  // read the request, then send nothing until the server stops
  bool stall_after = false;   // send the bytes, then keep the connection open silently
};

// Status line, Content-Length and the body.
HttpReply http_reply(int status, std::string body);

// PEM certificate and key for "127.0.0.1", made by the openssl command in `dir`.
struct TestCertificate {
  std::string cert_file;
  std::string key_file;
};
// Empty file names when the command failed.
TestCertificate make_test_certificate(const std::string& dir);

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const std::string& request_head)>;

  // Plain HTTP when `tls` is null; TLS with that certificate otherwise.
  explicit LoopbackHttpServer(Handler handler, const TestCertificate* tls = nullptr);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool ok() const { return listen_fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>" (https for TLS).
  std::string url(const std::string& path) const;
  // Number of requests whose head was read completely.
  int requests() const { return requests_.load(); }

 private:
  struct Tls;
  void run();
  void serve(int fd);

  Handler handler_;
  std::unique_ptr<Tls> tls_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A unique temporary folder, removed with its content when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace corvane::testing
