#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

extern char** environ;

namespace corvane::testing {

namespace {

// Longest single wait in milliseconds, and so roughly how long an idle or stalled thread takes to
// notice stop_.
constexpr int kPollMs = 20;

// Outcome of one non-blocking read or write.
enum class Io { Done, WantRead, WantWrite, Closed };

}  // namespace

struct LoopbackHttpServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() {
    if (ctx) SSL_CTX_free(ctx);
  }
};

// Content-Length is the body size in bytes, so http_reply(404, "no") announces 2. The stall flags
// keep their defaults; a test that wants a hang sets them on the result.
HttpReply http_reply(int status, std::string body) {
  HttpReply r;
  r.bytes = fmt::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", status,
                        body.size());
  r.bytes += body;
  return r;
}

// Runs the openssl command line tool to write a self-signed pair into dir, which must already
// exist. Every failure returns an empty TestCertificate, so callers can test the paths for
// emptiness.
TestCertificate make_test_certificate(const std::string& dir) {
  TestCertificate c{dir + "/cert.pem", dir + "/key.pem"};
  std::vector<std::string> args = {"openssl",
                                   "req",
                                   "-x509",
                                   "-newkey",
                                   "ec",
                                   "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1",
                                   "-nodes",
                                   "-keyout",
                                   c.key_file,
                                   "-out",
                                   c.cert_file,
                                   "-days",
                                   "2",
                                   "-subj",
                                   "/CN=127.0.0.1",
                                   "-addext",
                                   "subjectAltName=IP:127.0.0.1"};
  // These pointers refer into the strings of args, so args must stay unchanged until the spawn;
  // the list has to end in a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};
  // Bounded wait: the key and certificate take well under a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  for (;;) {
    // WNOHANG makes this return 0 while the child is still running, which is what lets the
    // deadline be checked between sleeps.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      return {};
    }
    usleep(10'000);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return c;
}

// On any setup failure this returns before listen_fd_ and port_ are assigned and before the thread
// starts. The certificate files are read here, so they aren't needed once construction is over.
LoopbackHttpServer::LoopbackHttpServer(Handler handler, const TestCertificate* tls)
    : handler_(std::move(handler)) {
  // A peer that hangs up while TLS writes to it would otherwise end the test
  // program with SIGPIPE (OpenSSL writes with write(), not send(MSG_NOSIGNAL)).
  signal(SIGPIPE, SIG_IGN);
  if (tls) {
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (!tls_->ctx || SSL_CTX_use_certificate_chain_file(tls_->ctx, tls->cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->ctx, tls->key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, so parallel tests don't collide; getsockname()
  // below reads back the choice.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return;
  }
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  // Started last, because run() uses listen_fd_, tls_ and handler_ straight away.
  thread_ = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stop_ = true;
  // Join before closing the socket, since run() may still be polling it. A handler that never
  // returns would block here.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return fmt::format("{}://127.0.0.1:{}{}", tls_ ? "https" : "http", port_, path);
}

void LoopbackHttpServer::run() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    serve(fd);
    close(fd);
  }
}

// Handles one request on fd, which stays owned by run(). While a reply stalls, no other connection
// is accepted.
void LoopbackHttpServer::serve(int fd) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_->ctx);
    SSL_set_fd(ssl, fd);
    // No separate handshake step: the first SSL_read() performs it, so a failed handshake shows up
    // as Closed.
    SSL_set_accept_state(ssl);
  }
  auto wait_for = [&](Io io) {
    pollfd p{fd, static_cast<short>(io == Io::WantWrite ? POLLOUT : POLLIN), 0};
    poll(&p, 1, kPollMs);
  };
  // A TLS read can need the socket to be writable and a write can need it readable, so the
  // direction to wait for comes from OpenSSL, not from the call made.
  auto classify_ssl = [&](int r) {
    switch (SSL_get_error(ssl, r)) {
      case SSL_ERROR_WANT_READ:
        return Io::WantRead;
      case SSL_ERROR_WANT_WRITE:
        return Io::WantWrite;
      default:
        return Io::Closed;
    }
  };
  auto read_some = [&](char* buf, std::size_t n, std::size_t& got) {
    if (ssl) {
      const int r = SSL_read(ssl, buf, static_cast<int>(n));
      if (r > 0) {
        got = static_cast<std::size_t>(r);
        return Io::Done;
      }
      return classify_ssl(r);
    }
    const ssize_t r = recv(fd, buf, n, 0);
    if (r > 0) {
      got = static_cast<std::size_t>(r);
      return Io::Done;
    }
    // A result of 0 means the peer closed its side, and falls through to Closed.
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Io::WantRead;
    return Io::Closed;
  };
  auto write_some = [&](const char* buf, std::size_t n, std::size_t& put) {
    if (ssl) {
      const int r = SSL_write(ssl, buf, static_cast<int>(std::min<std::size_t>(n, 1 << 16)));
      if (r > 0) {
        put = static_cast<std::size_t>(r);
        return Io::Done;
      }
      return classify_ssl(r);
    }
    const ssize_t r = send(fd, buf, n, MSG_NOSIGNAL);
    if (r > 0) {
      put = static_cast<std::size_t>(r);
      return Io::Done;
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Io::WantWrite;
    return Io::Closed;
  };

  std::string head;
  bool alive = true;
  // Reads until the blank line that ends the headers. Bytes of a body that arrive in the same read
  // stay in head, but the rest of a body is not read.
  while (alive && !stop_ && head.find("\r\n\r\n") == std::string::npos) {
    char buf[4096];
    std::size_t got = 0;
    const Io io = read_some(buf, sizeof buf, got);
    if (io == Io::Done) {
      head.append(buf, got);
      if (head.size() > 65536) alive = false;
    } else if (io == Io::Closed) {
      alive = false;
    } else {
      wait_for(io);
    }
  }
  if (alive && !stop_) {
    // Counted only once a full head has arrived, and before the handler runs, so dropped
    // connections and failed handshakes don't add to it.
    ++requests_;
    const HttpReply reply = handler_(head);
    auto idle_until_stop = [&] {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    };
    // Returns only when stop_ is set, so the loop below then sends nothing.
    if (reply.stall_before) idle_until_stop();
    std::size_t sent = 0;
    while (!stop_ && sent < reply.bytes.size()) {
      std::size_t put = 0;
      // After a want result sent is unchanged, so the retry passes the same pointer and length, as
      // OpenSSL requires by default for a repeated SSL_write().
      const Io io = write_some(reply.bytes.data() + sent, reply.bytes.size() - sent, put);
      if (io == Io::Done) {
        sent += put;
      } else if (io == Io::Closed) {
        break;
      } else {
        wait_for(io);
      }
    }
    if (reply.stall_after) idle_until_stop();
    // Sends the TLS close notice only after a complete reply, so that a client can tell a cut-off
    // reply from a finished one.
    if (ssl && sent == reply.bytes.size()) SSL_shutdown(ssl);
  }
  if (ssl) SSL_free(ssl);
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
  // mkdtemp() replaces the X characters in place, so templ then holds the real name. On failure
  // path_ stays empty and the destructor removes nothing.
  if (mkdtemp(templ.data())) path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing a filesystem
  // error out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace corvane::testing
