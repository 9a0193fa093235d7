// The two programs watched from outside, as a user's machine without a GPU
// runs them: a private Xvfb (Mesa's software GL), corvane started as its own
// process in a temporary folder whose memories.db is prepared beforehand.
//
// - Streaming: the default windows plus the spectrum, connected through the
//   status row's button to the fake radio on a pseudo-terminal, which streams
//   15 sweeps a second; corvane's CPU and Xvfb's CPU over the measured time,
//   presents per second of each window (from the lines the program
//   writes with CORVANE_PRESENT_LOG set),
//   resident memory, the time from start to the first window mapped and to
//   its first frame drawn.
// - Idle: every window shown, not connected, nothing changing.
// - velmora's idle window.
// Each case runs once per renderer: "OpenGl", "Gpu" (SDL's renderer, which
// picks OpenGL here), "Gpu" on SDL's software renderer, and "auto" (no choice
// stored: what the program picks by itself).
//
// corvane runs with the sound driver SDL picks on this machine, as a user's copy
// would (the figures include what SDL's audio costs while it runs); the driver
// is printed in the context lines ("sdl_audio_driver").
//
// Wake-ups per second (context switches, voluntary or not) of the program's
// main thread ("main_wakeups/s"), and of SDL's audio threads
// ("audio_wakeups/s": the driver's device watch, such as ALSA's hot-plug
// thread, and any device thread; 0 when SDL's audio is down). Every row but
// the automatic renderer's also gives its total CPU as a multiple of the
// automatic renderer's in the same case ("total_vs_auto").
//
// CORVANE_BENCH_PROGRAM=<path> measures another build of corvane (an older one
// for a before/after comparison) with this same harness.
//
// CPU figures are percent of one core. The measured time is 30 s
// (CORVANE_BENCH_SECONDS changes it), half of it for the renderer comparisons.
// CORVANE_BENCH_CJK_CHARS=N adds EiBi stations whose names hold N distinct
// CJK ideographs, for the cost of their glyphs in the font atlas.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "database/database.h"
#include "database/settings_table.h"
#include "fixtures/fake_radio.h"
#include "map_watch.h"
#include "support/text.h"

extern char** environ;

namespace corvane {
namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

std::string corvane_program() {
  if (const char* p = std::getenv("CORVANE_BENCH_PROGRAM"); p != nullptr && *p != '\0') return p;
  return CORVANE_PROGRAM;
}

double measured_seconds() {
  if (const char* s = std::getenv("CORVANE_BENCH_SECONDS")) {
    const double v = std::atof(s);
    if (v >= 1.0 && v <= 600.0) return v;
  }
  return 30.0;
}

// --- processes -------------------------------------------------------------

// A child process, ended (TERM, then KILL after 3 s) with the object.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        const fs::path& dir, const fs::path& output, int pass_fd = -1) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (!env.count(key)) env_text.push_back(entry);
    }
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Nothing else of ours leaks into the child (the radio's pty, the X
    // connection); `pass_fd`, when given, becomes its descriptor 3.
    if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, pass_fd >= 0 ? 4 : 3);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  Child& operator=(Child&& o) noexcept {
    if (this != &o) {
      stop();
      pid_ = o.pid_;
      o.pid_ = -1;
    }
    return *this;
  }

  pid_t pid() const { return pid_; }
  // For a child already reaped by the caller.
  void forget() { pid_ = -1; }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 60; ++i) {
      const pid_t r = waitpid(pid_, nullptr, WNOHANG);
      if (r == pid_ || r < 0) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// utime + stime of a process, in seconds.
double cpu_seconds_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double ticks = 0.0;
  // Fields after the name start at 3 (state); utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i >= 14) ticks += std::atof(f.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches of one thread so far (a thread that sleeps and is woken
// counts one; one that runs out its slice counts one too).
double switches_of(pid_t pid, const std::string& tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/status");
  std::string line;
  double n = 0.0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n += std::atof(line.c_str() + 24);
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) n += std::atof(line.c_str() + 27);
  }
  return n;
}

// Wake-ups so far of the main thread, and of the threads SDL's audio runs
// (named "SDLHotplug..." for the driver's device watch, "SDLAudio..." for an
// open device), keyed by thread id so that a thread that ends or starts
// between two samples counts only for what it did in between.
struct ThreadWakeups {
  double main = 0.0;
  std::map<std::string, double> audio;
};

ThreadWakeups wakeups_of(pid_t pid) {
  ThreadWakeups out;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tasks, ec)) {
    const std::string tid = entry.path().filename().string();
    if (tid == std::to_string(pid)) {
      out.main = switches_of(pid, tid);
      continue;
    }
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLHotplug", 0) == 0 || name.rfind("SDLAudio", 0) == 0) {
      out.audio[tid] = switches_of(pid, tid);
    }
  }
  return out;
}

double resident_mb_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// A private X server on a display number it picks itself.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(const fs::path& dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = Child({"Xvfb", "-displayfd", "3", "-screen", "0", "1720x1280x24", "-nolisten", "tcp"},
                  {}, dir, dir / "xvfb.out", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = Steady::now() + std::chrono::seconds(10);
    while (Steady::now() < deadline && poll(&p, 1, 100) >= 0) {
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  pid_t pid() const { return xvfb_.pid(); }

 private:
  Child xvfb_;
  std::string name_;
};

// The program's last present line so far. With CORVANE_PRESENT_LOG set it
// writes, at most once a second while it draws, a line
// "presents t=<seconds> frames=<n> <window id>=<presents so far> ...".
struct PresentLine {
  double t = 0;
  double frames = 0;
  std::map<std::string, double> counts;
};

std::optional<PresentLine> last_present_line(const fs::path& output) {
  std::ifstream in(output);
  std::string line;
  std::optional<PresentLine> last;
  while (std::getline(in, line)) {
    if (line.rfind("presents ", 0) != 0) continue;
    std::istringstream words(line.substr(9));
    PresentLine p;
    std::string word;
    bool complete = false;
    while (words >> word) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) break;
      const std::string key = word.substr(0, eq);
      const double value = std::atof(word.c_str() + eq + 1);
      if (key == "t") {
        p.t = value;
      } else if (key == "frames") {
        p.frames = value;
      } else {
        p.counts[key] = value;
        complete = true;
      }
    }
    if (complete && in.good()) last = p;  // a line still being written has no end yet
  }
  return last;
}

// --- the fake radio's sweeps -------------------------------------------------

// Sends 15 sweeps a second while the program has the scope output on: a noise
// floor with a peak that drifts, so every sweep differs.
class SweepSource {
 public:
  explicit SweepSource(testing::FakeRadio& radio) : radio_(radio), thread_([this] { run(); }) {}
  ~SweepSource() {
    stop_ = true;
    thread_.join();
  }
  std::uint64_t sent() const { return sent_.load(); }

 private:
  void run() {
    std::uint32_t seed = 12345;
    auto next = Steady::now();
    const auto period = std::chrono::duration_cast<Steady::duration>(std::chrono::seconds(1)) / 15;
    int k = 0;
    while (!stop_) {
      std::this_thread::sleep_until(next);
      next += period;
      if (!radio_.scope_output()) continue;
      testing::Bytes points(475);
      for (std::size_t i = 0; i < points.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int peak = 100 - std::min<int>(100, std::abs(static_cast<int>(i) - (k * 3) % 475));
        points[i] =
            static_cast<std::uint8_t>(std::min(160, 20 + static_cast<int>(seed >> 28) + peak));
      }
      ++k;
      if (radio_.send_scope_sweep(points)) ++sent_;
    }
  }

  testing::FakeRadio& radio_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

// --- the cases ----------------------------------------------------------------

enum class Renderer { Auto, OpenGl, Gpu, GpuSoftware };

const char* renderer_name(Renderer r) {
  switch (r) {
    case Renderer::Auto:
      return "auto";
    case Renderer::OpenGl:
      return "OpenGl";
    case Renderer::Gpu:
      return "Gpu";
    case Renderer::GpuSoftware:
      return "Gpu/software";
  }
  return "?";
}

const char* const kWindowFlags[] = {"show_vfo_window",   "show_mid_window",    "show_right_window",
                                    "show_keyer_window", "show_clock_window",  "show_menu_window",
                                    "show_mem_manager",  "show_config_window", "show_info_window",
                                    "show_csv_manager",  "show_gains_window",  "scope_show_window"};

struct Workspace {
  fs::path dir;
  Workspace() {
    dir = fs::temp_directory_path() / ("corvane-desktop-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

int cjk_chars() {
  const char* s = std::getenv("CORVANE_BENCH_CJK_CHARS");
  return s ? std::clamp(std::atoi(s), 0, 20000) : 0;
}

// Stations of ten ideographs each, taken in turn from the common block.
bool add_cjk_stations(const std::string& db_path, int chars) {
  if (chars == 0) return true;
  auto db = open_database(db_path);
  if (!db || !db->exec("BEGIN")) return false;
  for (int first = 0; first < chars; first += 10) {
    std::string name;
    for (int k = first; k < std::min(chars, first + 10); ++k) {
      append_utf8(name, static_cast<char32_t>(0x4E00 + k * 7));
    }
    auto stmt = db->prepare(
        "INSERT INTO eibi (frequency, station, time, language, target) VALUES (?1, ?2, "
        "'0000-2400', 'M', 'AS')");
    if (!stmt || !stmt->bind_int64(1, 6000000 + first * 500) || !stmt->bind_text(2, name) ||
        stmt->step() != StepResult::Done) {
      return false;
    }
  }
  // One commit: a sync per row would still be going on when the program starts.
  return db->exec("COMMIT").ok();
}

bool prepare_settings(const fs::path& dir, Renderer renderer, bool every_window,
                      const std::string& port) {
  const std::string db = (dir / "memories.db").string();
  (void)init_database(db);
  if (!add_cjk_stations(db, cjk_chars())) return false;
  std::vector<SettingPair> pairs = {
      {"port_name", port}, {"baud_rate", "115200"}, {"connection_mode", "0"}};
  if (every_window) {
    for (const char* key : kWindowFlags) pairs.emplace_back(key, "1");
  } else {
    pairs.emplace_back("scope_show_window", "1");
    pairs.emplace_back("scope_enabled", "1");
  }
  if (renderer == Renderer::OpenGl) pairs.emplace_back("graphics_renderer", "OpenGl");
  if (renderer == Renderer::Gpu || renderer == Renderer::GpuSoftware) {
    pairs.emplace_back("graphics_renderer", "Gpu");
  }
  return save_settings_batch(pairs, db).ok();
}

int run_tool(const std::vector<std::string>& argv, const std::string& display) {
  Child tool(argv, {{"DISPLAY", display}}, fs::current_path(), "/dev/null");
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(tool.pid(), &status, WNOHANG) == tool.pid()) {
      tool.forget();  // reaped here: nothing left to end
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return -1;
}

struct Sample {
  double cpu = 0;
  double xvfb = 0;
  std::optional<PresentLine> presents;
  ThreadWakeups wakeups;
};

Sample sample(pid_t program, pid_t xvfb, const fs::path& output) {
  return Sample{cpu_seconds_of(program), cpu_seconds_of(xvfb), last_present_line(output),
                wakeups_of(program)};
}

// Total CPU of the automatic renderer's row of each case, measured first.
std::map<std::string, double>& auto_totals() {
  static std::map<std::string, double> totals;
  return totals;
}

void report(benchmark::State& state, const Sample& a, const Sample& b, double seconds,
            pid_t program) {
  const double cpu = 100.0 * (b.cpu - a.cpu) / seconds;
  const double xvfb = 100.0 * (b.xvfb - a.xvfb) / seconds;
  state.counters["cpu_%"] = cpu;
  state.counters["xvfb_%"] = xvfb;
  state.counters["total_%"] = cpu + xvfb;
  state.counters["rss_MB"] = resident_mb_of(program);
  state.counters["main_wakeups/s"] = (b.wakeups.main - a.wakeups.main) / seconds;
  double audio = 0;
  for (const auto& [tid, n] : b.wakeups.audio) {
    const auto before = a.wakeups.audio.find(tid);
    audio += n - (before != a.wakeups.audio.end() ? before->second : 0.0);
  }
  state.counters["audio_wakeups/s"] = audio / seconds;
  double all = 0;
  std::string per_window;
  if (b.presents) {
    // Rates over the span between the program's own lines, which bracket the
    // measure; no new line means nothing was drawn.
    const PresentLine& last = *b.presents;
    const PresentLine first = a.presents.value_or(PresentLine{});
    const double span = last.t - first.t;
    state.counters["frames/s"] = span > 0 ? (last.frames - first.frames) / span : 0.0;
    for (const auto& [id, n] : last.counts) {
      const double before = first.counts.count(id) ? first.counts.at(id) : 0.0;
      const double rate = span > 0 ? (n - before) / span : 0.0;
      all += rate;
      char text[96];
      std::snprintf(text, sizeof text, "%s%s %.1f", per_window.empty() ? "" : ", ", id.c_str(),
                    rate);
      per_window += text;
    }
  }
  state.counters["presents/s"] = all;
  state.SetLabel(per_window.empty() ? "no present" : per_window);
}

void corvane_case(benchmark::State& state, Renderer renderer, bool streaming) {
  // The program's own choice gets the whole time; the comparisons half of it.
  const double seconds = measured_seconds() / (renderer == Renderer::Auto ? 1.0 : 2.0);
  for (auto _ : state) {
    Workspace ws;
    PrivateDisplay display(ws.dir);
    if (!display.ok()) {
      state.SkipWithError("Xvfb could not start");
      return;
    }
    testing::FakeRadio::Options options;
    options.sweep_interval = std::chrono::hours(1);  // the source below paces them
    auto radio = testing::FakeRadio::start(options);
    if (!radio) {
      state.SkipWithError("fake radio could not start");
      return;
    }
    if (!prepare_settings(ws.dir, renderer, !streaming, (*radio)->port_path())) {
      state.SkipWithError("memories.db could not be prepared");
      return;
    }
    SweepSource sweeps(**radio);
    std::map<std::string, std::string> env = {{"DISPLAY", display.name()},
                                              {"CORVANE_PRESENT_LOG", "1"}};
    if (renderer == Renderer::GpuSoftware) {
      // SDL's own rasteriser, its picture put on the X server's shared memory
      // image rather than drawn as a GL texture (SDL's default on X11).
      env["SDL_RENDER_DRIVER"] = "software";
      env["SDL_FRAMEBUFFER_ACCELERATION"] = "0";
    }

    MapWatch watch(display.name());
    const auto start = Steady::now();
    Child program({corvane_program()}, env, ws.dir, ws.dir / "corvane.out");
    const auto mapped = watch.first_map(milliseconds(15000));
    if (!mapped) {
      state.SkipWithError("no window was mapped");
      return;
    }
    state.counters["first_map_ms"] =
        std::chrono::duration<double, std::milli>(*mapped - start).count();
    // The first picture: the program writes its first present line with its
    // first frame (polled every 2 ms, so up to 2 ms late).
    for (int i = 0; i < 5000; ++i) {
      if (last_present_line(ws.dir / "corvane.out")) {
        state.counters["first_frame_ms"] =
            std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        break;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }

    // Let every window open and draw.
    std::this_thread::sleep_for(milliseconds(2000));
    if (streaming) {
      // The connect button is the rightmost item of the status row.
      bool streaming_on = false;
      for (int attempt = 0; attempt < 3 && !streaming_on; ++attempt) {
        run_tool({"xdotool", "mousemove", "872", "19", "click", "1", "mousemove", "1700", "1260"},
                 display.name());
        for (int i = 0; i < 100 && !streaming_on; ++i) {
          std::this_thread::sleep_for(milliseconds(100));
          streaming_on = (*radio)->scope_output();
        }
      }
      if (!streaming_on) {
        state.SkipWithError("corvane did not turn the scope stream on");
        return;
      }
      // The state push and the first sweeps settle.
      std::this_thread::sleep_for(milliseconds(2000));
    }
    const fs::path log = ws.dir / "corvane.out";
    const std::uint64_t sweeps0 = sweeps.sent();
    const Sample a = sample(program.pid(), display.pid(), log);
    const auto t0 = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Sample b = sample(program.pid(), display.pid(), log);
    const double elapsed = std::chrono::duration<double>(Steady::now() - t0).count();
    report(state, a, b, elapsed, program.pid());
    const std::string case_name = streaming ? "streaming" : "idle_all";
    const double total = state.counters["total_%"];
    if (renderer == Renderer::Auto) {
      auto_totals()[case_name] = total;
    } else if (const auto it = auto_totals().find(case_name);
               it != auto_totals().end() && it->second > 0) {
      state.counters["total_vs_auto"] = total / it->second;
    }
    // CORVANE_BENCH_SHOTS=<folder>: a picture of the screen at the end of each
    // measure, to look at what was measured.
    if (const char* shots = std::getenv("CORVANE_BENCH_SHOTS")) {
      std::string name = std::string(streaming ? "streaming-" : "idle-") + renderer_name(renderer);
      std::replace(name.begin(), name.end(), '/', '-');  // "Gpu/software"
      const fs::path shot = fs::path(shots) / (name + ".png");
      run_tool({"import", "-window", "root", shot.string()}, display.name());
    }
    if (streaming) {
      state.counters["sweeps/s"] = static_cast<double>(sweeps.sent() - sweeps0) / elapsed;
    }
    if (!program.running()) state.SkipWithError("corvane ended during the measure");
    program.stop();
  }
  state.counters["load_1min"] = std::atof(load_average().c_str());
}

void BM_VelmoraIdle(benchmark::State& state) {
  const double seconds = measured_seconds();
  for (auto _ : state) {
    Workspace ws;
    PrivateDisplay display(ws.dir);
    if (!display.ok()) {
      state.SkipWithError("Xvfb could not start");
      return;
    }
    Child program({VELMORA_PROGRAM}, {{"DISPLAY", display.name()}, {"SDL_AUDIODRIVER", "dummy"}},
                  ws.dir, ws.dir / "velmora.out");
    std::this_thread::sleep_for(milliseconds(2000));
    const Sample a = sample(program.pid(), display.pid(), {});
    const auto t0 = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Sample b = sample(program.pid(), display.pid(), {});
    const double elapsed = std::chrono::duration<double>(Steady::now() - t0).count();
    report(state, a, b, elapsed, program.pid());
    state.SetLabel("");
    if (!program.running()) state.SkipWithError("velmora ended during the measure");
  }
  state.counters["load_1min"] = std::atof(load_average().c_str());
}

// The sound driver SDL picks here with this environment: the one corvane gets.
std::string sdl_audio_driver() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("none (") + SDL_GetError() + ")";
  const char* name = SDL_GetCurrentAudioDriver();
  std::string driver = name != nullptr ? name : "none";
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return driver;
}

// Registered by name: streaming and idle for each renderer, then velmora.
const bool registered = [] {
  benchmark::AddCustomContext("sdl_audio_driver", sdl_audio_driver());
  benchmark::AddCustomContext("corvane_program", corvane_program());
  const Renderer all[] = {Renderer::Auto, Renderer::OpenGl, Renderer::Gpu, Renderer::GpuSoftware};
  for (const bool streaming : {true, false}) {
    for (const Renderer r : all) {
      const std::string name =
          std::string(streaming ? "corvane_streaming/" : "corvane_idle_all/") + renderer_name(r);
      benchmark::RegisterBenchmark(
          name.c_str(),
          [r, streaming](benchmark::State& state) { corvane_case(state, r, streaming); })
          ->Iterations(1)
          ->Unit(benchmark::kSecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("velmora_idle", BM_VelmoraIdle)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace corvane
