// corvane's RX audio bridge without the program around it, for the voice benchmark: the
// bridge of the program (device lookup, streams, sample channel) on the SDL audio layer,
// from a capture device to a playback device named on the command line. Runs until SIGTERM
// or SIGINT.
//   corvane_bridge_node SOURCE DESTINATION
#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "gui/app/audio/audio_bridge.h"
#include "gui/app/audio/sdl_audio_system.h"
#include "support/console.h"

namespace {

std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  int status = 0;
  {
    corvane::AudioSystemPtr audio = corvane::make_sdl_audio_system();
    auto bridge = corvane::open_audio_bridge(*audio, corvane::BridgeKind::Rx, argv[1], argv[2],
                                             corvane::std_console());
    if (!bridge.ok()) {
      std::fprintf(stderr, "Error: %s\n", bridge.error().c_str());
      status = 1;
    } else {
      std::printf("started\n");
      std::fflush(stdout);
      while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      bridge.value()->pause();
    }
  }
  SDL_Quit();
  return status;
}
