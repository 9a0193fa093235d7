// Runs the application's frame in the real window host on a private Xvfb
// display, every floating window shown: how long until the first frame is on
// screen, and how much CPU time the process takes per second while nothing
// changes (frames are drawn only when something asks for one).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/frame/create_app.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/window_host.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawnp so that Xvfb inherits
// our environment.
extern char** environ;

namespace corvane {
namespace {

using SteadyTime = std::chrono::steady_clock;

// User plus system time of the whole process, all threads included, so rendering threads count
// too. Only the difference of two readings is meaningful here.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A private X server for the run; ended with the object.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    // Starting from the process id keeps concurrent runs apart: pid 12345 starts at 400 + 345 =
    // 745. Numbers with a lock file are skipped, and only the first free one is tried.
    for (int n = 400 + getpid() % 400; n < 1000; ++n) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      // Formatted: ":" + std::to_string(n) trips a false -Wrestrict of g++ 12 at -O3.
      display_ = fmt::format(":{}", n);
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      // argv needs writable char pointers, hence the local arrays and this copy of the name.
      std::string d = display_;
      char xvfb[] = "Xvfb";
      char screen[] = "-screen";
      char zero[] = "0";
      char geometry[] = "1720x1280x24";
      char nolisten[] = "-nolisten";
      char tcp[] = "tcp";
      char* argv[] = {xvfb, d.data(), screen, zero, geometry, nolisten, tcp, nullptr};
      if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv, environ) != 0) return;
      // Up to 100 waits of 50 ms, about five seconds, for the socket clients connect through; the
      // spawn succeeding does not mean the server is listening yet.
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ok_ = std::filesystem::exists(socket);
      return;
    }
  }
  // waitpid reaps the child, so no zombie remains and the server has exited before the destructor
  // returns.
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }
  const std::string& name() const { return display_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string display_;
};

void show_everything(App& app) {
  app.settings.show_vfo_window = app.settings.show_mid_window = app.settings.show_right_window =
      true;
  app.settings.show_clock_window = app.settings.show_menu_window = app.settings.show_mem_manager =
      true;
  app.settings.show_config_window = app.settings.show_info_window = app.settings.show_csv_manager =
      true;
  app.settings.show_gains_window = true;
  app.scope.show_window = true;
  app.settings.show_keyer_window = true;
}

void BM_IdleDesktop(benchmark::State& state) {
  // Declared before the host so that it is destroyed after it: the windows close while their X
  // server still runs.
  PrivateDisplay display;
  if (!display.ok()) {
    state.SkipWithError("Xvfb could not start");
    return;
  }
  // The environment must be set before WindowHost::create, since SDL reads DISPLAY and the audio
  // driver when it initialises. LP_NUM_THREADS bounds the threads of Mesa's software renderer.
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("LP_NUM_THREADS", "2", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto dir =
      std::filesystem::temp_directory_path() / ("corvane-gui-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto previous_dir = std::filesystem::current_path();
  // Relative paths now resolve inside the scratch folder, away from the directory the benchmark
  // was started in.
  std::filesystem::current_path(dir);

  for (auto _ : state) {
    // Taken before the host exists, so the first-frame figure includes window creation, loading
    // the languages and building the app.
    const auto start = SteadyTime::now();
    HostOptions options;
    options.title = "Corvane";
    auto host = WindowHost::create(options);
    if (!host) {
      state.SkipWithError(host.error().c_str());
      break;
    }
    LanguageConfig language;
    (void)load_language_config(language, CORVANE_LANGUAGES_FILE);
    App app = create_app(std::move(language), **host, system_app_services());
    show_everything(app);

    // Atomic because the frame callback and the timer thread both touch these while run() is
    // going.
    std::atomic<std::uint64_t> frames{0};
    std::atomic<double> first_frame_ms{0};
    std::atomic<std::uint64_t> idle_frames{0};
    std::atomic<double> idle_cpu{0};
    // run() occupies this thread, so a second one samples the idle period and then ends the loop
    // with a quit event. CPU use of 0.5 s over the ten seconds is stored as 0.05.
    std::thread timer([&] {
      // Two seconds for the windows to open and settle, then ten idle ones.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const double cpu0 = cpu_seconds();
      const std::uint64_t frames0 = frames.load();
      std::this_thread::sleep_for(std::chrono::seconds(10));
      idle_cpu = (cpu_seconds() - cpu0) / 10.0;
      idle_frames = frames.load() - frames0;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    const Status status = (*host)->run([&](GuiContext& gui) {
      app.update(gui);
      // fetch_add returns the count before adding, so only the first frame sees 0 and records its
      // time.
      if (frames.fetch_add(1) == 0) {
        first_frame_ms =
            std::chrono::duration<double, std::milli>(SteadyTime::now() - start).count();
      }
    });
    // The counters below are complete only after the join, and the thread refers to locals of this
    // iteration.
    timer.join();
    if (!status) state.SkipWithError(status.error().c_str());
    state.counters["first_frame_ms"] = first_frame_ms.load();
    state.counters["idle_cpu_s_per_s"] = idle_cpu.load();
    state.counters["idle_frames_10s"] = static_cast<double>(idle_frames.load());
    state.counters["frames"] = static_cast<double>(frames.load());
  }
  // Step out of the scratch folder before deleting it.
  std::filesystem::current_path(previous_dir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
// The fixed sleeps alone take twelve seconds, so one iteration is enough and the counters, not the
// reported time, carry the result.
BENCHMARK(BM_IdleDesktop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared font atlas with the glyphs of N distinct CJK characters of
// stored names: built and stored (a first start, or new names), or read back
// from the cache file (every later start). Counters: the texture's size.
void BM_FontAtlas(benchmark::State& state) {
  const auto chars = static_cast<char32_t>(state.range(0));
  const bool cached = state.range(1) != 0;
  auto files = find_font_files();
  if (!files) {
    state.SkipWithError(files.error().c_str());
    return;
  }
  if (chars > 0 && files->fallback.empty()) {
    state.SkipWithError("no CJK fallback font");
    return;
  }
  std::vector<char32_t> glyphs;
  // A step of 7 spreads the characters from the start of the CJK ideographs: 300 of them run from
  // 0x4E00 to 0x562D.
  for (char32_t k = 0; k < chars; ++k) glyphs.push_back(0x4E00 + k * 7);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("corvane-atlas-bench-{}", getpid());
  const std::string cache = (dir / "font-atlas.bin").string();
  std::filesystem::remove_all(dir);
  // Fills the cache outside the timed loop, so that the cached case starts with a file to read.
  if (cached) (void)build_font_atlas(*files, cache, glyphs);
  int width = 0, height = 0;
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      // Deleting the previous iteration's cache forces a full build each time; the pause keeps the
      // deletion out of the figure.
      std::filesystem::remove_all(dir);
      state.ResumeTiming();
    }
    auto atlas = build_font_atlas(*files, cache, glyphs);
    if (!atlas) {
      state.SkipWithError(atlas.error().c_str());
      break;
    }
    width = (*atlas)->TexWidth;
    height = (*atlas)->TexHeight;
    forget_font_atlas(atlas->get());
  }
  state.counters["tex_w"] = width;
  state.counters["tex_h"] = height;
  // Counts one byte per pixel: a 2048 by 1024 texture gives about 2.1.
  state.counters["alpha_MB"] = static_cast<double>(width) * height / 1e6;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_FontAtlas)
    ->ArgNames({"cjk_chars", "cached"})
    ->ArgsProduct({{0, 300, 3000}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace corvane
