// Voice benchmark on a private PulseAudio, everything on one clock: a two-channel null sink
// "bench" whose left channel carries what is injected (and is node A's microphone) and whose
// right channel carries what node B plays. Recording the sink's monitor gives both at once,
// so the lag between the channels is the mouth-to-ear delay, device buffers included.
//
//   velmora mouth-to-ear: 1 kHz bursts every 250 ms, A -> UDP relay -> B, on loopback;
//   corvane RX bridge: the same bursts from the "radio" capture device to the speakers;
//   sound: a 700 Hz tone through velmora with no loss, 10 % loss, 0-60 ms jitter (the relay);
//   stall: B frozen (SIGSTOP) for 2 s in the middle of a burst train;
//   codec alone: the same tone through libopus at the node's settings, no network, no devices
//     (no loss, and 10 % loss with the same concealment), the reference for the sound figures;
//   loaded: mouth-to-ear and the plain tone again while one busy thread per core runs;
//   CPU: each node's user + system time over the plain run, and the datagrams A sent a second.
//
// Prints figures only; it asserts nothing. Every process it starts is ended, its folder
// removed, and every wait is bounded.
//   velmora_voice_bench [--bridge-node PATH]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame_queue.h"
#include "opus_codec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;

// ---------------------------------------------------------------- processes

// Every child still running, so that an interrupted benchmark leaves nothing behind.
constexpr int kMaxChildren = 64;
std::atomic<pid_t> g_children[kMaxChildren];

void remember_child(pid_t pid) {
  for (auto& slot : g_children) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void forget_child(pid_t pid) {
  for (auto& slot : g_children) {
    pid_t mine = pid;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

extern "C" void on_interrupt(int sig) {
  for (auto& slot : g_children) {
    const pid_t pid = slot.load();
    if (pid > 0) ::kill(pid, SIGKILL);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

std::string find_program(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

struct Redirect {
  std::string in;   // file on stdin, or empty
  std::string out;  // file for stdout, or /dev/null
};

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const Redirect& io = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!io.in.empty()) posix_spawn_file_actions_addopen(&actions, 0, io.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, io.out.empty() ? "/dev/null" : io.out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid > 0) remember_child(pid);
  return pid;
}

// Ends a process we started: the signal, then KILL if it has not gone within three seconds.
void end_process(pid_t pid, int sig = SIGTERM) {
  if (pid <= 0) return;
  ::kill(pid, SIGCONT);
  ::kill(pid, sig);
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      forget_child(pid);
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  forget_child(pid);
}

bool wait_exit(pid_t pid, std::chrono::milliseconds bound, int* status = nullptr) {
  const auto deadline = Clock::now() + bound;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, status, WNOHANG) == pid) {
      forget_child(pid);
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// User + system CPU seconds of a running process.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  // Fields 14 and 15 of the whole line; 12 and 13 after the name.
  if (fields.size() < 13) return 0.0;
  return (std::stod(fields[11]) + std::stod(fields[12])) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// ---------------------------------------------------------------- the sound server

class PulseServer {
 public:
  explicit PulseServer(const fs::path& dir) : dir_(dir) {
    const std::string daemon = find_program("pulseaudio");
    const std::string pactl = find_program("pactl");
    if (daemon.empty() || pactl.empty()) return;
    std::ofstream(dir / "bench.pa")
        << "load-module module-native-protocol-unix\n"
           "load-module module-null-sink sink_name=bench rate=48000 channels=2 "
           "channel_map=front-left,front-right sink_properties=device.description=Bench\n"
           "load-module module-remap-sink sink_name=inject master=bench channels=1 "
           "channel_map=mono master_channel_map=front-left remix=no "
           "sink_properties=device.description=Inject\n"
           "load-module module-remap-sink sink_name=ear master=bench channels=1 "
           "channel_map=mono master_channel_map=front-right remix=no "
           "sink_properties=device.description=Ear\n"
           "load-module module-remap-source source_name=mouth master=bench.monitor channels=1 "
           "channel_map=mono master_channel_map=front-left remix=no "
           "source_properties=device.description=Mouth\n"
           "load-module module-null-sink sink_name=quiet rate=48000 "
           "sink_properties=device.description=Quiet\n"
           "load-module module-remap-source source_name=quietmic master=quiet.monitor "
           "source_properties=device.description=QuietMic\n"
           "load-module module-null-sink sink_name=drain rate=48000 "
           "sink_properties=device.description=Drain\n";
    const std::string runtime = dir.string();
    env_ = {"HOME=" + runtime, "PULSE_RUNTIME_PATH=" + runtime,
            "PULSE_SERVER=unix:" + runtime + "/native", "PATH=/usr/bin:/bin",
            "SDL_AUDIODRIVER=pulseaudio"};
    pid_ = spawn({daemon, "-n", "-F", runtime + "/bench.pa", "--daemonize=no",
                  "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no"},
                 env_);
    for (int i = 0; i < 100 && !ready_; ++i) {
      const pid_t probe = spawn({pactl, "info"}, env_);
      int status = 0;
      const bool exited = wait_exit(probe, 2s, &status);
      if (!exited) end_process(probe);
      ready_ = exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!ready_) std::this_thread::sleep_for(100ms);
    }
  }
  ~PulseServer() { end_process(pid_); }
  bool ready() const { return ready_; }
  const std::vector<std::string>& env() const { return env_; }

 private:
  fs::path dir_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// ---------------------------------------------------------------- the UDP relay

// Forwards A's datagrams to B with chosen loss and delay, and B's back to A untouched.
class Relay {
 public:
  Relay(double loss, int max_delay_ms, std::uint16_t port_a, std::uint16_t port_b)
      : loss_(loss), max_delay_ms_(max_delay_ms), port_a_(port_a), port_b_(port_b) {
    from_a_ = bound_socket();
    from_b_ = bound_socket();
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(from_a_);
    ::close(from_b_);
  }
  std::uint16_t port_for_a() const { return local_port(from_a_); }
  std::uint16_t port_for_b() const { return local_port(from_b_); }

 private:
  static int bound_socket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
  }
  static std::uint16_t local_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
  }
  static void send_to(int fd, std::uint16_t port, const std::vector<char>& data) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }

  void run() {
    std::mt19937 random(1901);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::multimap<Clock::time_point, std::vector<char>> pending;  // to B
    std::vector<char> buffer(4096);
    while (!stop_) {
      int wait_ms = 5;
      if (!pending.empty()) {
        const auto until = pending.begin()->first - Clock::now();
        wait_ms = static_cast<int>(std::clamp<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until).count(), 0, 5));
      }
      pollfd fds[2] = {{from_a_, POLLIN, 0}, {from_b_, POLLIN, 0}};
      ::poll(fds, 2, wait_ms);
      if (fds[0].revents & POLLIN) {
        const ssize_t n = ::recv(from_a_, buffer.data(), buffer.size(), 0);
        if (n > 0 && unit(random) >= loss_) {
          const auto delay =
              std::chrono::microseconds(static_cast<long>(unit(random) * max_delay_ms_ * 1000.0));
          pending.emplace(Clock::now() + delay,
                          std::vector<char>(buffer.begin(), buffer.begin() + n));
        }
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = ::recv(from_b_, buffer.data(), buffer.size(), 0);
        if (n > 0) send_to(from_b_, port_a_, std::vector<char>(buffer.begin(), buffer.begin() + n));
      }
      const auto now = Clock::now();
      while (!pending.empty() && pending.begin()->first <= now) {
        send_to(from_a_, port_b_, pending.begin()->second);
        pending.erase(pending.begin());
      }
    }
  }

  double loss_;
  int max_delay_ms_;
  std::uint16_t port_a_;
  std::uint16_t port_b_;
  int from_a_ = -1;
  int from_b_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::uint16_t free_udp_port() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// ---------------------------------------------------------------- signals

// 10-ms bursts of 1 kHz every 500 ms (longer than any delay measured, so that a burst is
// never taken for the one before).
constexpr std::size_t kBurstPeriod = kRate / 2;

std::vector<float> burst_train(double seconds) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate), 0.0f);
  const std::size_t burst = kRate / 100;
  for (std::size_t start = kBurstPeriod; start + burst < out.size(); start += kBurstPeriod) {
    for (std::size_t i = 0; i < burst; ++i) {
      const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / burst);
      out[start + i] =
          static_cast<float>(0.5 * window * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate));
    }
  }
  return out;
}

std::vector<float> tone(double seconds, double hz, double amplitude) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
  }
  return out;
}

void write_raw(const fs::path& path, const std::vector<float>& samples) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

struct Recording {
  std::vector<float> left;   // what was injected
  std::vector<float> right;  // what the far end played
};

Recording read_recording(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Recording r;
  const std::size_t frames = bytes.size() / (2 * sizeof(float));
  r.left.resize(frames);
  r.right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    std::memcpy(&r.left[i], bytes.data() + (2 * i) * sizeof(float), sizeof(float));
    std::memcpy(&r.right[i], bytes.data() + (2 * i + 1) * sizeof(float), sizeof(float));
  }
  return r;
}

// ---------------------------------------------------------------- analysis

constexpr std::size_t kDecimate = 8;  // envelopes at 6 kHz

std::vector<float> envelope(const std::vector<float>& x) {
  std::vector<float> out(x.size() / kDecimate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < kDecimate; ++j) sum += std::fabs(x[i * kDecimate + j]);
    out[i] = sum / kDecimate;
  }
  return out;
}

struct Lag {
  double at_s;  // burst time in the recording
  double ms;
};

// Each burst on the left, found again on the right by the best match of the envelopes
// within 0-480 ms.
std::vector<Lag> burst_lags(const Recording& r) {
  const std::vector<float> l = envelope(r.left);
  const std::vector<float> e = envelope(r.right);
  const std::size_t rate = kRate / kDecimate;
  const std::size_t window = rate * 20 / 1000;
  const std::size_t max_lag = rate * 480 / 1000;
  std::vector<Lag> lags;
  std::size_t quiet = 0;
  for (std::size_t i = 0; i + window + max_lag < l.size(); ++i) {
    if (l[i] < 0.02f) {
      ++quiet;
      continue;
    }
    if (quiet < rate / 10) {
      quiet = 0;
      continue;
    }
    quiet = 0;
    const std::size_t start = i > rate / 200 ? i - rate / 200 : 0;
    double best = 0.0;
    std::size_t best_lag = 0;
    double energy_l = 0.0;
    for (std::size_t k = 0; k < window; ++k) energy_l += double(l[start + k]) * l[start + k];
    for (std::size_t lag = 0; lag < max_lag; ++lag) {
      double dot = 0.0;
      double energy_e = 0.0;
      for (std::size_t k = 0; k < window; ++k) {
        dot += double(l[start + k]) * e[start + lag + k];
        energy_e += double(e[start + lag + k]) * e[start + lag + k];
      }
      const double score = energy_e > 0 ? dot / std::sqrt(energy_l * energy_e) : 0.0;
      if (score > best) {
        best = score;
        best_lag = lag;
      }
    }
    if (best > 0.7) {
      lags.push_back({static_cast<double>(i) / rate,
                      static_cast<double>(best_lag) * 1000.0 / static_cast<double>(rate)});
    }
    i += window;
  }
  return lags;
}

// SNR of a tone: per 20 ms block, the best fit of a sine of that frequency (any amplitude
// and phase, plus an offset) is the signal and what remains is noise.
double tone_snr_db(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
  const std::size_t block = kRate / 50;
  double signal = 0.0;
  double noise = 0.0;
  for (std::size_t b = from; b + block <= to; b += block) {
    double m[3][3] = {};
    double v[3] = {};
    for (std::size_t i = 0; i < block; ++i) {
      const double t = 2 * std::numbers::pi * hz * static_cast<double>(b + i) / kRate;
      const double f[3] = {std::sin(t), std::cos(t), 1.0};
      for (int p = 0; p < 3; ++p) {
        v[p] += f[p] * x[b + i];
        for (int q = 0; q < 3; ++q) m[p][q] += f[p] * f[q];
      }
    }
    // Solve the 3x3 normal equations (Cramer).
    auto det = [](double a[3][3]) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double c[3] = {};
    for (int p = 0; p < 3; ++p) {
      double mp[3][3];
      for (int r = 0; r < 3; ++r) {
        for (int q = 0; q < 3; ++q) mp[r][q] = q == p ? v[r] : m[r][q];
      }
      c[p] = det(mp) / d;
    }
    for (std::size_t i = 0; i < block; ++i) {
      const double t = 2 * std::numbers::pi * hz * static_cast<double>(b + i) / kRate;
      const double fit = c[0] * std::sin(t) + c[1] * std::cos(t);
      const double rest = x[b + i] - fit - c[2];
      signal += fit * fit;
      noise += rest * rest;
    }
  }
  return noise > 0 ? 10.0 * std::log10(signal / noise) : 99.0;
}

std::size_t first_sound(const std::vector<float>& x) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > 0.01f) return i;
  }
  return x.size();
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---------------------------------------------------------------- runs

struct Tools {
  std::string node;         // velmora_voice_node
  std::string bridge_node;  // corvane_bridge_node, optional
  std::string pacat;
  std::string parec;
};

struct RunResult {
  Recording recording;
  std::string playout_b;  // what node B's playout reported
  std::string sent_a;     // how many datagrams node A sent
  double cpu_a = NAN;     // % of one core over the injection
  double cpu_b = NAN;
  double stall_resumed_s = NAN;  // after the injection started
  bool ok = false;
};

struct RunOptions {
  bool bridge = false;
  double loss = 0.0;
  int jitter_ms = 0;
  std::optional<double> stall_at_s;  // after the injection starts
};

RunResult run(const PulseServer& pulse, const Tools& tools, const fs::path& dir,
              const std::vector<float>& signal, const RunOptions& options) {
  RunResult result;
  const fs::path signal_file = dir / "signal.raw";
  const fs::path record_file = dir / "record.raw";
  write_raw(signal_file, signal);
  const auto& env = pulse.env();

  const pid_t recorder = spawn({tools.parec, "--raw", "--format=float32le", "--rate=48000",
                                "--channels=2", "--latency-msec=100", "-d", "bench.monitor"},
                               env, {"", record_file.string()});

  pid_t a = -1;
  pid_t b = -1;
  std::optional<Relay> relay;
  if (options.bridge) {
    a = spawn({tools.bridge_node, "Mouth", "Ear"}, env);
  } else {
    const std::uint16_t port_a = free_udp_port();
    const std::uint16_t port_b = free_udp_port();
    // The relay only where the network is to misbehave: on plain loopback the nodes talk
    // directly, so the benchmark's own thread adds nothing to what is measured.
    const bool direct = options.loss == 0.0 && options.jitter_ms == 0;
    if (!direct) relay.emplace(options.loss, options.jitter_ms, port_a, port_b);
    const std::uint16_t target_of_a = direct ? port_b : relay->port_for_a();
    const std::uint16_t target_of_b = direct ? port_a : relay->port_for_b();
    const fs::path dir_a = dir / "a";
    const fs::path dir_b = dir / "b";
    fs::create_directories(dir_a);
    fs::create_directories(dir_b);
    a = spawn({tools.node, "server", std::to_string(port_a), "127.0.0.1",
               std::to_string(target_of_a), "Mouth", "Drain", dir_a.string()},
              env, {"", (dir / "a.out").string()});
    b = spawn({tools.node, "client", std::to_string(port_b), "127.0.0.1",
               std::to_string(target_of_b), "QuietMic", "Ear", dir_b.string()},
              env, {"", (dir / "b.out").string()});
  }
  // The sink and the streams wake up (an idle null sink starts its streams late).
  std::this_thread::sleep_for(3s);

  const double cpu_a0 = cpu_seconds(a);
  const double cpu_b0 = b > 0 ? cpu_seconds(b) : 0.0;
  const auto inject_start = Clock::now();
  const pid_t injector = spawn({tools.pacat, "--raw", "--format=float32le", "--rate=48000",
                                "--channels=1", "--latency-msec=200", "-d", "inject"},
                               env, {signal_file.string(), ""});
  const double seconds = static_cast<double>(signal.size()) / kRate;
  if (options.stall_at_s && b > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(*options.stall_at_s));
    ::kill(b, SIGSTOP);
    std::this_thread::sleep_for(2s);
    ::kill(b, SIGCONT);
    result.stall_resumed_s = std::chrono::duration<double>(Clock::now() - inject_start).count();
  }
  const bool done =
      wait_exit(injector, std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 10'000));
  if (!done) end_process(injector);
  const double wall = std::chrono::duration<double>(Clock::now() - inject_start).count();
  result.cpu_a = 100.0 * (cpu_seconds(a) - cpu_a0) / wall;
  if (b > 0) result.cpu_b = 100.0 * (cpu_seconds(b) - cpu_b0) / wall;
  std::this_thread::sleep_for(1s);  // the tail reaches the far end

  // The receiver first: stopped after the sender, it would count the frames that no longer
  // come as concealed, and its figures would show faults of the benchmark's own making.
  end_process(b);
  end_process(a);
  relay.reset();
  end_process(recorder, SIGINT);
  result.recording = read_recording(record_file);
  if (b > 0) {
    std::ifstream out(dir / "b.out");
    std::string line;
    while (std::getline(out, line)) {
      if (line.rfind("playout", 0) == 0) result.playout_b = line;
    }
    std::ifstream out_a(dir / "a.out");
    while (std::getline(out_a, line)) {
      if (line.rfind("sent", 0) == 0) result.sent_a = line;
    }
  }
  result.ok = done && !result.recording.left.empty();
  return result;
}

// VOICE_BENCH_ONLY=latency|bridge|sound|loaded|stall runs one part.
bool wanted(const char* part) {
  const char* only = std::getenv("VOICE_BENCH_ONLY");
  return only == nullptr || std::string(only) == part;
}

// VOICE_BENCH_VERBOSE=1 lists every burst's delay.
void list_lags(const std::vector<Lag>& lags) {
  if (std::getenv("VOICE_BENCH_VERBOSE") == nullptr) return;
  for (const Lag& l : lags) std::printf("    %6.2f s  %6.1f ms\n", l.at_s, l.ms);
}

void print_playout(const RunResult& r) {
  if (!r.sent_a.empty()) std::printf("%-44s %s\n", "  sending node:", r.sent_a.c_str());
  if (!r.playout_b.empty()) std::printf("%-44s %s\n", "  receiving node:", r.playout_b.c_str());
}

// The tone through the codec alone at the node's settings: every 20 ms encoded and decoded,
// a lost frame rebuilt as the receiver does (from the next packet's FEC data, else concealed).
double codec_alone_snr(const std::vector<float>& signal, double loss, unsigned seed, double hz) {
  auto encoder = velmora::VoiceEncoder::create();
  auto decoder = velmora::VoiceDecoder::create();
  if (!encoder || !decoder) return NAN;
  const std::size_t frames = signal.size() / velmora::kFrameSamples;
  std::vector<std::vector<std::uint8_t>> packets(frames);
  std::vector<bool> lost(frames, false);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::uint8_t> buffer(1024);
  for (std::size_t f = 0; f < frames; ++f) {
    const int n = encoder->encode(
        std::span(signal.data() + f * velmora::kFrameSamples, velmora::kFrameSamples), buffer);
    if (n > 0) packets[f].assign(buffer.begin(), buffer.begin() + n);
    lost[f] = unit(random) < loss;
  }
  std::vector<float> out(frames * velmora::kFrameSamples, 0.0f);
  for (std::size_t f = 0; f < frames; ++f) {
    std::span<float> into(out.data() + f * velmora::kFrameSamples, velmora::kFrameSamples);
    if (!lost[f]) {
      decoder->decode(packets[f], into);
    } else if (f + 1 < frames && !lost[f + 1]) {
      decoder->decode_fec(packets[f + 1], into);
    } else {
      decoder->decode({}, into);
    }
  }
  return tone_snr_db(out, 2 * kRate, std::min<std::size_t>(out.size(), 19 * kRate / 2), hz);
}

// Median and range of the codec alone over several loss draws.
struct Spread {
  double median = NAN;
  double low = NAN;
  double high = NAN;
};

Spread codec_alone(const std::vector<float>& signal, double loss, double hz) {
  std::vector<double> v;
  for (unsigned seed = 1; seed <= (loss > 0.0 ? 15u : 1u); ++seed) {
    v.push_back(codec_alone_snr(signal, loss, 1900 + seed, hz));
  }
  std::sort(v.begin(), v.end());
  return {median(v), v.front(), v.back()};
}

// One busy thread per core (or VOICE_BENCH_LOAD_THREADS) while it lives.
class BusyLoad {
 public:
  BusyLoad() {
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    if (const char* env = std::getenv("VOICE_BENCH_LOAD_THREADS")) n = std::stoul(env);
    for (unsigned i = 0; i < n; ++i) {
      threads_.emplace_back([this] {
        unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin * 31 + 7;
        sink_.fetch_add(spin, std::memory_order_relaxed);
      });
    }
  }
  ~BusyLoad() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  std::size_t size() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> sink_{0};
  std::vector<std::thread> threads_;
};

void print_lags(const char* what, const std::vector<Lag>& lags, double target) {
  list_lags(lags);
  std::vector<double> ms;
  for (const Lag& l : lags) ms.push_back(l.ms);
  if (ms.empty()) {
    std::printf("%-44s no burst came through\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %6.1f ms  min %6.1f  p90 %6.1f  (%zu bursts)  target <= %.0f ms\n",
              what, median(ms), ms.front(), ms[ms.size() * 9 / 10], ms.size(), target);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGTERM, on_interrupt);
  ::signal(SIGINT, on_interrupt);
  Tools tools;
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  tools.node = (self / "velmora_voice_node").string();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--bridge-node") tools.bridge_node = argv[i + 1];
  }
  tools.pacat = find_program("pacat");
  tools.parec = find_program("parec");
  if (tools.pacat.empty() || tools.parec.empty() || !fs::exists(tools.node)) {
    std::printf("voice benchmark skipped: needs pulseaudio-utils and velmora_voice_node\n");
    return 0;
  }
  std::string pattern = (fs::temp_directory_path() / "velmora-voice-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  int status = 0;
  {
    PulseServer pulse(dir);
    if (!pulse.ready()) {
      std::printf("voice benchmark skipped: no PulseAudio daemon\n");
    } else {
      std::printf("load average before: %s\n", load_average().c_str());
      // Mouth to ear.
      if (wanted("latency")) {
        const RunResult plain = run(pulse, tools, dir, burst_train(12.0), {});
        print_lags("velmora mouth-to-ear, loopback:", burst_lags(plain.recording), 60);
        std::printf("%-44s node A %.1f %%, node B %.1f %% of one core\n",
                    "velmora CPU per node:", plain.cpu_a, plain.cpu_b);
        print_playout(plain);
        std::printf("load average: %s\n", load_average().c_str());
      }
      if (wanted("bridge") && !tools.bridge_node.empty() && fs::exists(tools.bridge_node)) {
        RunOptions bridge;
        bridge.bridge = true;
        const RunResult rx = run(pulse, tools, dir, burst_train(12.0), bridge);
        print_lags("corvane RX bridge mouth-to-ear:", burst_lags(rx.recording), 40);
        std::printf("%-44s %.1f %% of one core\n", "corvane RX bridge CPU:", rx.cpu_a);
      }
      // Sound under loss and jitter.
      struct Case {
        const char* what;
        double loss;
        int jitter;
      };
      for (const Case& c : {Case{"velmora 700 Hz tone SNR, no loss:", 0.0, 0},
                            Case{"velmora 700 Hz tone SNR, 10 % loss:", 0.10, 0},
                            Case{"velmora 700 Hz tone SNR, 0-60 ms jitter:", 0.0, 60}}) {
        if (!wanted("sound")) break;
        RunOptions o;
        o.loss = c.loss;
        o.jitter_ms = c.jitter;
        const RunResult r = run(pulse, tools, dir, tone(10.0, 700.0, 0.3), o);
        if (const char* keep = std::getenv("VOICE_BENCH_KEEP")) {
          write_raw(std::string(keep) + "." + std::to_string(static_cast<int>(c.loss * 100)) + "." +
                        std::to_string(c.jitter),
                    r.recording.right);
        }
        const std::size_t start = first_sound(r.recording.left);
        const std::size_t from = start + 2 * kRate;
        const std::size_t to =
            std::min(start + static_cast<std::size_t>(9.5 * kRate), r.recording.right.size());
        if (!r.ok || from >= to) {
          std::printf("%-44s no recording\n", c.what);
          continue;
        }
        // The injected tone as recorded is the measurement's own floor; the codec alone with
        // the same loss is what the node can reach at best.
        const double snr = tone_snr_db(r.recording.right, from, to, 700.0);
        const Spread alone = codec_alone(tone(10.0, 700.0, 0.3), c.loss, 700.0);
        std::printf("%-44s %5.1f dB  (injected tone itself: %.1f dB)\n", c.what, snr,
                    tone_snr_db(r.recording.left, from, to, 700.0));
        std::printf("%-44s %5.1f dB  (%d draws: %.1f-%.1f); velmora %+.1f dB  target >= -1 dB\n",
                    "  codec alone, same loss:", alone.median, c.loss > 0.0 ? 15 : 1, alone.low,
                    alone.high, snr - alone.median);
        print_playout(r);
        std::printf("load average: %s\n", load_average().c_str());
      }
      // The same on a loaded machine.
      if (wanted("loaded")) {
        BusyLoad load;
        std::this_thread::sleep_for(2s);
        const RunResult plain = run(pulse, tools, dir, burst_train(12.0), {});
        std::printf("loaded (%zu busy threads), load average %s:\n", load.size(),
                    load_average().c_str());
        print_lags("velmora mouth-to-ear, loopback, loaded:", burst_lags(plain.recording), 60);
        print_playout(plain);
        const RunResult r = run(pulse, tools, dir, tone(10.0, 700.0, 0.3), {});
        const std::size_t start = first_sound(r.recording.left);
        const std::size_t from = start + 2 * kRate;
        const std::size_t to =
            std::min(start + static_cast<std::size_t>(9.5 * kRate), r.recording.right.size());
        if (r.ok && from < to) {
          const double snr = tone_snr_db(r.recording.right, from, to, 700.0);
          std::printf("%-44s %5.1f dB; velmora %+.1f dB against the codec alone\n",
                      "velmora 700 Hz tone SNR, no loss, loaded:", snr,
                      snr - codec_alone(tone(10.0, 700.0, 0.3), 0.0, 700.0).median);
          print_playout(r);
        }
        std::printf("load average: %s\n", load_average().c_str());
      }
      // A 2 s stall of the receiving node.
      if (!wanted("stall")) {
        std::printf("load average after: %s\n", load_average().c_str());
        std::error_code ec;
        fs::remove_all(dir, ec);
        return status;
      }
      RunOptions stall;
      stall.stall_at_s = 4.0;
      const RunResult s = run(pulse, tools, dir, burst_train(14.0), stall);
      const std::vector<Lag> lags = burst_lags(s.recording);
      list_lags(lags);
      print_playout(s);
      // The recording starts whenever parec gets going, seconds after it was spawned: the
      // stall is placed on the injected signal's own timeline, whose first burst comes
      // kBurstPeriod after its start (off by the injector's start-up, tens of milliseconds).
      const double resumed = static_cast<double>(first_sound(s.recording.left)) / kRate -
                             static_cast<double>(kBurstPeriod) / kRate + s.stall_resumed_s;
      std::vector<double> before;
      for (const Lag& l : lags) {
        if (l.at_s < resumed - 2.5) before.push_back(l.ms);
      }
      const double normal = median(before);
      // Recovered from the first burst after which every burst is back within 10 ms of it.
      double recovered_at = NAN;
      for (auto it = lags.rbegin(); it != lags.rend() && it->at_s > resumed; ++it) {
        if (it->ms > normal + 10.0) break;
        recovered_at = it->at_s;
      }
      std::vector<double> after;
      for (const Lag& l : lags) {
        if (l.at_s > resumed + 5.0) after.push_back(l.ms);
      }
      char recovery[96];
      if (std::isnan(recovered_at)) {
        std::snprintf(recovery, sizeof recovery, "not normal again by the end (last burst %.1f ms)",
                      lags.empty() ? NAN : lags.back().ms);
      } else {
        std::snprintf(recovery, sizeof recovery, "normal again %.1f s after the stall",
                      recovered_at - resumed);
      }
      std::printf("%-44s delay before %.1f ms, 5 s after %.1f ms; %s  target <= 5 s\n",
                  "velmora 2 s stall of the receiving node:", normal, median(after), recovery);
      std::printf("load average after: %s\n", load_average().c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
