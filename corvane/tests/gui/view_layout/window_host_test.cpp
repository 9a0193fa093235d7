#include "gui/view_layout/window_host.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"

namespace corvane {
namespace {

SDL_Window* window_titled(const std::string& title) {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && title == SDL_GetWindowTitle(w)) return w;
  }
  return nullptr;
}

void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

ViewportOptions titled(const char* title) {
  ViewportOptions o;
  o.title = title;
  return o;
}

// Ends a run that would otherwise never end (a test failure, not a hang).
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) {
    thread_ = std::thread([this, limit] {
      const auto end = std::chrono::steady_clock::now() + limit;
      while (!done_ && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!done_) {
        fired_ = true;
        push_quit();
      }
    });
  }
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

class WindowHostTest : public ::testing::TestWithParam<RendererChoice> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    HostOptions options;
    options.title = "main bar";
    options.renderer = GetParam().kind;
    options.software_renderer = GetParam().software;
    auto host = WindowHost::create(options);
    if (!host) GTEST_SKIP() << "no window system here: " << host.error();
    host_ = std::move(*host);
  }

  // Runs the loop; `frame` gets the frame number (from 1).
  void run(const std::function<void(GuiContext&, int)>& frame) {
    Watchdog watchdog(std::chrono::seconds(20));
    int n = 0;
    const Status st = host_->run([&](GuiContext& gui) { frame(gui, ++n); });
    EXPECT_TRUE(st.ok());
    EXPECT_FALSE(watchdog.fired()) << "the loop did not end by itself";
  }

  std::unique_ptr<WindowHost> host_;
};

TEST_P(WindowHostTest, AWorkerRequestWakesTheIdleLoop) {
  std::atomic<int> frames{0};
  std::atomic<int> frames_when_woken{-1};
  std::atomic<int> idle_growth{-1};
  WakerPtr waker = host_->waker();
  std::thread worker([&] {
    // Wait until the loop has settled (no frame for 300 ms), bounded.
    int last = -1;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Settled: the first frame is drawn and no frame came since.
      if (frames.load() > 0 && frames.load() == last) break;
      last = frames.load();
    }
    const int before = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    idle_growth = frames.load() - before;
    frames_when_woken = frames.load();
    waker->request_redraw();
  });
  run([&](GuiContext& gui, int) {
    ++frames;
    gui.show_viewport("floating", titled("floating"), [](GuiContext&) {});
    if (frames_when_woken.load() >= 0) push_quit();
  });
  worker.join();
  ASSERT_GE(frames_when_woken.load(), 1);
  EXPECT_GT(frames.load(), frames_when_woken.load());
  // A loop that spins would draw dozens of frames in that time.
  EXPECT_LE(idle_growth.load(), 2);
}

// A wake-up taken between frames costs a frame only when what it brought
// asks for one.
TEST_P(WindowHostTest, AWakeTakenBetweenFramesBuildsAFrameOnlyWhenAskedTo) {
  constexpr int kSilentWakes = 20;
  std::atomic<int> frames{0};
  std::atomic<int> wakes_taken{0};
  std::atomic<bool> ask{false};
  std::atomic<int> frames_after_silent_wake{-1};
  std::atomic<int> frames_before_asking{-1};
  std::atomic<int> wake_lost{0};
  WakerPtr waker = host_->waker();
  // One deadline for the whole exchange; each wait ends on its event. A loop
  // takes a wake-up within milliseconds: two seconds without is a lost one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  auto wait_for = [deadline](const std::function<bool()>& done) {
    const auto until =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  std::thread worker([&] {
    // Settled: the first frame is drawn and none came for 300 ms.
    int last = -1;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (frames.load() > 0 && frames.load() == last) break;
      last = frames.load();
    }
    // Twenty wake-ups that bring nothing, each taken before the next: a loop
    // that draws for each draws twenty frames; a stray window event may still
    // cost one or two.
    const int before = frames.load();
    for (int i = 1; i <= kSilentWakes; ++i) {
      waker->request_redraw();
      if (!wait_for([&] { return wakes_taken.load() >= i; })) {
        // A wake-up never taken (or the one before never marked as taken,
        // which swallows this one): nothing more to learn.
        wake_lost = i;
        push_quit();
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    frames_after_silent_wake = frames.load() - before;
    frames_before_asking = frames.load();
    ask = true;
    waker->request_redraw();
  });
  Watchdog watchdog(std::chrono::seconds(20));
  const Status st = host_->run(
      [&](GuiContext& gui) {
        ++frames;
        gui.show_viewport("floating", titled("floating"), [](GuiContext&) {});
        if (ask.load() && frames.load() > frames_before_asking.load()) push_quit();
      },
      [&](GuiContext& gui) {
        ++wakes_taken;
        if (ask.load()) gui.request_redraw();
      });
  worker.join();
  EXPECT_TRUE(st.ok());
  ASSERT_EQ(wake_lost.load(), 0) << "wake-up " << wake_lost.load() << " never reached the loop";
  EXPECT_FALSE(watchdog.fired()) << "the asked frame never came";
  EXPECT_LE(frames_after_silent_wake.load(), 4) << "wake-ups that asked for nothing drew";
  EXPECT_GE(wakes_taken.load(), kSilentWakes + 1);
}

TEST_P(WindowHostTest, WindowsNotDrawnAreHiddenAndCommandsMoveThem) {
  bool a_shown = false, b_hidden = false;
  int ax = 0, ay = 0, aw = 0, ah = 0;
  run([&](GuiContext& gui, int n) {
    gui.request_redraw();
    ViewportOptions a;
    a.title = "window a";
    if (n == 1) {
      a.position = Vec2f{50, 60};
      a.inner_size = Vec2f{300, 200};
    }
    gui.show_viewport("a", a, [](GuiContext&) {});
    if (n == 1) gui.show_viewport("b", titled("window b"), [](GuiContext&) {});
    if (n == 2) {
      gui.send_viewport_command_to("a", ViewportCommand::outer_position(70, 80));
      gui.send_viewport_command_to("a", ViewportCommand::inner_size(320, 240));
    }
    if (n == 3) {
      SDL_Window* wa = window_titled("window a");
      SDL_Window* wb = window_titled("window b");
      ASSERT_NE(wa, nullptr);
      ASSERT_NE(wb, nullptr);
      a_shown = (SDL_GetWindowFlags(wa) & SDL_WINDOW_SHOWN) != 0;
      b_hidden = (SDL_GetWindowFlags(wb) & SDL_WINDOW_SHOWN) == 0;
      SDL_GetWindowPosition(wa, &ax, &ay);
      SDL_GetWindowSize(wa, &aw, &ah);
      push_quit();
    }
  });
  EXPECT_TRUE(a_shown);
  EXPECT_TRUE(b_hidden);
  EXPECT_EQ(ax, 70);
  EXPECT_EQ(ay, 80);
  EXPECT_EQ(aw, 320);
  EXPECT_EQ(ah, 240);
}

TEST_P(WindowHostTest, ASizeAskedEveryFramePlacesTheWindowOnce) {
  int w = 0, h = 0;
  run([&](GuiContext& gui, int n) {
    gui.request_redraw();
    ViewportOptions gains = titled("gains");
    gains.inner_size = Vec2f{320, 540};
    gui.show_viewport("gains", gains, [](GuiContext&) {});
    // The user resizes it.
    if (n == 2) gui.send_viewport_command_to("gains", ViewportCommand::inner_size(400, 600));
    if (n == 5) {
      SDL_Window* win = window_titled("gains");
      ASSERT_NE(win, nullptr);
      SDL_GetWindowSize(win, &w, &h);
      push_quit();
    }
  });
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 600);
}

TEST_P(WindowHostTest, InputReachesOnlyItsOwnWindowWithTheRepeatFlag) {
  InputLog a_input, root_input;
  bool a_close = false, a_close_again = false;
  run([&](GuiContext& gui, int n) {
    gui.request_redraw();
    if (n == 3) root_input = gui.viewport_info().input;
    gui.show_viewport("a", titled("window a"), [&](GuiContext& g) {
      if (n == 3) {
        a_input = g.viewport_info().input;
        a_close = g.viewport_info().close_requested;
      }
      if (n == 4) a_close_again = g.viewport_info().close_requested;
    });
    if (n == 2) {
      SDL_Window* wa = window_titled("window a");
      ASSERT_NE(wa, nullptr);
      const Uint32 id = SDL_GetWindowID(wa);
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = id;
      e.key.state = SDL_PRESSED;
      e.key.repeat = 1;
      e.key.keysym.sym = SDLK_SPACE;
      e.key.keysym.scancode = SDL_SCANCODE_SPACE;
      SDL_PushEvent(&e);
      SDL_Event wheel{};
      wheel.type = SDL_MOUSEWHEEL;
      wheel.wheel.windowID = id;
      wheel.wheel.y = 1;
      wheel.wheel.preciseY = 0.5f;
      SDL_PushEvent(&wheel);
      SDL_Event close{};
      close.type = SDL_WINDOWEVENT;
      close.window.windowID = id;
      close.window.event = SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&close);
    }
    if (n == 4) push_quit();
  });
  ASSERT_EQ(a_input.key_events.size(), 1u);
  EXPECT_EQ(a_input.key_events[0].key, static_cast<std::int32_t>(Key::Space));
  EXPECT_TRUE(a_input.key_events[0].pressed);
  EXPECT_TRUE(a_input.key_events[0].repeat);
  EXPECT_FLOAT_EQ(a_input.wheel_y, 0.5f);
  EXPECT_TRUE(root_input.key_events.empty());
  EXPECT_TRUE(a_close);
  EXPECT_FALSE(a_close_again);
}

TEST_P(WindowHostTest, QuitRequestIsSeenByOneLastFrameOfTheMainBar) {
  int frames = 0;
  bool closing_seen = false;
  run([&](GuiContext& gui, int n) {
    frames = n;
    if (gui.viewport_info().close_requested) closing_seen = true;
    if (n == 1) push_quit();
  });
  EXPECT_TRUE(closing_seen);
  EXPECT_EQ(frames, 2);
}

TEST_P(WindowHostTest, DelayedRedrawComesAfterItsDelay) {
  std::chrono::steady_clock::time_point asked;
  std::chrono::steady_clock::duration gap{};
  run([&](GuiContext& gui, int n) {
    if (n == 1) {
      asked = std::chrono::steady_clock::now();
      gui.request_redraw_after(std::chrono::milliseconds(200));
    } else if (n >= 2 && gap == std::chrono::steady_clock::duration{}) {
      // Frame 2 may still be the start-up's own; the timer's frame follows.
      if (std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(200)) {
        gap = std::chrono::steady_clock::now() - asked;
        push_quit();
      } else if (n > 10) {
        push_quit();
      }
    }
  });
  EXPECT_GE(gap, std::chrono::milliseconds(200));
}

void push_window_event(const std::string& title, Uint8 event) {
  SDL_Window* w = window_titled(title);
  ASSERT_NE(w, nullptr) << title;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(w);
  e.window.event = event;
  SDL_PushEvent(&e);
}

// Hover works on every window as on any desktop: after a click in one window,
// the pointer over another one is seen there, without a click first, and is
// gone from it once it leaves.
TEST_P(WindowHostTest, PointerOverAWindowNotClickedLastIsSeenThere) {
  std::optional<ImVec2> in_b_after_move;
  bool b_hovered_rect = false;
  std::optional<ImVec2> in_b_after_leave;
  run([&](GuiContext& gui, int n) {
    gui.request_redraw();
    gui.show_viewport("a", titled("window a"), [](GuiContext&) {});
    gui.show_viewport("b", titled("window b"), [&](GuiContext&) {
      const ImVec2 p = ImGui::GetIO().MousePos;
      const std::optional<ImVec2> seen =
          ImGui::IsMousePosValid(&p) ? std::optional<ImVec2>(p) : std::nullopt;
      if (n == 4) {
        in_b_after_move = seen;
        b_hovered_rect = ImGui::IsMouseHoveringRect(ImVec2(20, 10), ImVec2(40, 30), false);
      }
      if (n == 6) in_b_after_leave = seen;
    });
    if (n == 2) {
      SDL_Window* wa = window_titled("window a");
      SDL_Window* wb = window_titled("window b");
      ASSERT_TRUE(wa && wb);
      // A click in window a, which takes the keyboard focus...
      for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event click{};
        click.type = type;
        click.button.windowID = SDL_GetWindowID(wa);
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        click.button.clicks = 1;
        click.button.x = 10;
        click.button.y = 10;
        SDL_PushEvent(&click);
      }
      SDL_SetWindowInputFocus(wa);
      // ...then the pointer moves over window b.
      push_window_event("window b", SDL_WINDOWEVENT_ENTER);
      SDL_Event motion{};
      motion.type = SDL_MOUSEMOTION;
      motion.motion.windowID = SDL_GetWindowID(wb);
      motion.motion.x = 30;
      motion.motion.y = 20;
      SDL_PushEvent(&motion);
    }
    if (n == 4) push_window_event("window b", SDL_WINDOWEVENT_LEAVE);
    if (n == 6) push_quit();
  });
  ASSERT_TRUE(in_b_after_move.has_value()) << "the pointer over window b is not seen there";
  EXPECT_FLOAT_EQ(in_b_after_move->x, 30.0f);
  EXPECT_FLOAT_EQ(in_b_after_move->y, 20.0f);
  EXPECT_TRUE(b_hovered_rect);
  EXPECT_FALSE(in_b_after_leave.has_value()) << "a pointer that left still hovers";
}

TEST_P(WindowHostTest, OnlyWindowsWhoseDrawingChangedArePresented) {
  struct Counts {
    std::uint64_t root = 0, a = 0, b = 0;
  };
  const auto counts = [&] {
    return Counts{host_->presents_of(kRootViewportId), host_->presents_of("a"),
                  host_->presents_of("b")};
  };
  const auto added = [](const Counts& before, const Counts& after) {
    return std::to_string(after.root - before.root) + " " + std::to_string(after.a - before.a) +
           " " + std::to_string(after.b - before.b);
  };
  std::vector<std::uint32_t> pixels(8 * 8, 0xFF0000FFu);
  GuiTexture texture;
  std::string a_text = "A";
  // What each step's frame added to the presents of the main bar, window a
  // and window b, read on the next frame.
  std::vector<std::string> results;
  int step = -1;
  int settle_frames = 0;
  Counts before;
  run([&](GuiContext& gui, int n) {
    gui.request_redraw();
    const Counts now = counts();
    if (step < 0) {
      // Settling: until a frame presents nothing.
      if (n > 2 && added(before, now) == "0 0 0") step = 0;
      if (++settle_frames > 40) {
        ADD_FAILURE() << "the windows never settled";
        push_quit();
      }
    } else {
      results.push_back(added(before, now));
      ++step;
    }
    before = now;
    // A window event pushed in one frame reaches the host before the next.
    switch (step) {
      case 2:
        a_text = "A2";
        break;
      case 3:
        push_window_event("window b", SDL_WINDOWEVENT_EXPOSED);
        break;
      case 5:
        push_window_event("window a", SDL_WINDOWEVENT_SIZE_CHANGED);
        break;
      case 7:
        push_window_event("window b", SDL_WINDOWEVENT_FOCUS_GAINED);
        break;
      case 9:
        // Same texture, new pixels.
        pixels.assign(pixels.size(), 0xFF00FF00u);
        break;
      case 10:
        push_quit();
        break;
      default:  // nothing changes
        break;
    }
    gui.show_viewport("a", titled("window a"), [&](GuiContext& g) {
      if (!texture.id || step == 9) g.update_texture(texture, 8, 8, pixels.data());
      ImGui::TextUnformatted(a_text.c_str());
      ImGui::Image(texture.id, ImVec2(8, 8));
    });
    gui.show_viewport("b", titled("window b"), [](GuiContext&) { ImGui::TextUnformatted("B"); });
  });
  EXPECT_EQ(results, (std::vector<std::string>{
                         "0 0 0",  // nothing new
                         "0 0 0",  // nothing new
                         "0 1 0",  // a's text changed
                         "0 0 0",  // (b's expose queued)
                         "0 0 1",  // b exposed
                         "0 0 0",  // (a's resize queued)
                         "0 1 0",  // a resized
                         "0 0 0",  // (b's focus queued)
                         "0 0 1",  // b focused
                         "0 1 0",  // a's texture replaced
                         "0 0 0",  // closing frame
                     }));
}

// Binding the one GL context to a window costs round trips to the display
// (and, on a software GL driver, a new shared memory image for the window):
// a frame binds it to the windows it presents and to no other, so a frame
// that presents the same window as the one before binds nothing at all.
TEST_P(WindowHostTest, TheGlContextGoesOnlyToTheWindowsThatPresent) {
  if (GetParam().kind != RendererKind::OpenGl) GTEST_SKIP() << "GL windows only";
  std::string a_text = "A";
  std::string b_text = "B";
  const auto bound = [] {
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    return std::string(w ? SDL_GetWindowTitle(w) : "(none)");
  };
  // The window bound after each step's frame, and the presents it made
  // (main bar, a, b), read on the next frame.
  std::vector<std::string> results;
  int step = -1;
  int settle_frames = 0;
  std::uint64_t before = 0;
  const auto presents = [&] {
    return host_->presents_of(kRootViewportId) * 10000 + host_->presents_of("a") * 100 +
           host_->presents_of("b");
  };
  run([&](GuiContext& gui, int n) {
    gui.request_redraw();
    const std::uint64_t now = presents();
    if (step < 0) {
      if (n > 2 && now == before) step = 0;  // settled: a frame presented nothing
      if (++settle_frames > 40) {
        ADD_FAILURE() << "the windows never settled";
        push_quit();
      }
    } else {
      const std::uint64_t added = now - before;
      results.push_back(bound() + " " + std::to_string(added / 10000) + " " +
                        std::to_string(added / 100 % 100) + " " + std::to_string(added % 100));
      ++step;
    }
    before = now;
    switch (step) {
      case 0:
        // A known start: the context on the main bar.
        SDL_GL_MakeCurrent(window_titled("main bar"), SDL_GL_GetCurrentContext());
        break;
      case 1:
        a_text = "A2";
        break;
      case 3:
        b_text = "B2";
        break;
      case 4:
        a_text = "A3";
        b_text = "B3";
        break;
      case 5:
        push_quit();
        break;
      default:  // nothing changes
        break;
    }
    gui.show_viewport("a", titled("window a"),
                      [&](GuiContext&) { ImGui::TextUnformatted(a_text.c_str()); });
    gui.show_viewport("b", titled("window b"),
                      [&](GuiContext&) { ImGui::TextUnformatted(b_text.c_str()); });
  });
  EXPECT_EQ(results, (std::vector<std::string>{
                         "main bar 0 0 0",  // nothing presented: nothing bound
                         "window a 0 1 0",  // a presented
                         "window a 0 0 0",  // nothing presented: a stays bound
                         "window b 0 0 1",  // b presented
                         "window b 0 1 1",  // both: b, presented last
                         "window b 0 0 0",  // closing frame
                     }));
}

// What a window shows: its memory image read back (software path only).
std::uint32_t shown_pixel(const std::string& title, int x, int y) {
  SDL_Window* w = window_titled(title);
  SDL_Surface* surface = w ? SDL_GetWindowSurface(w) : nullptr;
  if (!surface || x >= surface->w || y >= surface->h) return 0;
  Uint8 r = 0, g = 0, b = 0;
  const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
  Uint32 value = 0;
  std::memcpy(&value, row + x * surface->format->BytesPerPixel, sizeof value);
  SDL_GetRGB(value, surface->format, &r, &g, &b);
  return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
}

// Two colours told apart at a glance (a faint tint is not).
bool far_apart(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) {
    d = std::max(
        d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return d > 64;
}

// The software path paints every window with one renderer on one canvas:
// each window must still show its own picture, at its own size, with the
// shared font atlas and an image made in another window's frame.
TEST_P(WindowHostTest, SharedSoftwarePainterGivesEachWindowItsOwnPicture) {
  if (!GetParam().software) GTEST_SKIP() << "pictures are read back on the software path only";
  std::vector<std::uint32_t> green(8 * 8, IM_COL32(0, 255, 0, 255));
  GuiTexture texture;
  const auto square = [](float at, ImU32 colour) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(at, at), ImVec2(at + 30, at + 30), colour);
  };
  ViewportOptions big = titled("big");
  big.inner_size = Vec2f{300.0f, 200.0f};
  ViewportOptions small = titled("small");
  small.inner_size = Vec2f{120.0f, 90.0f};
  run([&](GuiContext& gui, int n) {
    gui.show_viewport("big", big, [&](GuiContext& g) {
      if (!texture.id) g.update_texture(texture, 8, 8, green.data());
      square(10, IM_COL32(255, 0, 0, 255));
      ImGui::SetCursorPos(ImVec2(100, 100));
      ImGui::Image(texture.id, ImVec2(40, 40));
      ImGui::SetCursorPos(ImVec2(10, 150));
      ImGui::TextUnformatted("Жé");
    });
    gui.show_viewport("small", small, [&](GuiContext&) {
      square(50, IM_COL32(0, 0, 255, 255));
      // The other window's image, drawn here too.
      ImGui::SetCursorPos(ImVec2(10, 60));
      ImGui::Image(texture.id, ImVec2(20, 20));
    });
    if (n == 4) push_quit();
    gui.request_redraw();
  });
  EXPECT_EQ(shown_pixel("big", 20, 20), 0xFF0000u);
  EXPECT_EQ(shown_pixel("big", 120, 120), 0x00FF00u);
  EXPECT_EQ(shown_pixel("small", 60, 60), 0x0000FFu);
  EXPECT_EQ(shown_pixel("small", 15, 65), 0x00FF00u);
  // Where the big window painted red, the small one shows its background:
  // no window shows what another left on the canvas.
  EXPECT_EQ(shown_pixel("small", 20, 20), shown_pixel("small", 100, 10));
  EXPECT_NE(shown_pixel("small", 20, 20), 0xFF0000u);
  // Text was painted from the shared atlas: some pixel of the text line
  // differs from the background beside it.
  const std::uint32_t background = shown_pixel("big", 290, 190);
  int inked = 0;
  for (int y = 150; y < 166; ++y) {
    for (int x = 10; x < 40; ++x) inked += shown_pixel("big", x, y) != background ? 1 : 0;
  }
  EXPECT_GT(inked, 10);
}

// The software path keeps each window's last picture and paints only what
// changed (where things were and where they are now): after a square, a
// slanted text, a frame and a line have moved by parts of a pixel and a
// counter has changed and shortened over several frames, the window shows
// exactly what a window painted whole from the same frame shows.
TEST_P(WindowHostTest, PaintingOnlyTheChangeGivesTheWholePicture) {
  if (!GetParam().software) GTEST_SKIP() << "only the software path paints a part";
  const auto scene = [](int step) {
    ImGui::SetCursorPos(ImVec2(10, 10));
    ImGui::TextUnformatted("fixed line");
    ImGui::SetCursorPos(ImVec2(140, 10));
    ImGui::Text("n %d", step == 2 ? 100000 : step);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetWindowPos();
    const float x = 20.0f + 15.0f * static_cast<float>(step);
    list->AddRectFilled(ImVec2(x, 50), ImVec2(x + 30, 80), IM_COL32(255, 0, 0, 255), 6.0f);
    list->AddCircleFilled(ImVec2(170, 120), 12.0f, IM_COL32(0, 0, 255, 255));
    const float part = 0.37f * static_cast<float>(step);
    paint_text(ImVec2(at.x + 70.0f + part, at.y + 95.0f), "ilIf ACTIF", FontKind::Proportional,
               10.0f, Rgba{0, 230, 118, 255}, TextLook{true});
    list->AddRect(ImVec2(at.x + 72.0f - part, at.y + 112.0f + part),
                  ImVec2(at.x + 125.0f - part, at.y + 132.0f - part), IM_COL32(255, 255, 0, 255),
                  4.0f, 0, 1.0f);
    list->AddLine(ImVec2(at.x + 130.0f + part, at.y + 100.0f),
                  ImVec2(at.x + 150.0f - part, at.y + 135.0f), IM_COL32(0, 255, 255, 255), 1.5f);
  };
  constexpr int kSteps = 6;
  ViewportOptions options = titled("changing");
  options.inner_size = Vec2f{200.0f, 150.0f};
  ViewportOptions reference = titled("reference");
  reference.inner_size = options.inner_size;
  long long last_painted = -1;
  int frames_after = 0;
  run([&](GuiContext& gui, int n) {
    const int step = std::min(n, kSteps);
    gui.show_viewport("changing", options, [&](GuiContext&) { scene(step); });
    if (step == kSteps) {
      // Opened at the last step: its first present is painted whole.
      gui.show_viewport("reference", reference, [&](GuiContext&) { scene(step); });
      if (++frames_after == 3) push_quit();
    } else {
      last_painted = host_->painted_pixels_of("changing");
    }
    gui.request_redraw();
  });
  // The last step's present painted the square's old and new places and the
  // counter, not the window.
  EXPECT_GT(last_painted, 0);
  EXPECT_LT(last_painted, 200 * 150 / 2);
  int differing = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      differing += shown_pixel("changing", x, y) != shown_pixel("reference", x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(shown_pixel("changing", 20 + 15 * kSteps + 15, 65), 0xFF0000u);
  EXPECT_NE(shown_pixel("changing", 20 + 15 + 5, 65), 0xFF0000u);
}

// Glyphs asked for during a frame are in every window's fonts from the next
// frame on (windows opened later too), and each renderer draws them from the
// new atlas texture.
TEST_P(WindowHostTest, AskedGlyphsReachEveryWindowFromTheNextFrame) {
  auto files = find_font_files();
  if (!files.ok() || files->fallback.empty()) GTEST_SKIP() << "no CJK fallback font";
  ViewportOptions big = titled("big");
  big.inner_size = Vec2f{300.0f, 200.0f};
  const ImVec2 text_at(10.0f, 150.0f);
  // Per frame: whether the main bar, "big" and (from frame 4) "late" have the glyph.
  std::vector<std::string> seen;
  ImFontGlyph glyph{};
  std::vector<unsigned char> glyph_alpha;
  int glyph_w = 0, glyph_h = 0;
  run([&](GuiContext& gui, int n) {
    const auto has = [] { return ImGui::GetFont()->FindGlyphNoFallback(u'中') ? "1" : "0"; };
    std::string line = has();
    gui.show_viewport("big", big, [&](GuiContext&) {
      line += has();
      ImGui::SetCursorPos(text_at);
      ImGui::TextUnformatted("中");
      if (n != 5) return;
      // The glyph's picture in the atlas, for the look at the window below.
      const ImFontGlyph* g = ImGui::GetFont()->FindGlyphNoFallback(u'中');
      if (!g) return;
      glyph = *g;
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
      glyph_w = static_cast<int>(std::lround((g->U1 - g->U0) * w));
      glyph_h = static_cast<int>(std::lround((g->V1 - g->V0) * h));
      const int u0 = static_cast<int>(std::lround(g->U0 * w));
      const int v0 = static_cast<int>(std::lround(g->V0 * h));
      for (int y = 0; y < glyph_h; ++y) {
        for (int x = 0; x < glyph_w; ++x) glyph_alpha.push_back(pixels[(v0 + y) * w + u0 + x]);
      }
    });
    if (n >= 4) {
      gui.show_viewport("late", titled("late"), [&](GuiContext&) { line += has(); });
    }
    seen.push_back(line);
    if (n == 2) gui.request_glyphs({U'中', U'A'});
    // Asking again for glyphs the atlas has changes nothing.
    if (n == 3) gui.request_glyphs({U'中'});
    if (n == 5) push_quit();
    gui.request_redraw();
  });
  // (The last frame is the closing one.)
  EXPECT_EQ(seen, (std::vector<std::string>{"00", "00", "11", "111", "111", "111"}));
  if (!GetParam().software || glyph_alpha.empty()) return;
  // The window shows the glyph's own picture: where the atlas is inked the
  // window differs from its background, and nowhere else.
  const std::uint32_t background = shown_pixel("big", 290, 190);
  int agree = 0, inked = 0, looked = 0;
  for (int y = 0; y < glyph_h; ++y) {
    for (int x = 0; x < glyph_w; ++x) {
      const unsigned char a = glyph_alpha[static_cast<std::size_t>(y * glyph_w + x)];
      if (a > 32 && a < 192) continue;  // edges blend either way
      const bool ink = a >= 192;
      inked += ink ? 1 : 0;
      ++looked;
      const int px = static_cast<int>(text_at.x + glyph.X0) + x;
      const int py = static_cast<int>(text_at.y + glyph.Y0) + y;
      agree += far_apart(shown_pixel("big", px, py), background) == ink ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 10);
  EXPECT_GE(agree, looked * 9 / 10)
      << glyph.X0 << " " << glyph.Y0 << " " << glyph_w << "x" << glyph_h;
}

// Sets or removes environment variables for one test and puts them back.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    keep(name);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void keep(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// With no display answering, SDL quietly takes its offscreen driver, where
// windows open and draw but nobody ever sees them. The program would run on
// unseen, holding its ports: the host refuses to start instead, also when no
// screen check came before it.
TEST(WindowHostScreenTest, NoDisplayAnsweringIsAnErrorRatherThanUnseenWindows) {
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", nullptr);
  env.set("DISPLAY", ":65531");  // no server listens there
  env.set("WAYLAND_DISPLAY", nullptr);
  env.set("XDG_RUNTIME_DIR", nullptr);
  env.set("LP_NUM_THREADS", "2");

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (driver != "offscreen" && driver != "dummy") {
      GTEST_SKIP() << "a screen answers here all the same (" << driver << ")";
    }
  }

  const Status checked = check_screen_available();
  ASSERT_FALSE(checked.ok());
  EXPECT_NE(checked.error().find("aucun écran disponible"), std::string::npos) << checked.error();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a refused check leaves no video system behind";

  HostOptions options;
  options.title = "main bar";
  options.renderer = RendererKind::Gpu;
  options.software_renderer = true;
  auto host = WindowHost::create(options);
  ASSERT_FALSE(host.ok()) << "windows opened on a driver that shows nothing";
  EXPECT_NE(host.error().find("aucun écran disponible"), std::string::npos) << host.error();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// The screen check and the windows share one connection to the display: the
// check leaves the video system started, so the windows cannot land on a
// second connection that a display resetting meanwhile refuses.
TEST(WindowHostScreenTest, TheCheckedConnectionIsTheOneTheWindowsUse) {
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "offscreen");  // asked for by name: accepted
  env.set("LP_NUM_THREADS", "2");
  const Status checked = check_screen_available();
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);

  HostOptions options;
  options.title = "main bar";
  options.renderer = RendererKind::Gpu;
  options.software_renderer = true;
  auto host = WindowHost::create(options);
  ASSERT_TRUE(host.ok()) << host.error();
  EXPECT_NE(window_titled("main bar"), nullptr);
  host->reset();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the host ends the video system it took over";
}

INSTANTIATE_TEST_SUITE_P(Renderers, WindowHostTest,
                         ::testing::Values(RendererChoice{RendererKind::OpenGl, false},
                                           RendererChoice{RendererKind::Gpu, false},
                                           RendererChoice{RendererKind::Gpu, true}),
                         [](const auto& info) {
                           if (info.param.kind == RendererKind::OpenGl)
                             return std::string("OpenGl");
                           return std::string(info.param.software ? "GpuSoftware" : "Gpu");
                         });

}  // namespace
}  // namespace corvane
