// The window host under a window system that frames its windows: a private
// X server with openbox, started and ended by the test. A floating window shown
// again keeps within the screen from its first frame, before the window
// system has framed it anew.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/view_layout/window_host.h"

extern char** environ;

namespace corvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

std::optional<std::string> on_path(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / tool;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

// Ends a child: TERM, then KILL when it has not ended within two seconds.
void end_child(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = steady_clock::now() + seconds(2);
  while (steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// An X server of 800 x 600 that picks its own display number, and openbox on it.
class FramingDisplay {
 public:
  ~FramingDisplay() {
    end_child(wm_);
    end_child(server_);
  }

  // The display name, or why there is none.
  std::optional<std::string> start(std::string& why) {
    const std::optional<std::string> xvfb = on_path("Xvfb");
    const std::optional<std::string> openbox = on_path("openbox");
    if (!xvfb || !openbox) {
      why = "Xvfb or openbox missing (scripts/install-deps.sh)";
      return std::nullopt;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why = "pipe";
      return std::nullopt;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> args = {*xvfb, "-displayfd", fd_text, "-noreset",  "-nolisten",
                                     "tcp", "-screen",    "0",     "800x600x24"};
    server_ = spawn(args);
    close(fds[1]);
    std::string number;
    const auto deadline = steady_clock::now() + seconds(20);
    while (steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      why = "the X server did not start";
      return std::nullopt;
    }
    std::string display = ":";
    display.append(number, 0, number.find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    wm_ = spawn({*openbox});
    return display;
  }

 private:
  static pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  pid_t server_ = -1;
  pid_t wm_ = -1;
};

SDL_Window* window_titled(const std::string& title) {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && title == SDL_GetWindowTitle(w)) return w;
  }
  return nullptr;
}

struct Frame {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool known() const { return top != 0 || left != 0 || bottom != 0 || right != 0; }
};

Frame frame_of(SDL_Window* w) {
  Frame f;
  if (!w || SDL_GetWindowBordersSize(w, &f.top, &f.left, &f.bottom, &f.right) != 0) return {};
  return f;
}

void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// The communication settings window on a small screen: its minimum is taller
// than the screen, and its size as saved after the first opening too. Opened,
// framed, hidden, and shown again with that saved size: in the frame that
// shows it again, it is already given a size and a minimum that fit the
// screen with its title bar and borders, as when it first opened.
TEST(WindowHostFramingTest, AWindowShownAgainFitsTheScreenBeforeItIsFramedAnew) {
  FramingDisplay display;
  std::string why;
  if (!display.start(why)) GTEST_SKIP() << why;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("LP_NUM_THREADS", "2", 1);
  HostOptions options;
  options.title = "main bar";
  options.inner_size = Vec2f{600, 45};
  auto created = WindowHost::create(options);
  ASSERT_TRUE(created.ok()) << created.error();
  WindowHost& host = **created;

  enum class Phase { WaitForWm, FirstOpening, Hidden, ShownAgain, Done };
  Phase phase = Phase::WaitForWm;
  const auto deadline = steady_clock::now() + seconds(60);
  Frame first_frame;
  int settled = 0;
  std::optional<steady_clock::time_point> hidden_at;
  int main_bottom = 0;
  int size_h = 0, min_h = 0;
  bool timed_out = false;
  std::atomic<bool> done{false};
  // Frames come one after the other while the test waits on the window
  // system; every wait ends at the deadline.
  std::thread ticker([&] {
    while (!done) {
      if (steady_clock::now() > deadline + seconds(5)) {
        push_quit();
        return;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
  });
  ViewportOptions dialog;
  dialog.title = "settings";
  dialog.min_inner_size = Vec2f{533, 742};
  const Status ran = host.run([&](GuiContext& gui) {
    gui.request_redraw();
    if (steady_clock::now() > deadline) {
      timed_out = true;
      push_quit();
      return;
    }
    SDL_Window* main = window_titled("main bar");
    SDL_Window* win = window_titled("settings");
    switch (phase) {
      case Phase::WaitForWm:
        if (frame_of(main).known()) phase = Phase::FirstOpening;
        break;
      case Phase::FirstOpening: {
        ViewportOptions first = dialog;
        if (!win) {
          first.position = Vec2f{200, 60};
          first.inner_size = Vec2f{380, 480};
        }
        gui.show_viewport("settings", first, [](GuiContext&) {});
        win = window_titled("settings");
        if (frame_of(win).known()) {
          first_frame = frame_of(win);
          // The host keeps it on the screen for a few frames once framed.
          if (++settled > 15) phase = Phase::Hidden;
        }
        break;
      }
      case Phase::Hidden:
        // Not shown: hidden at the end of this frame. Shown again once the
        // window system has taken its frame off (or a second later).
        if (!hidden_at) hidden_at = steady_clock::now();
        if (!frame_of(win).known() || steady_clock::now() - *hidden_at > seconds(1)) {
          phase = Phase::ShownAgain;
        }
        break;
      case Phase::ShownAgain: {
        ViewportOptions again = dialog;
        again.position = Vec2f{200, 60};
        again.inner_size = Vec2f{533, 742};  // as tracked and saved while it was open
        gui.show_viewport("settings", again, [](GuiContext&) {});
        phase = Phase::Done;
        break;
      }
      case Phase::Done: {
        // What the frame that showed it again asked for, before this frame's
        // own fitting.
        int x = 0, y = 0, w = 0, h = 0, min_w = 0;
        SDL_GetWindowPosition(main, &x, &y);
        SDL_GetWindowSize(main, &w, &h);
        main_bottom = y + h + frame_of(main).bottom;
        SDL_GetWindowSize(win, &w, &size_h);
        SDL_GetWindowMinimumSize(win, &min_w, &min_h);
        push_quit();
        break;
      }
    }
  });
  done = true;
  ticker.join();
  ASSERT_TRUE(ran.ok()) << ran.error();
  ASSERT_FALSE(timed_out) << "the window system did not frame the windows in time";
  ASSERT_TRUE(first_frame.known());
  const int room = 600 - main_bottom - first_frame.top - first_frame.bottom;
  EXPECT_LE(size_h, room) << "asked taller than the screen holds with its title bar";
  EXPECT_LE(min_h, room) << "a minimum taller than the screen holds with its title bar";
  EXPECT_GE(min_h, room - 2) << "the minimum fills the height the screen has";
}

}  // namespace
}  // namespace corvane
